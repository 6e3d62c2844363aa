/*
 * Checks the Form as a plain model of the window: its opening state against the catalogue, reading
 * and setting values by kind of control, choosing list items by text, errors on misuse, and the
 * notices to a FormObserver. Controls are addressed by their catalogue index. The tests change the
 * form only through its setters, since those also tell the observer, and a small recording
 * observer keeps the notices for comparison.
 */
#include "form/Form.h"
#include "testing/Printing.h"
#include "text/CodePageTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace qelvane {
namespace {

// One notice from either observer method. Only one of the two aspects carries meaning:
// windowAspect when index is -1, aspect otherwise.
struct Event {
    int index;  // -1 for the window
    Aspect aspect;
    WindowAspect windowAspect;
    friend bool operator==(const Event&, const Event&) = default;
};

// The unused aspect gets a fixed value in both overloads. Expected and recorded events are built
// by the same functions, so the default comparison is not disturbed by it.
Event on(int index, Aspect aspect) {
    return Event{index, aspect, WindowAspect::Caption};
}
Event on(WindowAspect aspect) {
    return Event{-1, Aspect::Content, aspect};
}

// Keeps the notices in the order they arrive and never drops them; a test clears events itself
// before the step it wants to watch.
class Recorder : public FormObserver {
  public:
    std::vector<Event> events;
    void controlChanged(int index, Aspect aspect) override { events.push_back(on(index, aspect)); }
    void windowChanged(WindowAspect aspect) override { events.push_back(on(aspect)); }
};

TEST(Form, OpensAsTheWindowDescribes) {
    const Form form;
    ASSERT_EQ(form.count(), kEntryControlCount);
    for (int i = 0; i < form.count(); ++i) {
        const Control& c = form.control(i);
        const ControlSpec& spec = entryCatalogue()[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.name, spec.name);
        EXPECT_EQ(c.kind, spec.kind);
        EXPECT_EQ(c.rect, spec.rect);
        EXPECT_EQ(c.tabOrder, spec.tabOrder);
        EXPECT_EQ(c.text, gbk(spec.text)) << c.name;
        // Sizes are asserted before the loop, which indexes both lists with the same k.
        ASSERT_EQ(c.items.size(), spec.items.size());
        for (std::size_t k = 0; k < c.items.size(); ++k) {
            EXPECT_EQ(c.items[k], gbk(spec.items[k]));
        }
        ASSERT_EQ(c.labels.size(), spec.labels.size());
        for (std::size_t k = 0; k < c.labels.size(); ++k) {
            EXPECT_EQ(c.labels[k].name, spec.labels[k].name);
            EXPECT_EQ(c.labels[k].caption, gbk(spec.labels[k].caption));
            EXPECT_EQ(c.labels[k].rect, spec.labels[k].rect);
            EXPECT_EQ(c.labels[k].fontColour, colour::systemWindowText);
        }
        // Frames and buttons take the face colour of buttons; fields, lists and the memo take the
        // window colour.
        const bool face = c.kind == Kind::LabelFrame || c.kind == Kind::Button;
        EXPECT_EQ(c.colour, face ? colour::systemButtonFace : colour::systemWindow) << c.name;
        // Holds for lists with items too: nothing is chosen at the start, so their text is empty.
        EXPECT_EQ(c.itemIndex, -1);
        EXPECT_TRUE(c.enabled);
        EXPECT_EQ(c.visible, i != idx::CheckListBox1);
    }
    // The loop only shows that form and catalogue agree. These literals also catch a sample text
    // that is wrong in both.
    EXPECT_EQ(form.text(idx::edit2), gbk("XXXX年XX月"));
    EXPECT_EQ(form.text(idx::edit9), gbk("XXXX年至XXXX年"));
    EXPECT_EQ(form.text(idx::edit25), gbk("XXXX-XXXXXXXX"));
    EXPECT_EQ(form.text(idx::edit26), gbk("XXXXXXXXXXX"));
    EXPECT_EQ(form.text(idx::Button2), gbk("选择"));
    EXPECT_TRUE(form.text(idx::Memo1).empty());
    EXPECT_TRUE(form.control(idx::comboBox7).items.empty());
    // One mark for each of the six languages, all cleared.
    EXPECT_EQ(form.control(idx::CheckListBox1).checked, std::vector<bool>(6, false));
    EXPECT_EQ(form.caption(), gbk("Qelvane"));
    EXPECT_EQ(form.checkButtonCaption(), gbk("内容检查"));
    EXPECT_FALSE(form.printPreviewEnabled());
    EXPECT_TRUE(form.counterText().empty());
    EXPECT_EQ(form.counterColour(), colour::systemWindowText);
    // The control with tab order 0.
    EXPECT_EQ(form.focus(), idx::edit1);
    EXPECT_FALSE(form.formLocked);
    EXPECT_TRUE(form.currentFileName.empty());
}

TEST(Form, IndexOfByName) {
    const Form form;
    EXPECT_EQ(form.indexOf("edit25"), idx::edit25);
    EXPECT_EQ(form.indexOf("ComboBox9"), idx::ComboBox9);
    // 0 is a valid result, so a caller has to compare with -1 and not test for zero.
    EXPECT_EQ(form.indexOf("panel1"), 0);
    EXPECT_EQ(form.indexOf("edit8"), -1);
    // The command buttons are not entry controls and cannot be found here.
    EXPECT_EQ(form.indexOf("btnCheck"), -1);
}

TEST(Form, TextByKind) {
    Form form;
    form.setText(idx::edit1, gbk("张三"));
    form.setText(idx::Memo1, gbk("第一行\r\n第二行"));
    // For a drop-down the text is that of the chosen item, here item 2 of three; after
    // setItemIndex with -1 it is empty again.
    form.setItemIndex(idx::comboBox3, 2);
    EXPECT_EQ(form.text(idx::edit1), gbk("张三"));
    EXPECT_EQ(form.text(idx::Memo1), gbk("第一行\r\n第二行"));
    EXPECT_EQ(form.text(idx::comboBox3), gbk("群众"));
    EXPECT_TRUE(form.text(idx::comboBox1).empty());
    // Frames and the check list have no text of their own: reading gives an empty text, while
    // setText on them throws.
    EXPECT_TRUE(form.text(idx::panel1).empty());
    EXPECT_TRUE(form.text(idx::CheckListBox1).empty());
    form.setItemIndex(idx::comboBox3, -1);
    EXPECT_TRUE(form.text(idx::comboBox3).empty());
}

TEST(Form, DropDownSetTextChoosesTheFirstEqualItemIgnoringCase) {
    // comboBox7 is used because it opens without items, so the indices below are those of this
    // list alone.
    Form form;
    for (const char* item : {"Abc", "ｘｙ", "abc", "其他"}) {
        form.appendItem(idx::comboBox7, gbk(item));
    }
    struct Row {
        const char* text;
        int chosen;
    };
    // "abc" gives 0 although item 2 matches exactly, as the first equal item wins. Full-width
    // letters ignore case as well. A mere beginning ("Ab"), a trailing space and the empty text
    // match nothing.
    for (const Row& row : {Row{"abc", 0}, Row{"ABC", 0}, Row{"ＸＹ", 1}, Row{"其他", 3}, Row{"Ab", -1},
                           Row{"abc ", -1}, Row{"", -1}}) {
        // Chooses item 2 beforehand, so that -1 proves the choice was taken away and had not just
        // been missing.
        form.setItemIndex(idx::comboBox7, 2);
        form.setText(idx::comboBox7, gbk(row.text));
        EXPECT_EQ(form.control(idx::comboBox7).itemIndex, row.chosen) << row.text;
        EXPECT_EQ(form.findItem(idx::comboBox7, gbk(row.text)), row.chosen) << row.text;
    }
    form.setText(idx::comboBox1, gbk("女"));
    EXPECT_EQ(form.text(idx::comboBox1), gbk("女"));
}

// Choosing an item compares texts without case folding when neither holds a character with a case: those
// are the ASCII letters and characters of the rows A1 to A9 alone, both the folded and what they fold to.
TEST(Form, EveryCharacterWithACaseIsAnAsciiLetterOrInTheRowsA1ToA9) {
    const auto hasCaseRow = [](std::uint16_t bytes) {
        if (bytes < 0x100) {
            // Setting bit 0x20 turns a capital into its small letter: 'A' 0x41 becomes 0x61. The
            // neighbours stay outside the range: '@' becomes 0x60 and '[' becomes 0x7B.
            return (bytes | 0x20) >= 'a' && (bytes | 0x20) <= 'z';
        }
        // The high byte is the row: a full-width Ａ is A3C1, in row A3.
        return (bytes >> 8) >= 0xA1 && (bytes >> 8) <= 0xA9;
    };
    int folding = 0;
    for (std::size_t i = 0; i < codepage::foldCount; ++i) {
        const codepage::Fold& fold = codepage::folds[i];
        // The table is indexed by UTF-16 unit and holds the bytes in the code page, or 0 when
        // there are none.
        const std::uint16_t bytes = codepage::encode[fold.unit];
        if (bytes == 0) {
            continue;  // not in the code page
        }
        ++folding;
        EXPECT_TRUE(hasCaseRow(bytes)) << static_cast<int>(fold.unit);
        for (char16_t target : fold.folded) {
            // Zero entries of folded are no characters, and targets outside the code page cannot
            // occur in a Text, so both are passed over.
            if (target != 0 && codepage::encode[target] != 0) {
                EXPECT_TRUE(hasCaseRow(codepage::encode[target])) << static_cast<int>(target);
            }
        }
    }
    EXPECT_GT(folding, 52);  // more than the ASCII letters: the full-width, Greek, Cyrillic ones too
    Form form;
    for (const char* item : {"其他", "Ⅱ", "ⅲ", "ｂ"}) {
        form.appendItem(idx::comboBox7, gbk(item));
    }
    // Case is ignored in both directions: here the item is the capital and the search the small
    // form, in the next two lines the reverse. The ideographs before them in the list must not
    // match.
    EXPECT_EQ(form.findItem(idx::comboBox7, gbk("ⅱ")), 1);
    EXPECT_EQ(form.findItem(idx::comboBox7, gbk("Ⅲ")), 2);
    EXPECT_EQ(form.findItem(idx::comboBox7, gbk("Ｂ")), 3);
}

TEST(Form, ClearingItemsLeavesNoChoice) {
    Form form;
    form.appendItem(idx::comboBox7, gbk("一"));
    form.appendItem(idx::comboBox7, gbk("二"));
    form.setItemIndex(idx::comboBox7, 1);
    // Index 1 would point into an empty list if clearItems left it in place.
    form.clearItems(idx::comboBox7);
    EXPECT_TRUE(form.control(idx::comboBox7).items.empty());
    EXPECT_EQ(form.control(idx::comboBox7).itemIndex, -1);
    EXPECT_TRUE(form.text(idx::comboBox7).empty());
}

// A call that does not fit the kind of control gives logic_error, an index outside its range gives
// out_of_range. The latter is derived from logic_error, so a caller catching logic_error gets
// both.
TEST(Form, MisuseIsAProgrammingError) {
    Form form;
    EXPECT_THROW(form.setText(idx::panel1, Text("x")), std::logic_error);
    EXPECT_THROW(form.setText(idx::CheckListBox1, Text("x")), std::logic_error);
    EXPECT_THROW(form.setItemIndex(idx::edit1, 0), std::logic_error);
    // comboBox1 has two items, so 2 is the first index too high; -1 is allowed and means no
    // choice, which makes -2 the first too low.
    EXPECT_THROW(form.setItemIndex(idx::comboBox1, 2), std::out_of_range);
    EXPECT_THROW(form.setItemIndex(idx::comboBox1, -2), std::out_of_range);
    EXPECT_THROW(form.setChecked(idx::CheckListBox1, 6, true), std::out_of_range);
    EXPECT_THROW(form.setChecked(idx::comboBox1, 0, true), std::logic_error);
    EXPECT_THROW(form.appendItem(idx::edit1, Text("x")), std::logic_error);
    EXPECT_THROW(form.setColour(kEntryControlCount, colour::red), std::out_of_range);
    EXPECT_THROW(form.setFocus(kEntryControlCount), std::out_of_range);
    // The rejected calls must not have changed the choice before they threw.
    EXPECT_EQ(form.control(idx::comboBox1).itemIndex, -1);
}

TEST(Form, EverySetterNotifiesTheObserverOnce) {
    Form form;
    Recorder recorder;
    form.setObserver(&recorder);
    // The cases run in this order on one form. clearItems finds the item appended just before it
    // but no choice, so it sends one notice; with a choice it would send two. Setting the text of
    // a drop-down reports Selection, not Content, because it changes which item is chosen.
    const std::vector<std::pair<void (*)(Form&), Event>> cases{
        {[](Form& f) { f.setText(idx::edit1, Text("a")); }, on(idx::edit1, Aspect::Content)},
        {[](Form& f) { f.setText(idx::Memo1, Text("a")); }, on(idx::Memo1, Aspect::Content)},
        {[](Form& f) { f.setText(idx::Button2, Text("a")); }, on(idx::Button2, Aspect::Content)},
        {[](Form& f) { f.setText(idx::comboBox1, gbk("男")); }, on(idx::comboBox1, Aspect::Selection)},
        {[](Form& f) { f.setItemIndex(idx::comboBox3, 1); }, on(idx::comboBox3, Aspect::Selection)},
        {[](Form& f) { f.appendItem(idx::comboBox7, Text("a")); }, on(idx::comboBox7, Aspect::Items)},
        {[](Form& f) { f.clearItems(idx::comboBox7); }, on(idx::comboBox7, Aspect::Items)},
        {[](Form& f) { f.setChecked(idx::CheckListBox1, 0, true); }, on(idx::CheckListBox1, Aspect::Checks)},
        {[](Form& f) { f.setColour(idx::edit2, colour::warningYellow); }, on(idx::edit2, Aspect::Background)},
        {[](Form& f) { f.setEnabled(idx::edit3, false); }, on(idx::edit3, Aspect::Enabled)},
        {[](Form& f) { f.setVisible(idx::CheckListBox1, true); }, on(idx::CheckListBox1, Aspect::Visible)},
        {[](Form& f) { f.setFocus(idx::Memo1); }, on(WindowAspect::Focus)},
        {[](Form& f) { f.setCaption(Text("t")); }, on(WindowAspect::Caption)},
        {[](Form& f) { f.setCheckButtonCaption(Text("c")); }, on(WindowAspect::CheckButtonCaption)},
        {[](Form& f) { f.setPrintPreviewEnabled(true); }, on(WindowAspect::PrintPreviewEnabled)},
        {[](Form& f) { f.setCounter(Text("1"), colour::black); }, on(WindowAspect::Counter)},
    };
    for (const auto& [change, expected] : cases) {
        recorder.events.clear();
        change(form);
        // Asserted, because the next line reads the first event.
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0], expected) << "index " << expected.index;
    }
    // The observer sees the new state when it is told.
    EXPECT_EQ(form.control(idx::edit2).colour, colour::warningYellow);
    EXPECT_EQ(form.focus(), idx::Memo1);

    // Clearing a list that had a choice also reports the lost choice.
    form.appendItem(idx::comboBox7, Text("a"));
    form.setItemIndex(idx::comboBox7, 0);
    // Drops the notices of appendItem and setItemIndex, so only those of clearItems are compared.
    recorder.events.clear();
    form.clearItems(idx::comboBox7);
    // The order is part of the check: first the emptied items, then the lost choice.
    EXPECT_EQ(recorder.events,
              (std::vector<Event>{on(idx::comboBox7, Aspect::Items), on(idx::comboBox7, Aspect::Selection)}));

    // A null observer switches the notices off, and setters go on working without one.
    form.setObserver(nullptr);
    recorder.events.clear();
    form.setText(idx::edit1, Text("b"));
    EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
}  // namespace qelvane
