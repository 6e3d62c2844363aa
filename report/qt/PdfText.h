#pragma once
// Qt's PDF writer names each glyph in a font's ToUnicode map by the lowest code point that maps to it.
// The CJK faces draw the radicals U+2E80 to U+2FDF with the glyphs of the ideographs, so the text of a
// PDF would read "⼯作单位" for "工作单位" when it is copied or searched. This puts the ideographs back.

#include <QByteArray>
#include <QFont>

#include <span>
#include <unordered_map>

namespace qelvane::report {

// For each radical of the fonts, the first ideograph that shares its glyph.
std::unordered_map<char16_t, char16_t> radicalIdeographs(std::span<const QFont> fonts);

// Rewrites the radicals among the ToUnicode targets of a PDF as the ideographs; the file keeps its
// length, so its cross-reference table stays valid.
void restoreIdeographs(QByteArray& pdf, const std::unordered_map<char16_t, char16_t>& ideographs);

}  // namespace qelvane::report
