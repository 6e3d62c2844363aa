#pragma once
// Fonts of the report on this desktop: the faces the report names are matched to installed faces with
// Chinese glyphs, and characters are measured in report units, the same for layout, drawing and find.

#include "report/Layout.h"
#include "report/Report.h"
#include "report/qt/PdfText.h"

#include <QFont>
#include <QPainter>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qelvane::report {

// Fonts are set in a size this many times the report-unit size and drawn scaled down, because Qt
// sizes fonts in whole pixels and a 10-point line is 13.33 units high.
constexpr double kFontScale = 16.0;

class FontBook {
  public:
    // The installed face for a family named in the report: "宋体" becomes Noto Serif CJK SC, and
    // Arial, 黑体 and any other face Noto Sans CJK SC.
    static QString faceFor(const Text& family);

    // The font at kFontScale times its size in report units.
    const QFont& font(const Font& font);
    // Width in report units of a text set in the font.
    double width(const Font& font, QStringView text);
    // A measuring function for the layout of text set in the font.
    CharacterWidth characterWidth(const Font& font);
    // Draws a line of text in the font at kFontScale with its baseline's start at the origin.
    // Characters whose glyph the face shares with another character come from a twin face of the
    // same outlines, so that a PDF can tell them apart.
    void drawText(QPainter& painter, const Font& font, QStringView text);
    // The characters drawn so far, by face.
    std::vector<FaceText> drawnText() const;
    // Where the baseline of a line lies below the line's top, in report units.
    double baseline(const Font& font, int lineHeight);

  private:
    struct Face {
        QFont font;
        double ascent = 0;  // in report units
        double descent = 0;
        std::unordered_map<char16_t, double> widths;
        std::optional<std::unordered_map<char16_t, QFont>> twins;  // found on first drawing
        std::unordered_set<char16_t> drawn;
    };
    Face& face(const Font& font);

    using Key = std::tuple<Text, int, bool, bool>;
    std::map<Key, Face> faces_;
};

}  // namespace qelvane::report
