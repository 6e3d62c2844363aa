#pragma once
// The one crossing between the program's code page 936 text and Qt's UTF-16 strings. Undecodable bytes
// travel as the lone surrogates U+DC80 to U+DCFF, so they come back byte for byte.

#include "text/Text.h"

#include <QString>

#include <optional>

namespace qelvane {

QString toQString(const Text& text);

// Nothing when a character has no form in the code page; `offending` then receives that character.
std::optional<Text> fromQString(const QString& text, char32_t* offending = nullptr);

// A message for the person that names a refused character and its code point.
QString refusalNotice(char32_t character);

}  // namespace qelvane
