#pragma once
// The fixed description of the one window: the 60 controls of the entry panel pnl111 in index order,
// the command panel, the counter panel and the panels around them. Texts here are UTF-8 source
// literals; the form model turns them into code page 936 once, when it is built.

#include "basics/Colour.h"
#include "basics/Rect.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelvane {

enum class Kind { LabelFrame, TextField, DropDown, Memo, CheckList, Button };

struct FontSpec {
    std::string_view family;  // "宋体" or "黑体"; the toolkit falls back to a Chinese face it has
    int height = 0;           // character height in pixels
    bool bold = false;
};

struct LabelSpec {
    std::string_view name;
    std::string_view caption;
    Rect rect;  // width and height are 0 for a label that sizes itself to its text
};

struct ControlSpec {
    std::string_view name;
    Kind kind;
    Rect rect;  // in pnl111's client area
    int tabOrder;
    std::string_view text;                // sample text of a text field, caption of a button
    std::vector<std::string_view> items;  // drop-down and check list items
    std::vector<LabelSpec> labels;        // labels of a label frame, child 0 first
    bool visible = true;
};

struct CommandSpec {
    std::string_view name;
    std::string_view caption;
    int top;
    int tabOrder;
    bool enabledAtStart;
};

// The panels and labels outside the entry panel, as the window shows them.
struct WindowLayout {
    Rect window;        // outer frame on the screen: 5, 6, 729 x 658
    Rect client;        // pnlMain: 0, 0, 713 x 620
    Rect entryPanel;    // pnl111
    Rect commandPanel;  // the seven buttons
    int commandLeft, commandWidth, commandHeight;
    Rect counterPanel;                // Panel25
    Rect counterLabel;                // Label28
    Rect counterCaptionPanel;         // Panel26
    Rect counterCaptionLabel;         // Label29
    std::string_view counterCaption;  // "当前字数"
    FontSpec windowFont, entryFont, commandFont, counterFont, counterCaptionFont;
};

constexpr int kEntryControlCount = 60;

// The 60 children of pnl111, index 0 first.
std::span<const ControlSpec> entryCatalogue();
// The seven command buttons, top to bottom.
std::span<const CommandSpec> commandCatalogue();
const WindowLayout& windowLayout();

// What a screen reader calls an input control: the caption of its label frame. A cell of a grid (a
// column heading above it inside the span of a frame on its left) is named by that frame, its row and
// its column heading, as "受教育情况 第1行 时间". UTF-8.
std::string accessibleNameOf(const ControlSpec& control);

// The first-level speciality rows of the second-level catalogue, as one text: items joined by ",",
// rows by "\" (927 bytes in code page 936).
std::string_view secondLevelCatalogueUtf8();

// Entry-panel indices of the controls that the program names itself.
namespace idx {
constexpr int panel1 = 0, edit1 = 1, comboBox1 = 3, edit2 = 5, comboBox2 = 7, comboBox3 = 9, edit3 = 11,
              edit4 = 13, edit5 = 15, edit6 = 17, comboBox4 = 19, edit7 = 21, comboBox5 = 23, panel13 = 24,
              edit9 = 28, edit10 = 29, edit11 = 30, edit13 = 31, edit17 = 34, edit21 = 37, edit24 = 41,
              panel18 = 42, edit25 = 43, edit26 = 45, edit27 = 47, comboBox6 = 49, comboBox7 = 51,
              panel23 = 52, Memo1 = 53, panel24 = 54, comboBox8 = 55, CheckListBox1 = 56, Button2 = 57,
              Panel27 = 58, ComboBox9 = 59;
}  // namespace idx

}  // namespace qelvane
