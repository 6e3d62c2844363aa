// The window's description and the prepared print page as JSON for the page.

#include "form/Catalogue.h"
#include "form/Routines.h"
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"
#include "web/binding/Json.h"
#include "web/binding/PageSession.h"

#include <cmath>
#include <map>
#include <tuple>

namespace qelvane::web {

namespace {

// Writes a complete object as one value, so the caller must have written its key just before.
void rect(Json& j, const Rect& r) {
    j.open('{');
    j.key("left");
    j.integer(r.left);
    j.key("top");
    j.integer(r.top);
    j.key("width");
    j.integer(r.width);
    j.key("height");
    j.integer(r.height);
    j.close('}');
}

// Carries the font's height, whereas the boxes of the print page carry points; the two are not
// interchangeable.
void font(Json& j, const FontSpec& f) {
    j.open('{');
    j.key("family");
    j.utf8(f.family);
    j.key("height");
    j.integer(f.height);
    j.key("bold");
    j.boolean(f.bold);
    j.close('}');
}

// These words are part of the JSON the page receives, so a change here has to be matched there.
// The switch has no default so that a compiler can warn of a kind left out; the return after it
// serves only values outside the enumeration.
const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::LabelFrame:
            return "frame";
        case Kind::TextField:
            return "text";
        case Kind::DropDown:
            return "list";
        case Kind::Memo:
            return "memo";
        case Kind::CheckList:
            return "checklist";
        case Kind::Button:
            return "button";
    }
    return "";
}

}  // namespace

// Describes the window from the catalogues and the layout alone. No form is read, so the result
// does not depend on what has been entered. Json does not check nesting: each open needs its
// close, and inside an object each value needs its key first.
std::string catalogueJson() {
    Json j;
    j.open('{');
    j.key("title");
    j.text(applicationTitle());
    j.key("controls");
    j.open('[');
    for (const ControlSpec& c : entryCatalogue()) {
        j.open('{');
        j.key("name");
        j.utf8(c.name);
        j.key("kind");
        j.utf8(kindName(c.kind));
        j.key("rect");
        rect(j, c.rect);
        j.key("tab");
        j.integer(c.tabOrder);
        j.key("accessibleName");
        // A button is named by its own text; the other kinds get their name from accessibleNameOf.
        j.utf8(c.kind == Kind::Button ? std::string(c.text) : accessibleNameOf(c));
        // Written even for a control without labels, as an empty array, so a reader can loop over
        // it without testing for the key.
        j.key("labels");
        j.open('[');
        for (const LabelSpec& l : c.labels) {
            j.open('{');
            j.key("caption");
            j.utf8(l.caption);
            j.key("rect");
            rect(j, l.rect);
            j.close('}');
        }
        j.close(']');
        j.close('}');
    }
    j.close(']');
    j.key("commands");
    j.open('[');
    for (const CommandSpec& c : commandCatalogue()) {
        j.open('{');
        j.key("name");
        j.utf8(c.name);
        j.key("caption");
        j.utf8(c.caption);
        // A command has only its top here, because its left edge, width and height are common to
        // all commands and are written once in the layout below.
        j.key("top");
        j.integer(c.top);
        j.key("tab");
        j.integer(c.tabOrder);
        j.close('}');
    }
    j.close(']');
    const WindowLayout& w = windowLayout();
    j.key("layout");
    j.open('{');
    // Each std::pair deduces const char* for its name, so names of different lengths still give
    // pairs of one type, which the braced list needs. A rectangle added to the list becomes a
    // further key of the layout object.
    for (const auto& [name, r] :
         {std::pair{"client", w.client}, std::pair{"entryPanel", w.entryPanel},
          std::pair{"commandPanel", w.commandPanel}, std::pair{"counterPanel", w.counterPanel},
          std::pair{"counterLabel", w.counterLabel}, std::pair{"counterCaptionPanel", w.counterCaptionPanel},
          std::pair{"counterCaptionLabel", w.counterCaptionLabel}}) {
        j.key(name);
        rect(j, r);
    }
    j.key("commandLeft");
    j.integer(w.commandLeft);
    j.key("commandWidth");
    j.integer(w.commandWidth);
    j.key("commandHeight");
    j.integer(w.commandHeight);
    j.key("counterCaption");
    j.utf8(w.counterCaption);
    for (const auto& [name, f] :
         {std::pair{"windowFont", w.windowFont}, std::pair{"entryFont", w.entryFont},
          std::pair{"commandFont", w.commandFont}, std::pair{"counterFont", w.counterFont},
          std::pair{"counterCaptionFont", w.counterCaptionFont}}) {
        j.key(name);
        font(j, f);
    }
    j.close('}');
    j.close('}');
    return j.out;
}

