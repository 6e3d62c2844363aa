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
    const Key key{font.family, font.points, font.bold, font.italic};
    auto found = faces_.find(key);
    if (found != faces_.end()) {
        return found->second;
    }
    Face face;
    face.font = QFont(faceFor(font.family));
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
    return [this, font](std::string_view character) {
        return withQStringView(Text(character), [&](QStringView utf16) { return width(font, utf16); });
    };
}

std::vector<QFont> FontBook::fontsInUse() const {
    std::vector<QFont> fonts;
    for (const auto& [key, face] : faces_) {
        fonts.push_back(face.font);
    }
    return fonts;
}

double FontBook::baseline(const Font& font, int lineHeight) {
    const Face& f = face(font);
    return (lineHeight - (f.ascent + f.descent)) / 2.0 + f.ascent;
}

}  // namespace qelvane::report
