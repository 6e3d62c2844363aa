/*
 * Finds twin faces for characters that share a glyph, and mends the text maps of a PDF as it
 * streams past. feed cuts the bytes into lines, line tracks streams and gathers the maps, and
 * outsideStream collects font names, map references and trailer values by object number. update
 * joins these with the drawn characters through the PostScript name and writes the changed maps as
 * new objects. It must come after the last byte is fed, since its offsets count from there.
 */
#include "report/qt/PdfText.h"

#include "report/qt/ToUnicode.h"
#include "text/CodePageTable.h"

#include <QList>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <vector>

namespace qelvane::report {

namespace {

// Every character of the code page that is no control character, in ascending order.
const QString& codePageCharacters() {
    static const QString all = [] {
        std::vector<char16_t> units(std::begin(codepage::singleByte), std::end(codepage::singleByte));
        units.insert(units.end(), std::begin(codepage::pair), std::end(codepage::pair));
        // A zero entry in the tables falls below 0x20 and goes as well.
        std::erase_if(units, [](char16_t c) { return c < 0x20 || c == 0x7F; });
        // unique drops only equal neighbours, so the sort comes first; twinFaces also relies on
        // the ascending order.
        std::sort(units.begin(), units.end());
        units.erase(std::unique(units.begin(), units.end()), units.end());
        return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
    }();
    return all;
}

// Gives 0, the glyph of a missing character, also when the font does not answer with exactly one
// glyph.
quint32 glyphOf(const QRawFont& font, char16_t c) {
    const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(c)));
    return glyphs.size() == 1 ? glyphs.front() : 0;
}

// Compares advance and outline exactly, so both faces must have the same size; twinFaces ensures
// this by copying the face and changing only its family. A character missing from either face
// never matches.
bool drawsAlike(const QRawFont& face, const QRawFont& twin, char16_t c) {
    const quint32 a = glyphOf(face, c);
    const quint32 b = glyphOf(twin, c);
    if (a == 0 || b == 0) {
        return false;
    }
    const QList<QPointF> advanceA = face.advancesForGlyphIndexes(QList<quint32>{a});
    const QList<QPointF> advanceB = twin.advancesForGlyphIndexes(QList<quint32>{b});
    return advanceA == advanceB && face.pathForGlyph(a) == twin.pathForGlyph(b);
}

// The caller makes sure that the bytes lie within the view. Bytes 01 02 give 258; the cast to
// unsigned char keeps a byte of 0x80 or more from being extended with its sign.
unsigned bigEndian(QByteArrayView bytes, qsizetype at, int size) {
    unsigned value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The font is kept beside the table because correct must first find the glyph of the character
// that the writer chose.
struct Correction {
    QRawFont font;
    std::unordered_map<quint32, char16_t> characterOfGlyph;
};

// For each face name, the character drawn with each glyph; of several, the lowest.
std::map<QByteArray, Correction> corrections(std::span<const FaceText> drawn) {
    std::map<QByteArray, Correction> out;
    for (const FaceText& text : drawn) {
        const QByteArray name = postscriptName(text.face);
        if (name.isEmpty()) {
            continue;
        }
        // Faces with the same name, such as two sizes of one font, share one entry and look up
        // glyphs in the first one's font.
        auto [it, added] = out.try_emplace(name);
        if (added) {
            it->second.font = QRawFont::fromFont(text.face);
        }
        std::u16string characters = text.characters;
        std::sort(characters.begin(), characters.end());  // so that the first of a glyph is the lowest
        const QString string(reinterpret_cast<const QChar*>(characters.data()),
                             static_cast<qsizetype>(characters.size()));
        const QList<quint32> glyphs = it->second.font.glyphIndexesForString(string);
        for (qsizetype i = 0; i < glyphs.size() && i < string.size(); ++i) {
            if (glyphs[i] != 0) {
                // try_emplace leaves an earlier entry alone, so the sorted order decides which
                // character of this text a glyph gets.
                it->second.characterOfGlyph.try_emplace(glyphs[i], string[i].unicode());
            }
        }
    }
    return out;
}

// Renames each one-character target by the character drawn with its glyph; true when any changed.
bool correct(ToUnicodeMap& map, const Correction& correction) {
    bool changed = false;
    for (auto& [code, target] : map) {
        if (target.size() != 1) {
            continue;
        }
        // Goes from the writer's character to its glyph, and from there to the drawn character. If
        // tab and space share a glyph and only the space was drawn, a target of tab leads to that
        // glyph and becomes a space.
        const auto found = correction.characterOfGlyph.find(glyphOf(correction.font, target.front()));
        if (found != correction.characterOfGlyph.end() && found->second != target.front()) {
            target.front() = found->second;
            changed = true;
        }
    }
    return changed;
}

// Reads the leading digits and ignores what follows, so "12 0 R" gives 12. Without a number at the
// start the result stays -1, which callers take as unknown.
long long number(QByteArrayView text) {
    long long value = -1;
    const QByteArrayView trimmed = text.trimmed();
    std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    return value;
}

// The text after `key` in the line up to the next key or the end, trimmed; empty if absent.
QByteArray valueAfter(QByteArrayView line, QByteArrayView key) {
    const qsizetype at = line.indexOf(key);
    if (at < 0) {
        return {};
    }
    QByteArrayView rest = line.sliced(at + key.size());
    // The next slash ends the value: in "/Root 3 0 R /Info 1 0 R" the key "/Root" gives "3 0 R". A
    // value that is itself a name needs its slash in the key, as in "/BaseFont /".
    const qsizetype next = rest.indexOf('/');
    return (next < 0 ? rest : rest.first(next)).trimmed().toByteArray();
}

QByteArrayView firstWord(QByteArrayView text) {
    const qsizetype space = text.indexOf(' ');
    return space < 0 ? text : text.first(space);
}

// Bounds the memory for binary stream data, which may run long without a newline.
constexpr qsizetype kLongestLine = 256;
// 8 MiB, the limit both for a single line inside a map and for the whole map.
constexpr qsizetype kLargestMap = 8 << 20;
// Must be at least 9, the length of "endstream", or the end of a stream would be missed after a
// long line.
constexpr qsizetype kKeptEnd = 16;

}  // namespace