// Fills a freshly loaded template from the form, prepares it and lays out the text of the first
// page, the only one written. The form is only read. The width callback is called while this
// function runs and is not kept.
std::string previewJson(const Form& form, const PageWidth& width) {
    report::Report report = report::loadTemplate();
    report::buildReport(report, form);
    const std::optional<report::PreparedReport> prepared = report::prepareReport(report);
    const report::PreparedPage& page = prepared->pages.at(0);

    // Each character is measured once per font.
    std::map<std::tuple<Text, int, bool, std::string>, double> measured;
    Json j;
    j.open('{');
    j.key("title");
    j.text(prepared->title);
    j.key("widthMm");
    // Paper sizes are in tenths of a millimetre: 2100 becomes 210.
    j.number(page.paperWidthTenthsMm / 10.0);
    j.key("heightMm");
    j.number(page.paperHeightTenthsMm / 10.0);
    j.key("unitsPerMm");
    // Rectangles and line positions below stay in report units; dividing them by this figure gives
    // millimetres. An inch is 25.4 mm.
    j.number(report::kUnitsPerInch / 25.4);
    j.key("boxes");
    j.open('[');
    for (const report::TextObject& object : page.objects) {
        // The family goes to the measuring callback as UTF-8, while the cache key below keeps it
        // as Text.
        const PreviewFont previewFont{toUtf8(object.font.family), object.font.points, object.font.bold};
        // Receives one character as its code page bytes, one or two of them. The cache key copies
        // them into a string of its own, since a view would not keep them alive in the map. Size
        // and weight belong to the key because the same character is wider in another size or in
        // bold. A character used 500 times in one font thus costs a single call to the callback,
        // which for the page means a call into script.
        const report::BoxLayout layout = report::layoutText(object, [&](std::string_view character) {
            const auto key =
                std::tuple(object.font.family, object.font.points, object.font.bold, std::string(character));
            const auto found = measured.find(key);
            if (found != measured.end()) {
                return found->second;
            }
            const double w = width(previewFont, toUtf16(Text(character)));
            measured.emplace(key, w);
            return w;
        });
        j.open('{');
        j.key("rect");
        rect(j, object.bounds);
        j.key("frameSides");
        j.integer(object.frameSides);
        j.key("frameWidth");
        j.number(object.frameWidth);
        j.key("family");
        j.text(object.font.family);
        j.key("points");
        j.integer(object.font.points);
        j.key("bold");
        j.boolean(object.font.bold);
        j.key("lineHeight");
        j.integer(layout.lineHeight);
        j.key("cut");
        j.boolean(layout.cut);
        j.key("lines");
        j.open('[');
        for (const report::LaidLine& line : layout.lines) {
            j.open('{');
            j.key("text");
            j.text(line.text);
            j.key("x");
            // The x position and the width go out as numbers and not integers, since measured
            // widths can have fractions; the vertical values are whole units.
            j.number(line.x);
            j.key("top");
            j.integer(line.top);
            j.key("width");
            j.number(line.width);
            j.close('}');
        }
        j.close(']');
        j.close('}');
    }
    j.close(']');
    j.close('}');
    return j.out;
}

}  // namespace qelvane::web
