#pragma once
// The report's page model: a report holds pages, each an ordered list of bands and text objects.
// Positions and sizes are integers in report units (1/91.6256157635468 inch, the same on both axes);
// the origin is the paper's top-left corner and y grows downward.

#include "basics/Colour.h"
#include "basics/Rect.h"
#include "text/Text.h"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace qelvane::report {

// Report units per inch.
constexpr double kUnitsPerInch = 93.0 / 1.015;

// A length in tenths of a millimetre as report units, rounded to the nearest unit.
int unitsFromTenthsOfMm(int tenths);

struct Font {
    Text family;  // the face the report asks for; the renderer matches it to an installed face
    int points = 10;
    bool bold = false;
    bool italic = false;
    Colour colour = colour::black;
    friend bool operator==(const Font&, const Font&) = default;
};

// The paragraphs of a text: split at every CR, LF or CR LF, so an empty paragraph is an empty view.
std::vector<std::string_view> paragraphsOf(std::string_view text);

// Height of a line of text in report units: points × 96 / 72, rounded.
int lineHeightOf(const Font& font);

namespace align {
// Bits 0-1: horizontal placement.
constexpr int left = 0, right = 1, centre = 2, justified = 3, horizontalMask = 3;
// Bits 3-4: vertical placement.
constexpr int top = 0, middle = 8, bottom = 16, verticalMask = 24;
}  // namespace align

namespace frame {
constexpr int right = 1, bottom = 2, left = 4, top = 8, all = 15;
}  // namespace frame

namespace textFlag {
constexpr unsigned stretch = 1, wordWrap = 2;
}  // namespace textFlag

struct TextObject {
    Text name;
    std::vector<Text> lines;  // each may itself hold line breaks
    Rect bounds;
    int alignment = align::left | align::top;
    int frameSides = 0;
    double frameWidth = 1.0;
    Colour frameColour = colour::black;
    Font font;
    unsigned flags = textFlag::stretch | textFlag::wordWrap;
    int gapX = 2;         // inner gap left and right
    int gapY = 1;         // inner gap above and below
    int lineSpacing = 2;  // added to the font's line height
    bool visible = true;

    // Replaces the lines by the text split at CR, LF or CR LF.
    void setText(const Text& text);
    void appendLine(const Text& line) { lines.push_back(line); }
    friend bool operator==(const TextObject&, const TextObject&) = default;
};

// A new text object as the engine creates one: Arial 10 pt, stretch and word wrap, unframed.
TextObject newTextObject();

// Bands print in the order of their type first, then of the page's list.
enum class BandType { ReportTitle, PageHeader };

namespace bandFlag {
constexpr unsigned printOnFirstPage = 0x10, printOnLastPage = 0x20;
}  // namespace bandFlag

struct Band {
    Text name;
    BandType type = BandType::ReportTitle;
    Rect bounds;
    unsigned flags = 0;
    bool visible = true;
};

using PageObject = std::variant<Band, TextObject>;

const Text& nameOf(const PageObject& object);

struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Page {
    int paperCode = 9;  // A4
    int paperWidthTenthsMm = 2100;
    int paperHeightTenthsMm = 2970;
    Margins margins;
    std::vector<PageObject> objects;

    int widthUnits() const { return unitsFromTenthsOfMm(paperWidthTenthsMm); }
    int heightUnits() const { return unitsFromTenthsOfMm(paperHeightTenthsMm); }
};

// How the preview scales the page.
struct Zoom {
    enum class Mode { Percent, PageWidth, WholePage, TwoPages };
    Mode mode = Mode::Percent;
    int percent = 100;  // used by Mode::Percent
    friend bool operator==(const Zoom&, const Zoom&) = default;
};

namespace previewButton {
constexpr unsigned zoom = 1, open = 2, save = 4, print = 8, find = 16, help = 32, close = 64;
}  // namespace previewButton

struct ReportSettings {
    Text title;
    unsigned previewButtons = 0;
    // Nothing: the preview opens at 100 % the first time and at the zoom last chosen afterwards.
    std::optional<Zoom> initialZoom;
    bool showProgress = true;     // a progress window with cancel while the page is prepared
    bool showPrintDialog = true;  // printing asks for printer, pages and copies first
};

struct Report {
    ReportSettings settings;
    std::vector<Page> pages;

    // The first object with the name, pages and objects in order, letter case ignored.
    PageObject* findObject(const Text& name);
};

}  // namespace qelvane::report