std::unordered_map<char16_t, QFont> twinFaces(const QFont& face, std::span<const QString> candidateFamilies) {
    const QRawFont raw = QRawFont::fromFont(face);
    if (!raw.isValid()) {
        return {};
    }
    const QString& all = codePageCharacters();
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    std::unordered_set<quint32> seen;
    std::vector<char16_t> shared;
    for (qsizetype i = 0; i < all.size() && i < glyphs.size(); ++i) {
        // The insert fails for a glyph already seen. As the characters ascend, the lowest one
        // keeps the face and later ones need a twin: U+5140 enters first, then U+FA0C with the
        // same glyph is put in shared.
        if (glyphs[i] != 0 && !seen.insert(glyphs[i]).second) {
            shared.push_back(all[i].unicode());
        }
    }
    std::unordered_map<char16_t, QFont> twins;
    if (shared.empty()) {
        return twins;
    }
    const QByteArray name = postscriptName(face);
    for (const QString& family : candidateFamilies) {
        QFont twin(face);
        twin.setFamily(family);
        const QByteArray twinName = postscriptName(twin);
        // A family may resolve to the face itself. Maps are joined to faces by PostScript name, so
        // a twin without a name of its own would not separate the characters.
        if (twinName.isEmpty() || twinName == name) {
            continue;
        }
        const QRawFont twinRaw = QRawFont::fromFont(twin);
        for (char16_t c : shared) {
            // Earlier families take precedence, and a character that has its twin is spared the
            // costly outline comparison.
            if (!twins.contains(c) && drawsAlike(raw, twinRaw, c)) {
                twins.emplace(c, twin);
            }
        }
    }
    return twins;
}

// Walks the records of the font's name table and takes the first one with name identifier 6 whose
// string lies wholly inside the table.
QByteArray postscriptName(const QFont& face) {
    const QByteArray table = QRawFont::fromFont(face).fontTable("name");
    if (table.size() < 6) {
        return {};
    }
    const unsigned count = bigEndian(table, 2, 2);
    const unsigned strings = bigEndian(table, 4, 2);
    // The condition asks for the whole 12-byte record, so the first one needs a table of at least
    // 18 bytes.
    for (unsigned i = 0; i < count && 6 + 12 * (i + 1) <= static_cast<unsigned>(table.size()); ++i) {
        const qsizetype record = 6 + 12 * static_cast<qsizetype>(i);
        const unsigned platform = bigEndian(table, record, 2);
        const unsigned length = bigEndian(table, record + 8, 2);
        const qsizetype at = strings + bigEndian(table, record + 10, 2);
        if (bigEndian(table, record + 6, 2) != 6 || at + length > static_cast<unsigned>(table.size())) {
            continue;
        }
        QByteArray name;
        // These platforms store two bytes per character, high byte first. Starting one byte in and
        // stepping by two takes the low bytes, which is enough for the ASCII of a PostScript name.
        const bool wide = platform == 0 || platform == 3;
        for (qsizetype c = at + (wide ? 1 : 0); c < at + length; c += wide ? 2 : 1) {
            name.append(table[c] == ' ' ? '_' : table[c]);
        }
        return name;
    }
    return {};
}

// Chunks may break anywhere, so line_ carries an unfinished line to the next call: "endst"
// followed by "ream" and a newline is read as one line. end_ counts all bytes fed, cut or not, and
// so stays the file offset of the next one.
void PdfTextFix::feed(QByteArrayView bytes) {
    end_ += bytes.size();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        line_.append(bytes.sliced(at, (end < 0 ? bytes.size() : end) - at));
        // A line of 300 bytes outside a map shrinks to its last 16. The cut mark holds until the
        // newline, so that the tail is not taken for a complete line.
        if (line_.size() > (inMap_ ? kLargestMap : kLongestLine)) {
            // Only the end of a long line matters (a stream's end); the middle goes.
            line_.remove(0, line_.size() - kKeptEnd);
            lineCut_ = true;
        }
        if (end < 0) {
            break;
        }
        line(line_, lineCut_);
        line_.clear();
        lineCut_ = false;
        at = end + 1;
    }
}

