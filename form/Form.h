#pragma once
// The form model: the whole state of the window as plain data. Every routine reads and changes it
// here; an observer (the Qt binding) is told of each change at once, so that what the model holds is
// what the person sees.

#include "form/Catalogue.h"
#include "form/MemoParagraphs.h"
#include "text/Text.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelvane {

struct Label {
    std::string name;
    Text caption;
    Rect rect;
    Colour fontColour = colour::systemWindowText;
};

struct Control {
    std::string name;
    Kind kind;
    Rect rect;
    int tabOrder = 0;
    Text text;  // content of a text field or the memo (lines joined by CR LF); caption of a button
    std::vector<Text> items;    // drop-down and check list items
    int itemIndex = -1;         // chosen item of a drop-down, -1 for none
    std::vector<bool> checked;  // check marks of a check list
    std::vector<Label> labels;  // labels of a label frame, child 0 first
    Colour colour = colour::systemWindow;
    bool enabled = true;
    bool visible = true;
};

// What of a control changed: its text (Content), items, chosen item, check marks, background colour,
// enabled or visible flag.
enum class Aspect { Content, Items, Selection, Checks, Background, Enabled, Visible };
enum class WindowAspect { Caption, CheckButtonCaption, PrintPreviewEnabled, Counter, Focus };

class FormObserver {
  public:
    virtual ~FormObserver() = default;
    virtual void controlChanged(int index, Aspect aspect) = 0;
    virtual void windowChanged(WindowAspect aspect) = 0;
    // The text of a text field or the memo lost `head` bytes at its start and `tail` bytes at its end,
    // all of them 0x20 or below, and nothing else; by default told like any other change of its text.
    virtual void textTrimmed(int index, std::size_t head, std::size_t tail) {
        static_cast<void>(head);
        static_cast<void>(tail);
        controlChanged(index, Aspect::Content);
    }
};

// Every setter tells the observer once, after the change, also when the value stays the same;
// clearing a list that had a choice tells of the items and then of the lost choice. Asking a control
// for what its kind does not have (a label frame's text, an item past the end) is a programming error
// and throws std::logic_error or std::out_of_range.
class Form {
  public:
    // The window as it opens: sample texts, lists, nothing chosen, unlocked, caption "Qelvane".
    Form();

    int count() const { return static_cast<int>(controls_.size()); }
    const Control& control(int index) const { return controls_.at(index); }
    // Entry-panel index of a control by name, -1 when there is none.
    int indexOf(std::string_view name) const;
    Kind kind(int index) const { return control(index).kind; }

    // Text of a control: content of a text field or the memo, the chosen item of a drop-down (empty
    // when none), the caption of a button; empty for label frames and the check list.
    Text text(int index) const;
    // Sets a text field's, the memo's or a button's text. A drop-down chooses the first item equal to
    // the text, letter case ignored, and has no choice when none is equal.
    void setText(int index, Text text);
    // Removes every byte of 0x20 or below from both ends of a text field's or the memo's text.
    void trimText(int index);

    // The memo as the paragraphs it shows (pieces of its text between CR LF), and its character count,
    // kept up to date by every change of its text.
    std::size_t memoParagraphCount() const { return memo_.size(); }
    int memoCount() const { return memo_.count(); }
    // An edit of the memo's paragraphs: `removed` of them from `first` on give way to `paragraphs`.
    void replaceMemoParagraphs(std::size_t first, std::size_t removed, const std::vector<Text>& paragraphs);

    void setItemIndex(int index, int item);
    void clearItems(int index);
    void appendItem(int index, const Text& item);
    // First item equal to the text, letter case ignored; -1 when none.
    int findItem(int index, const Text& text) const;
    void setChecked(int index, int item, bool checked);

    void setColour(int index, Colour colour);
    void setEnabled(int index, bool enabled);
    void setVisible(int index, bool visible);

    // The control with the input focus, -1 when it lies outside the entry panel.
    int focus() const { return focus_; }
    void setFocus(int index);

    const Text& caption() const { return caption_; }
    void setCaption(const Text& caption);
    const Text& checkButtonCaption() const { return checkButtonCaption_; }
    void setCheckButtonCaption(const Text& caption);
    bool printPreviewEnabled() const { return printPreviewEnabled_; }
    void setPrintPreviewEnabled(bool enabled);
    // Label28, the character counter.
    const Text& counterText() const { return counterText_; }
    Colour counterColour() const { return counterColour_; }
    void setCounter(const Text& text, Colour fontColour);

    // Program-wide state: the form passed the content check; the data file read last (a native path).
    bool formLocked = false;
    std::filesystem::path currentFileName;

    void setObserver(FormObserver* observer) { observer_ = observer; }

  private:
    void notify(int index, Aspect aspect);
    void notify(WindowAspect aspect);

    std::vector<Control> controls_;
    MemoParagraphs memo_;
    int focus_ = idx::edit1;
    Text caption_;
    Text checkButtonCaption_;
    bool printPreviewEnabled_ = false;
    Text counterText_;
    Colour counterColour_ = colour::systemWindowText;
    FormObserver* observer_ = nullptr;
};

}  // namespace qelvane
