/*
 * Keeps one Face per combination of family, size and style, made at first use, and answers
 * measuring and drawing from it. Fonts are set 16 times too large, so metrics are divided by
 * kFontScale to get report units, while drawing multiplies widths back. Measuring and drawing add
 * up the same cached character widths, which keeps their positions alike.
 */
#include "report/qt/Fonts.h"

#include "text/qt/QtText.h"

#include <QFontMetricsF>

#include <cmath>

namespace qelvane::report {

QString FontBook::faceFor(const Text& family) {
    if (family == gbk("宋体")) {
        return QStringLiteral("Noto Serif CJK SC");
    }
    return QStringLiteral("Noto Sans CJK SC");
}

FontBook::Face& FontBook::face(const Font& font) {
    // Colour is left out, as it changes no measure: fonts that differ in colour alone share a
    // Face.
    const Key key{font.family, font.points, font.bold, font.italic};
    auto found = faces_.find(key);
    if (found != faces_.end()) {
        return found->second;
    }
    Face face;
    face.font = QFont(faceFor(font.family));
    // 10 points give 13.33 × 16 = 213.33, so 213 pixels.
    face.font.setPixelSize(static_cast<int>(std::lround(font.points * 96.0 / 72.0 * kFontScale)));
    face.font.setBold(font.bold);
    face.font.setItalic(font.italic);
    // Unhinted outlines without kerning or ligatures, so that a line is as wide as its characters.
    face.font.setHintingPreference(QFont::PreferNoHinting);
    face.font.setKerning(false);
    face.font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferNoShaping | QFont::ForceOutline));
    const QFontMetricsF metrics(face.font);
    face.ascent = metrics.ascent() / kFontScale;
    face.descent = metrics.descent() / kFontScale;
    // A std::map leaves its elements in place when others are added, so references handed out
    // earlier stay valid.
    return faces_.emplace(key, std::move(face)).first->second;
}

const QFont& FontBook::font(const Font& font) {
    return face(font).font;
}

double FontBook::width(const Font& font, QStringView text) {
    Face& f = face(font);
    double total = 0;
    for (QChar c : text) {
        auto [it, added] = f.widths.try_emplace(c.unicode(), 0.0);
        if (added) {
            it->second = QFontMetricsF(f.font).horizontalAdvance(c) / kFontScale;
        }
        total += it->second;
    }
    return total;
}

CharacterWidth FontBook::characterWidth(const Font& font) {
    // The font is captured by value, but the book by pointer, so the FontBook must outlive the
    // returned function.
    return [this, font](std::string_view character) {
        return withQStringView(Text(character), [&](QStringView utf16) { return width(font, utf16); });
    };
}

void FontBook::drawText(QPainter& painter, const Font& font, QStringView text) {
    Face& f = face(font);
    if (!f.twins) {
        static const QString candidates[] = {QStringLiteral("Noto Sans Mono CJK SC"),
                                             QStringLiteral("Noto Serif CJK TC")};
        f.twins = twinFaces(f.font, candidates);
    }
    painter.setFont(f.font);
    qsizetype runStart = 0;
    double runX = 0;
    double x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        f.drawn.insert(c);
        const double advance = width(font, text.sliced(i, 1)) * kFontScale;
        const auto twin = f.twins->find(c);
        // In "abc" with a twin for b, a is drawn at 0, b in the twin face at a's advance, and the
        // next run starts with c behind b.
        if (twin != f.twins->end()) {
            painter.drawText(QPointF(runX, 0), text.sliced(runStart, i - runStart).toString());
            painter.setFont(twin->second);
            painter.drawText(QPointF(x, 0), QString(QChar(c)));
            painter.setFont(f.font);
            runStart = i + 1;
            runX = x + advance;
        }
        x += advance;
    }
    painter.drawText(QPointF(runX, 0), text.sliced(runStart).toString());
}

// Each character drawn from a twin gets its own entry; the rest of a face share one, which may be
// empty.
std::vector<FaceText> FontBook::drawnText() const {
    std::vector<FaceText> out;
    for (const auto& [key, face] : faces_) {
        FaceText own{face.font, {}};
        for (char16_t c : face.drawn) {
            if (face.twins && face.twins->contains(c)) {
                out.push_back({face.twins->at(c), std::u16string(1, c)});
            } else {
                own.characters.push_back(c);
            }
        }
        out.push_back(std::move(own));
    }
    return out;
}

double FontBook::baseline(const Font& font, int lineHeight) {
    const Face& f = face(font);
    // Room left over is split evenly above and below: height 20, ascent 12 and descent 4 give 2 +
    // 12 = 14.
    return (lineHeight - (f.ascent + f.descent)) / 2.0 + f.ascent;
}

}  // namespace qelvane::report