void PdfTextFix::line(QByteArrayView text, bool cut) {
    if (!inStream_) {
        if (!cut) {
            outsideStream(text);
        }
        return;
    }
    // Tested as an ending, because stream data need not finish with a newline before the keyword.
    const bool end = text.endsWith("endstream");
    // Only the first line of a stream can open a map, so later data that happens to look the same
    // starts nothing.
    if (streamStart_ && text == "/CIDInit /ProcSet findresource begin") {
        inMap_ = true;
        mapCut_ = false;
        map_.clear();
    }
    streamStart_ = false;
    if (inMap_ && !end) {
        // Once a piece is lost the whole map is given up, and update leaves that object as the
        // writer made it.
        mapCut_ = mapCut_ || cut || map_.size() + text.size() >= kLargestMap;
        if (!mapCut_) {
            map_.append(text).append('\n');
        }
    }
    if (end) {
        if (inMap_ && !mapCut_ && object_ >= 0) {
            maps_[object_] = parseToUnicode(map_);
        }
        inMap_ = false;
        inStream_ = false;
        map_.clear();
    }
}

void PdfTextFix::outsideStream(QByteArrayView text) {
    // Comes first because the offset stands alone on the line after the keyword and has no mark of
    // its own.
    if (afterStartXref_) {
        previousXref_ = number(text);
        afterStartXref_ = false;
    } else if (text == "stream") {
        inStream_ = true;
        streamStart_ = true;
    } else if (text.endsWith(" obj")) {
        object_ = static_cast<int>(number(text.first(text.indexOf(' '))));
        inTrailer_ = false;
    } else if (text.startsWith("trailer")) {
        inTrailer_ = true;
    } else if (text.startsWith("startxref")) {
        afterStartXref_ = true;
        inTrailer_ = false;
    }
    // Not part of the chain above, so the line that opens the trailer is searched for keys too. A
    // key absent from a line keeps its former value.
    if (inTrailer_) {
        root_ = text.contains("/Root") ? valueAfter(text, "/Root") : root_;
        info_ = text.contains("/Info") ? valueAfter(text, "/Info") : info_;
        size_ = text.contains("/Size") ? number(valueAfter(text, "/Size")) : size_;
    } else if (object_ >= 0 && text.contains("/ToUnicode ")) {
        fonts_[object_].toUnicode = static_cast<int>(number(firstWord(valueAfter(text, "/ToUnicode "))));
    } else if (object_ >= 0 && text.contains("/BaseFont /")) {
        fonts_[object_].name = firstWord(valueAfter(text, "/BaseFont /")).toByteArray();
    }
}

QByteArray PdfTextFix::update(std::span<const FaceText> drawn) {
    // The last line may have come without a newline and still be waiting.
    if (!line_.isEmpty()) {
        line(line_, lineCut_);
        line_.clear();
    }
    // Without these three no valid trailer can be written, so nothing is appended.
    if (root_.isEmpty() || previousXref_ < 0 || size_ <= 0) {
        return {};
    }
    const std::map<QByteArray, Correction> byName = corrections(drawn);
    std::map<int, qint64> objects;
    QByteArray update;
    for (const auto& [object, font] : fonts_) {
        const auto correction = byName.find(font.name);
        // A font without a map reference looks for -1 and finds nothing, since maps are stored
        // only under numbers from 0 up.
        const auto map = maps_.find(font.toUnicode);
        // correct stands last because it changes the map: it runs only when the font and map are
        // known and the map has not been written already.
        if (correction == byName.end() || map == maps_.end() || objects.contains(font.toUnicode) ||
            !correct(map->second, correction->second)) {
            continue;
        }
        // Taken before the object is appended. With 5000 bytes fed, the first object is at 5000;
        // if it takes 700 bytes, the next is at 5700. The object number is reused, so the font's
        // reference now leads to the new map.
        objects[font.toUnicode] = end_ + update.size();
        const QByteArray cmap = writeToUnicode(map->second);
        update += QByteArray::number(font.toUnicode) + " 0 obj\n<< /Length " +
                  QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "endstream\nendobj\n";
    }
    if (objects.empty()) {
        return {};
    }
    const qint64 xref = end_ + update.size();
    update += "xref\n";
    for (const auto& [object, offset] : objects) {
        // An entry must be exactly 20 bytes, hence the padding and the space before the newline:
        // offset 5000 becomes 0000005000.
        update += QByteArray::number(object) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') +
                  " 00000 n \n";
    }
    // Size stays the same because no object number is new, and Prev leads readers to the earlier
    // table for all other objects.
    update += "trailer\n<< /Size " + QByteArray::number(size_) + " /Root " + root_;
    update +=
        (info_.isEmpty() ? QByteArray() : " /Info " + info_) + " /Prev " + QByteArray::number(previousXref_);
    update += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return update;
}

}  // namespace qelvane::report
