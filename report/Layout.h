#pragma once
// Lays out the text inside a text object: paragraphs split at CR, LF or CR LF, word wrap to the box's
// inner width, line pitch, horizontal and vertical alignment. Only the lines that show inside the box
// are returned; lines below its bottom are not laid out. The layout tells whether any text is cut off
// at the box's edges, so that the preview can point it out before it is printed.

#include "report/Report.h"

#include <functional>
#include <string_view>
#include <vector>

namespace qelvane::report {

// Width in report units of one character: a single byte, or a lead byte with its trail byte.
using CharacterWidth = std::function<double(std::string_view character)>;

struct LaidLine {
    Text text;
    double x = 0;      // left edge of the text on the page
    int top = 0;       // top of the line on the page; the line is lineHeight high
    double width = 0;  // the text's width
    friend bool operator==(const LaidLine&, const LaidLine&) = default;
};

struct BoxLayout {
    std::vector<LaidLine> lines;  // top to bottom; each at least partly inside the box
    int lineHeight = 0;
    // Some text lies wholly or partly outside the box: a line sliced by an edge, or lines left out
    // above or below it. Blank lines (nothing above 0x20) lost this way cut nothing.
    bool cut = false;
};

// The width available to a line: the box less the inner gaps on both sides and half the frame width.
double wrapWidth(const TextObject& object);

BoxLayout layoutText(const TextObject& object, const CharacterWidth& width);

}  // namespace qelvane::report
