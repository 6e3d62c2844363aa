#include "report/qt/PdfText.h"

#include <QList>
#include <QRawFont>
#include <QString>

#include <algorithm>

namespace qelvane::report {

namespace {

constexpr char16_t kFirstRadical = 0x2E80;
constexpr char16_t kLastRadical = 0x2FDF;

QString range(char16_t first, char16_t last) {
    QString s;
    for (char32_t c = first; c <= last; ++c) {
        s.append(QChar(static_cast<char16_t>(c)));
    }
    return s;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The 16-bit value of "<XXXX>" at `at`, or -1.
int codeAt(const QByteArray& pdf, qsizetype at) {
    if (at + 6 > pdf.size() || pdf[at] != '<' || pdf[at + 5] != '>') {
        return -1;
    }
    int value = 0;
    for (qsizetype i = at + 1; i < at + 5; ++i) {
        const int digit = hexValue(pdf[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

void putCode(QByteArray& pdf, qsizetype at, char16_t value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i) {
        pdf[at + 1 + i] = digits[(value >> (12 - 4 * i)) & 0xF];
    }
}

using Map = std::unordered_map<char16_t, char16_t>;

void restore(QByteArray& pdf, qsizetype at, const Map& ideographs) {
    const int code = codeAt(pdf, at);
    if (code >= kFirstRadical && code <= kLastRadical) {
        if (const auto found = ideographs.find(static_cast<char16_t>(code)); found != ideographs.end()) {
            putCode(pdf, at, found->second);
        }
    }
}

// Entries of a bfrange section: "<lo> <hi> <first>" and "<lo> <hi> [<u> <u> ...]". A range whose
// targets count up from its first is left alone unless it maps one code.
void restoreRanges(QByteArray& pdf, qsizetype from, qsizetype to, const Map& ideographs) {
    qsizetype at = from;
    while (at < to) {
        const qsizetype lo = pdf.indexOf('<', at);
        if (lo < 0 || lo >= to || codeAt(pdf, lo) < 0) {
            return;
        }
        const qsizetype hi = lo + 7;
        if (codeAt(pdf, hi) < 0) {
            return;
        }
        qsizetype target = hi + 7;
        if (target < to && pdf[target] == '[') {
            const qsizetype end = pdf.indexOf(']', target);
            if (end < 0 || end > to) {
                return;
            }
            for (qsizetype c = pdf.indexOf('<', target); c >= 0 && c < end; c = pdf.indexOf('<', c + 6)) {
                restore(pdf, c, ideographs);
            }
            at = end + 1;
        } else {
            if (codeAt(pdf, lo) == codeAt(pdf, hi)) {
                restore(pdf, target, ideographs);
            }
            at = target + 6;
        }
    }
}

// Entries of a bfchar section: "<code> <target>".
void restoreChars(QByteArray& pdf, qsizetype from, qsizetype to, const Map& ideographs) {
    for (qsizetype at = pdf.indexOf('<', from); at >= 0 && at + 13 <= to; at = pdf.indexOf('<', at + 13)) {
        restore(pdf, at + 7, ideographs);
    }
}

// Calls `restoreSection` with the bounds of each section between `begin` and `end` inside [from, to).
template <typename Restore>
void eachSection(const QByteArray& pdf, qsizetype from, qsizetype to, const QByteArray& begin,
                 const QByteArray& end, Restore restoreSection) {
    for (qsizetype at = pdf.indexOf(begin, from); at >= 0 && at < to; at = pdf.indexOf(begin, at)) {
        const qsizetype stop = pdf.indexOf(end, at);
        if (stop < 0 || stop > to) {
            return;
        }
        restoreSection(at + begin.size(), stop);
        at = stop;
    }
}

// Puts the ideographs back in the bfrange and bfchar sections of one whole map.
void restoreMap(QByteArray& map, const Map& ideographs) {
    eachSection(map, 0, map.size(), "beginbfrange", "endbfrange",
                [&](qsizetype from, qsizetype to) { restoreRanges(map, from, to, ideographs); });
    eachSection(map, 0, map.size(), "beginbfchar", "endbfchar",
                [&](qsizetype from, qsizetype to) { restoreChars(map, from, to, ideographs); });
}

const QByteArray kMapBegin = "begincmap";
const QByteArray kMapEnd = "endcmap";
// A map larger than this is no font's ToUnicode map; it goes out as it is.
constexpr qsizetype kLargestMap = qsizetype{8} << 20;

}  // namespace

std::unordered_map<char16_t, char16_t> radicalIdeographs(std::span<const QFont> fonts) {
    Map ideographs;
    const QString radicals = range(kFirstRadical, kLastRadical);
    const QString unified = range(0x3400, 0x4DBF) + range(0x4E00, 0x9FFF);
    for (const QFont& font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid()) {
            continue;
        }
        const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
        const QList<quint32> unifiedGlyphs = raw.glyphIndexesForString(unified);
        std::unordered_map<quint32, char16_t> firstIdeograph;
        for (qsizetype i = 0; i < unified.size() && i < unifiedGlyphs.size(); ++i) {
            if (unifiedGlyphs[i] != 0) {
                firstIdeograph.try_emplace(unifiedGlyphs[i], unified[i].unicode());
            }
        }
        for (qsizetype i = 0; i < radicals.size() && i < radicalGlyphs.size(); ++i) {
            const auto found = firstIdeograph.find(radicalGlyphs[i]);
            if (radicalGlyphs[i] != 0 && found != firstIdeograph.end()) {
                ideographs.try_emplace(radicals[i].unicode(), found->second);
            }
        }
    }
    return ideographs;
}

IdeographRestorer::IdeographRestorer(std::function<Map()> ideographs) : source_(std::move(ideographs)) {}

QByteArray IdeographRestorer::feed(QByteArrayView bytes) {
    pending_.append(bytes);
    QByteArray out;
    for (;;) {
        if (!inMap_) {
            const qsizetype at = pending_.indexOf(kMapBegin);
            // The end of what is held may be the start of a map's first word.
            const qsizetype ready =
                at >= 0 ? at : std::max<qsizetype>(0, pending_.size() - (kMapBegin.size() - 1));
            out.append(pending_.first(ready));
            pending_.remove(0, ready);
            if (at < 0) {
                return out;
            }
            inMap_ = true;
        }
        const qsizetype end = pending_.indexOf(kMapEnd);
        if (end < 0) {
            if (pending_.size() > kLargestMap) {
                out.append(pending_);
                pending_.clear();
                inMap_ = false;
            }
            return out;
        }
        QByteArray map = pending_.first(end + kMapEnd.size());
        pending_.remove(0, map.size());
        inMap_ = false;
        if (!ideographs_) {
            ideographs_ = source_();
        }
        restoreMap(map, *ideographs_);
        out.append(map);
    }
}

QByteArray IdeographRestorer::finish() {
    QByteArray rest;
    rest.swap(pending_);
    inMap_ = false;
    return rest;
}

void restoreIdeographs(QByteArray& pdf, const IdeographRestorer::Map& ideographs) {
    IdeographRestorer restorer([&ideographs] { return ideographs; });
    QByteArray restored = restorer.feed(pdf);
    restored += restorer.finish();
    pdf = std::move(restored);
}

}  // namespace qelvane::report
