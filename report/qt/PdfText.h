#pragma once
// The text of a saved PDF. Qt's PDF writer names each glyph of a font, in the font's ToUnicode map, by
// the lowest code point that the font draws with it: the space comes back as a tab, 胶 as 㬵, 一 as the
// radical ⼀. PdfTextFix reads the writer's output on its way to the file, keeping only the maps (never
// the PDF), and then gives an incremental update to append: new versions of the maps in which each
// glyph names the character that was drawn with it.
//
// A face that draws two characters with one glyph (兀 U+5140 and U+FA0C, ∕ and ／) cannot tell them
// apart in one map, so the second of each is drawn with a twin face of the same outlines.

#include "report/qt/ToUnicode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QString>

#include <map>
#include <span>
#include <string>
#include <unordered_map>

namespace qelvane::report {

// The characters drawn with a face.
struct FaceText {
    QFont face;
    std::u16string characters;
};

// The characters of the code page that share their glyph in the face with one of lower code, each
// with the first of the candidate families that draws it with the same outline and advance in a face
// of its own. Characters without such a twin are left out.
std::unordered_map<char16_t, QFont> twinFaces(const QFont& face, std::span<const QString> candidateFamilies);

// The PostScript name of a face, as a PDF writer names it (spaces as underscores); empty if unknown.
QByteArray postscriptName(const QFont& face);

// Reads a PDF's text maps as the PDF goes by, and gives the update to append to it.
class PdfTextFix {
  public:
    // `start` is the offset in the file of the first byte fed.
    explicit PdfTextFix(qint64 start = 0) : end_(start) {}

    // The next bytes of the file, as they are written.
    void feed(QByteArrayView bytes);

    // The bytes to append after all that was fed: new versions of the maps, in which each glyph of
    // the faces names the character drawn with it, with their cross-reference section and trailer.
    // Empty when no map needs mending.
    QByteArray update(std::span<const FaceText> drawn);

  private:
    struct Font {
        QByteArray name;
        int toUnicode = -1;
    };
    void line(QByteArrayView text, bool cut);
    void outsideStream(QByteArrayView text);

    qint64 end_;
    QByteArray line_;
    bool lineCut_ = false;
    int object_ = -1;
    bool inStream_ = false;
    bool streamStart_ = false;
    bool inMap_ = false;
    bool mapCut_ = false;
    QByteArray map_;
    std::map<int, Font> fonts_;         // by object number
    std::map<int, ToUnicodeMap> maps_;  // by object number
    bool inTrailer_ = false;
    bool afterStartXref_ = false;
    QByteArray root_;
    QByteArray info_;
    long long size_ = 0;
    long long previousXref_ = -1;
};

}  // namespace qelvane::report
