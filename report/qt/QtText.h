#pragma once
// Code page 936 text to and from QString, through the strict conversion of text/.

#include "text/Text.h"

#include <QString>

namespace qelvane::report {

inline QString toQString(const Text& text) {
    const std::u16string utf16 = toUtf16(text);
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

}  // namespace qelvane::report
