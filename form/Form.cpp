/*
 * Builds the controls from the catalogue and carries out the changes made to them. The start
 * controls are made once and copied into each new Form, so forms don't share contents. A setter
 * stores the new value first and calls notify last, so an observer that reads back from the form
 * meets the new state. memo_ holds the paragraph lengths and the count of Memo1's text, so both
 * have to change together before the notice goes out.
 */
#include "form/Form.h"

#include "form/Routines.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace qelvane {

namespace {

Control controlFrom(const ControlSpec& spec) {
    Control c;
    c.name = std::string(spec.name);
    c.kind = spec.kind;
    c.rect = spec.rect;
    c.tabOrder = spec.tabOrder;
    c.text = gbk(spec.text);
    c.items.reserve(spec.items.size());
    for (std::string_view item : spec.items) {
        c.items.push_back(gbk(item));
    }
    // The check marks run parallel to the items, one for each; setChecked relies on this when it
    // checks its range against the marks.
    if (spec.kind == Kind::CheckList) {
        c.checked.assign(c.items.size(), false);
    }
    for (const LabelSpec& label : spec.labels) {
        c.labels.push_back(Label{std::string(label.name), gbk(label.caption), label.rect});
    }
    const bool face = spec.kind == Kind::LabelFrame || spec.kind == Kind::Button;
    c.colour = face ? colour::systemButtonFace : colour::systemWindow;
    c.visible = spec.visible;
    return c;
}

// Since this never returns, callers use it as a guard ahead of their changes and need no return of
// their own.
[[noreturn]] void wrongKind(const Control& c, const char* operation) {
    throw std::logic_error(std::string(operation) + " is not available on " + c.name);
}

// True when case folding leaves every character of the text as it is: no ASCII letter and no character
// of the rows A1 to A9 of the code page, which hold the full-width, Greek, Cyrillic and Roman-numeral
// letters (the rest is ideographs, kana, symbols and user-defined characters, which have no case).
bool caseless(const Text& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = text.byte(i);
        // A trail byte can have the value of an ASCII letter, such as 0x41, so it must be skipped
        // together with its lead byte. For single bytes, setting bit 0x20 lets one range test
        // serve both cases: 'A' (0x41) becomes 0x61.
        if (isLeadByte(b)) {
            if (b >= 0xA1 && b <= 0xA9) {
                return false;
            }
            ++i;  // its trail byte
        } else if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') {
            return false;
        }
    }
    return true;
}

// The controls as the window opens, their texts converted to the code page once for every form.
const std::vector<Control>& startControls() {
    static const std::vector<Control> controls = [] {
        std::vector<Control> built;
        const auto catalogue = entryCatalogue();
        built.reserve(catalogue.size());
        for (const ControlSpec& spec : catalogue) {
            built.push_back(controlFrom(spec));
        }
        return built;
    }();
    return controls;
}

// The caption of the unlocked state. jieMianChange keeps its own copy of these words, so the two
// must be changed together.
const Text& checkCaption() {
    static const Text caption = gbk("内容检查");
    return caption;
}

}  // namespace

Form::Form() : controls_(startControls()), caption_(applicationTitle()), checkButtonCaption_(checkCaption()) {
    memo_.assign(controls_.at(idx::Memo1).text.bytes());
}

int Form::indexOf(std::string_view name) const {
    for (int i = 0; i < count(); ++i) {
        if (controls_[static_cast<std::size_t>(i)].name == name) {
            return i;
        }
    }
    return -1;
}

Text Form::text(int index) const {
    const Control& c = control(index);
    switch (c.kind) {
        case Kind::TextField:
        case Kind::Memo:
        case Kind::Button:
            return c.text;
        case Kind::DropDown:
            // No upper check is needed: the index comes from setItemIndex or findItem, appendItem
            // only adds at the end, and clearItems resets it to -1.
            return c.itemIndex >= 0 ? c.items[static_cast<std::size_t>(c.itemIndex)] : Text();
        case Kind::LabelFrame:
        case Kind::CheckList:
            break;
    }
    return Text();
}

void Form::setText(int index, Text text) {
    Control& c = controls_.at(index);
    switch (c.kind) {
        case Kind::TextField:
        case Kind::Memo:
        case Kind::Button:
            c.text = std::move(text);
            // The paragraphs are split from c.text, as the parameter has been moved from, and
            // before the notice, so that the observer finds them matching the text.
            if (c.kind == Kind::Memo) {
                memo_.assign(c.text.bytes());
            }
            notify(index, Aspect::Content);
            return;
        case Kind::DropDown:
            c.itemIndex = findItem(index, text);
            notify(index, Aspect::Selection);
            return;
        case Kind::LabelFrame:
        case Kind::CheckList:
            break;
    }
    wrongKind(c, "setText");
}

