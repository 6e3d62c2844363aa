#pragma once
// The one crossing between the program's values and Qt: code page 936 text to and from QString,
// native paths to and from QString, and stored colours to QColor. Undecodable bytes travel as the lone
// surrogates U+DC80 to U+DCFF, so they come back byte for byte.

#include "basics/Colour.h"
#include "text/Text.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qelvane {

QString toQString(const Text& text);

// Calls `use` with a view of the text in UTF-16, which lives only during the call: for measuring one
// character after another, where building a QString each time would double the cost.
template <typename Use>
decltype(auto) withQStringView(const Text& text, Use&& use) {
    const std::u16string utf16 = toUtf16(text);
    return std::forward<Use>(use)(QStringView(utf16.data(), static_cast<qsizetype>(utf16.size())));
}

// Nothing when a character cannot be held: one without a form in the code page, or U+0000, which
// would end the line in the data file. `offending` then receives that character.
std::optional<Text> fromQString(const QString& text, char32_t* offending = nullptr);

// A message for the person that names a refused character and its code point.
QString refusalNotice(char32_t character);

// A UTF-8 constant of the source, such as a catalogue caption or a face name.
QString fromSource(std::string_view utf8);

// Native file paths to and from Qt as UTF-8, the bytes of a name that are no UTF-8 kept exactly by
// pathText's stand-in.
std::filesystem::path toPath(const QString& name);
QString fromPath(const std::filesystem::path& path);

// A stored colour; a system colour comes from the application's palette.
QColor toQColor(Colour colour);

}  // namespace qelvane
