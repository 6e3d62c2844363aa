#pragma once
// Qt's PDF writer names each glyph in a font's ToUnicode map by the lowest code point that maps to it.
// The CJK faces draw the radicals U+2E80 to U+2FDF with the glyphs of the ideographs, so the text of a
// PDF would read "⼯作单位" for "工作单位" when it is copied or searched. This puts the ideographs back.

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>

#include <functional>
#include <optional>
#include <span>
#include <unordered_map>

namespace qelvane::report {

// For each radical of the fonts, the first ideograph that shares its glyph.
std::unordered_map<char16_t, char16_t> radicalIdeographs(std::span<const QFont> fonts);

// Rewrites the radicals among the ToUnicode targets of a PDF as the ideographs while the PDF streams
// past. Bytes come out as they went in, except inside a map ("begincmap" to "endcmap"), which is held
// until it is whole; the file keeps its length, so its cross-reference table stays valid. The
// ideographs are asked for once, at the first map: the writer puts the fonts at the end of the file,
// when every font in use is known.
class IdeographRestorer {
  public:
    using Map = std::unordered_map<char16_t, char16_t>;
    explicit IdeographRestorer(std::function<Map()> ideographs);
    // The bytes that may go out now.
    QByteArray feed(QByteArrayView bytes);
    // The bytes still held, at the end of the file.
    QByteArray finish();

  private:
    std::function<Map()> source_;
    std::optional<Map> ideographs_;
    QByteArray pending_;
    bool inMap_ = false;
};

// The same for a whole PDF, or the part of one that holds its fonts.
void restoreIdeographs(QByteArray& pdf, const IdeographRestorer::Map& ideographs);

}  // namespace qelvane::report