void Form::trimText(int index) {
    Control& c = controls_.at(index);
    if (c.kind != Kind::TextField && c.kind != Kind::Memo) {
        wrongKind(c, "trimText");
    }
    // The bytes trim() removes, counted where they are instead of copying what stays.
    const std::size_t size = c.text.size();
    std::size_t head = 0;
    while (head < size && c.text.byte(head) <= 0x20) {
        ++head;
    }
    // The bound size - head keeps the two runs from overlapping. For two spaces, "a" and one
    // space, head is 2 and tail 1; for three spaces alone, head is 3 and tail stays 0.
    std::size_t tail = 0;
    while (tail < size - head && c.text.byte(size - 1 - tail) <= 0x20) {
        ++tail;
    }
    if (c.kind == Kind::Memo) {
        // cutEnds edits the text as well as the paragraph lengths. It refuses a cut that ends
        // inside a CR LF; that can't happen here, because both bytes are below 0x20 and each run
        // goes as far as it can.
        memo_.cutEnds(c.text.bytes(), head, tail);
    } else {
        // The end goes first, while size - tail is still the right position; erasing the head
        // first would shift it.
        c.text.bytes().erase(size - tail);
        c.text.bytes().erase(0, head);
    }
    if (observer_ != nullptr) {
        observer_->textTrimmed(index, head, tail);
    }
}

void Form::replaceMemoParagraphs(std::size_t first, std::size_t removed,
                                 const std::vector<Text>& paragraphs) {
    // This updates the text, the lengths and the count in one go. An invalid range throws before
    // any of them is touched, and then no notice is sent.
    memo_.replace(controls_.at(idx::Memo1).text.bytes(), first, removed, paragraphs);
    notify(idx::Memo1, Aspect::Content);
}

void Form::setItemIndex(int index, int item) {
    Control& c = controls_.at(index);
    if (c.kind != Kind::DropDown) {
        wrongKind(c, "setItemIndex");
    }
    // -1 is valid and means no choice. The size is cast to int because in an unsigned comparison
    // -1 would become a huge number and be refused.
    if (item < -1 || item >= static_cast<int>(c.items.size())) {
        throw std::out_of_range("item " + std::to_string(item) + " of " + c.name);
    }
    c.itemIndex = item;
    notify(index, Aspect::Selection);
}

void Form::clearItems(int index) {
    Control& c = controls_.at(index);
    if (c.kind != Kind::DropDown && c.kind != Kind::CheckList) {
        wrongKind(c, "clearItems");
    }
    // Read before the reset below, which would otherwise hide that a choice was lost.
    const bool hadChoice = c.itemIndex >= 0;
    c.items.clear();
    c.checked.clear();
    c.itemIndex = -1;
    notify(index, Aspect::Items);
    if (hadChoice) {
        notify(index, Aspect::Selection);
    }
}

void Form::appendItem(int index, const Text& item) {
    Control& c = controls_.at(index);
    if (c.kind != Kind::DropDown && c.kind != Kind::CheckList) {
        wrongKind(c, "appendItem");
    }
    c.items.push_back(item);
    if (c.kind == Kind::CheckList) {
        c.checked.push_back(false);
    }
    notify(index, Aspect::Items);
}

int Form::findItem(int index, const Text& text) const {
    const Control& c = control(index);
    // Two texts that case folding leaves as they are are equal only byte for byte; otherwise the text's
    // case is folded once for all the items.
    const bool textCaseless = caseless(text);
    std::optional<std::u16string> folded;
    // Items are tried in order and the first match by either test wins: with the items "ABC" and
    // "abc", the text "abc" gives 0, not 1.
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (c.items[i] == text) {
            return static_cast<int>(i);
        }
        if (textCaseless && caseless(c.items[i])) {
            continue;
        }
        if (!folded) {
            folded = foldCase(toUtf16(text));
        }
        if (foldCase(toUtf16(c.items[i])) == *folded) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Form::setChecked(int index, int item, bool checked) {
    Control& c = controls_.at(index);
    if (c.kind != Kind::CheckList) {
        wrongKind(c, "setChecked");
    }
    // A negative item becomes a huge unsigned value, so at() throws for it just as for one past
    // the end.
    c.checked.at(static_cast<std::size_t>(item)) = checked;
    notify(index, Aspect::Checks);
}

void Form::setColour(int index, Colour colour) {
    controls_.at(index).colour = colour;
    notify(index, Aspect::Background);
}

void Form::setEnabled(int index, bool enabled) {
    controls_.at(index).enabled = enabled;
    notify(index, Aspect::Enabled);
}

void Form::setVisible(int index, bool visible) {
    controls_.at(index).visible = visible;
    notify(index, Aspect::Visible);
}

void Form::setFocus(int index) {
    if (index < -1 || index >= count()) {
        throw std::out_of_range("focus index " + std::to_string(index));
    }
    focus_ = index;
    notify(WindowAspect::Focus);
}

void Form::setCaption(const Text& caption) {
    caption_ = caption;
    notify(WindowAspect::Caption);
}

void Form::setCheckButtonCaption(const Text& caption) {
    checkButtonCaption_ = caption;
    notify(WindowAspect::CheckButtonCaption);
}

void Form::setPrintPreviewEnabled(bool enabled) {
    printPreviewEnabled_ = enabled;
    notify(WindowAspect::PrintPreviewEnabled);
}

void Form::setCounter(const Text& text, Colour fontColour) {
    // Text and colour are both stored before the single notice, so the observer never meets the
    // new text with the old colour.
    counterText_ = text;
    counterColour_ = fontColour;
    notify(WindowAspect::Counter);
}

void Form::notify(int index, Aspect aspect) {
    // The observer runs inside the setter's call, which returns only once it has finished; without
    // one, the change is just stored.
    if (observer_ != nullptr) {
        observer_->controlChanged(index, aspect);
    }
}

void Form::notify(WindowAspect aspect) {
    if (observer_ != nullptr) {
        observer_->windowChanged(aspect);
    }
}

}  // namespace qelvane
