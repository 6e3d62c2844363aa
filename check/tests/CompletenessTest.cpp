/*
 * Tests the digit replacement alone and then the whole walk over the entry panel. A scripted Ui
 * takes the place of the person: it hands out the prepared answers in order and records each box
 * with its text, place and the colour of one watched control. Most walk tests start from a valid
 * form and spoil chosen fields, so that the boxes recorded can be traced to those fields. The form
 * is then read back to see what the walk wrote, what it left alone and which colour a control
 * ended with.
 */
#include "check/Completeness.h"

#include "form/Form.h"
#include "testing/ScriptedUi.h"
#include "testing/ValidForm.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qelvane {
namespace {

using checktest::fillValidForm;
using testing::BoxKind;
using testing::ScriptedUi;

constexpr std::string_view kNotFilled = "发现未填写项目！";

// Built in UTF-8, because the recorded texts are converted to UTF-8 before they are compared.
std::string question(std::string_view fullWidth, std::string_view halfWidth) {
    return "发现全角字符\"" + std::string(fullWidth) + "\" ，替换为\"" + std::string(halfWidth) + "\"吗？";
}

// Keeps the order in which the questions were put, so a comparison also proves that the text is
// walked from left to right.
std::vector<std::string> questionsAsked(const ScriptedUi& ui) {
    std::vector<std::string> texts;
    for (const auto& box : ui.boxes) {
        if (box.kind == BoxKind::Confirm) {
            texts.push_back(toUtf8(box.text));
        }
    }
    return texts;
}

TEST(CheckShuZi, Cases) {
    struct Case {
        Text text;
        std::vector<bool> answers;
        Text expected;
        std::vector<std::string> questions;
    };
    // In the first case the refused second question leaves ９ alone and the walk goes on to ８ and
    // ０. Letters such as Ａ share the lead byte A3 with the digits but draw no question. The
    // literals are split after \xA3 and \0 because a following digit would otherwise become part
    // of the escape. The last case gives its lengths explicitly, since a zero byte would end a
    // plain C string.
    const Case cases[] = {
        {gbk("１９８０"),
         {true, false, true, true},
         gbk("1９80"),
         {question("１", "1"), question("９", "9"), question("８", "8"), question("０", "0")}},
        {gbk(" ３ "), {true}, gbk(" 3 "), {question("３", "3")}},
        {gbk("电话５号"), {false}, gbk("电话５号"), {question("５", "5")}},
        {gbk("Ａｚ　、abc123"), {}, gbk("Ａｚ　、abc123"), {}},
        // The walk goes by character: the trail byte A3 of 埃 and the lead B0 of 啊 are no digit.
        {gbk("埃啊"), {}, gbk("埃啊"), {}},
        {Text("\xA3"), {}, Text("\xA3"), {}},
        {gbk("年") + Text("\xA3"), {}, gbk("年") + Text("\xA3"), {}},
        {Text("\xA3"
              "0\xA3\xB2"),
         {true},
         Text("\xA3"
              "02"),
         {question("２", "2")}},
        {Text(std::string("\0\xA3\xB7", 3)),
         {true},
         Text(std::string("\0"
                          "7",
                          2)),
         {question("７", "7")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        ScriptedUi ui;
        ui.answers.assign(c.answers.begin(), c.answers.end());
        const Point at{12, 34};
        EXPECT_EQ(checkShuZi(c.text, at, ui), c.expected);
        EXPECT_EQ(questionsAsked(ui), c.questions);
        for (const auto& box : ui.boxes) {
            EXPECT_EQ(box.at, at);
        }
        // An answer left over would mean that fewer questions were asked than the case expects.
        EXPECT_TRUE(ui.answers.empty());
    }
}

TEST(CheckNullAndShuZi, ValidFormPassesWithoutBoxes) {
    Form form;
    fillValidForm(form);
    ScriptedUi ui(&form);
    EXPECT_TRUE(checkNullAndShuZi(form, ui));
    EXPECT_TRUE(ui.boxes.empty());
    // The walk trims drop-down lists in place, so the text must be exactly this afterwards, with
    // no blanks around it.
    EXPECT_EQ(form.text(idx::comboBox7), gbk("理化分析技术"));
}

// Each required control, left empty in an otherwise valid form, stops the walk there.
TEST(CheckNullAndShuZi, EveryRequiredControlIsRequired) {
    const int required[] = {idx::edit1,     idx::comboBox1, idx::edit2,     idx::comboBox2, idx::comboBox3,
                            idx::edit3,     idx::edit4,     idx::edit6,     idx::comboBox4, idx::edit7,
                            idx::comboBox5, idx::edit9,     idx::edit10,    idx::edit11,    idx::edit24,
                            idx::edit25,    idx::edit26,    idx::comboBox6, idx::comboBox7, idx::Memo1,
                            idx::comboBox8, idx::ComboBox9};
    // A colour given to the control beforehand shows that the walk restores what was there and
    // does not simply set a standard colour.
    constexpr Colour own = 0x00112233;
    for (const int index : required) {
        SCOPED_TRACE(index);
        // A new form for each control keeps the emptied one the only fault.
        Form form;
        fillValidForm(form);
        if (form.kind(index) == Kind::DropDown) {
            // A drop-down list is emptied by selecting no item, the other controls by an empty
            // text.
            form.setItemIndex(index, -1);
        } else {
            form.setText(index, Text());
        }
        form.setColour(index, own);
        ScriptedUi ui(&form);
        ui.watchedIndex = index;
        EXPECT_FALSE(checkNullAndShuZi(form, ui));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].kind, BoxKind::Warning);
        EXPECT_EQ(toUtf8(ui.boxes[0].text), kNotFilled);
        EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(index));
        // The colour recorded while the box was open; the next expectation reads the colour after
        // it has closed.
        EXPECT_EQ(ui.boxes[0].watchedColour, colour::warningYellow);
        EXPECT_EQ(form.control(index).colour, own);
        EXPECT_EQ(form.focus(), index);
    }
}

TEST(CheckNullAndShuZi, OptionalFieldsMayStayEmptyOrBlank) {
    const int optional[] = {idx::edit5, 31, 32, 33, 34, 35, 36, 37, 38, 39, idx::edit27};
    for (const Text& content : {Text(), Text("  \t")}) {
        Form form;
        fillValidForm(form);
        for (const int index : optional) {
            form.setText(index, content);
        }
        ScriptedUi ui(&form);
        EXPECT_TRUE(checkNullAndShuZi(form, ui));
        EXPECT_TRUE(ui.boxes.empty());
        for (const int index : optional) {
            // Blanks are not written back as an empty text: an optional field keeps "  \t" byte
            // for byte.
            EXPECT_EQ(form.text(index), content);
        }
    }
}

TEST(CheckNullAndShuZi, BlankRequiredFieldWarnsAndKeepsItsBlanks) {
    Form form;
    fillValidForm(form);
    form.setText(idx::edit4, Text(" \t "));
    ScriptedUi ui(&form);
    EXPECT_FALSE(checkNullAndShuZi(form, ui));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(idx::edit4));
    // A blank text counts as empty for the warning, yet the field itself is not changed.
    EXPECT_EQ(form.text(idx::edit4), Text(" \t "));
}

TEST(CheckNullAndShuZi, MemoIsTrimmedInPlace) {
    Form form;
    fillValidForm(form);
    const Text memo = checktest::memoCounting(120);
    form.setText(idx::Memo1, Text("\r\n  ") + memo + Text(" \r\n\r\n"));
    ScriptedUi ui(&form);
    EXPECT_TRUE(checkNullAndShuZi(form, ui));
    // Line breaks and blanks at both ends go, which leaves just the counted text.
    EXPECT_EQ(form.text(idx::Memo1), memo);

    form.setText(idx::Memo1, Text("\r\n   \r\n\t\r\n"));
    EXPECT_FALSE(checkNullAndShuZi(form, ui));
    // Unlike a blank text field, a blank memo is emptied in place before it is reported.
    EXPECT_TRUE(form.text(idx::Memo1).empty());
    // The same Ui serves both walks, so the newest box is the one to look at.
    EXPECT_EQ(ui.boxes.back().at, ui.fieldMessagePoint(idx::Memo1));
}

// The text fields before the first empty required one are offered their digits; those after it are not.
TEST(CheckNullAndShuZi, WalkStopsAtFirstEmptyRequiredField) {
    Form form;
    fillValidForm(form);
    form.setText(idx::edit1, gbk("张１"));
    form.setText(idx::edit2, gbk(" 1975年０6月"));
    form.setText(idx::edit3, Text());
    form.setText(idx::edit4, gbk("第３研究所"));
    ScriptedUi ui(&form);
    // One answer each for the digits of edit1 and edit2. A question about edit4 would find no
    // answer left and throw.
    ui.answers = {true, true};
    EXPECT_FALSE(checkNullAndShuZi(form, ui));
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(idx::edit1));
    EXPECT_EQ(ui.boxes[1].at, ui.fieldMessagePoint(idx::edit2));
    EXPECT_EQ(ui.boxes[2].kind, BoxKind::Warning);
    EXPECT_EQ(ui.boxes[2].at, ui.fieldMessagePoint(idx::edit3));
    EXPECT_EQ(form.text(idx::edit1), gbk("张1"));
    // The leading blank survives: this walk replaces digits in a text field but does not trim it.
    EXPECT_EQ(form.text(idx::edit2), gbk(" 1975年06月"));
    EXPECT_EQ(form.text(idx::edit4), gbk("第３研究所"));
}

TEST(CheckNullAndShuZi, FieldIsYellowWhileItsDigitsAreAsked) {
    Form form;
    fillValidForm(form);
    constexpr Colour own = 0x00445566;
    form.setColour(idx::edit5, own);
    form.setText(idx::edit5, gbk("学会委员（２届）"));
    ScriptedUi ui(&form);
    ui.watchedIndex = idx::edit5;
    ui.answers = {false};
    // A refused replacement is no failure, so the walk still succeeds and the full-width ２ stays.
    EXPECT_TRUE(checkNullAndShuZi(form, ui));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].watchedColour, colour::warningYellow);
    EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(idx::edit5));
    EXPECT_EQ(form.control(idx::edit5).colour, own);
    EXPECT_EQ(form.text(idx::edit5), gbk("学会委员（２届）"));

    // A box that fails (here: no answer scripted) still gives the field its colour back.
    ui.answers.clear();
    EXPECT_THROW(checkNullAndShuZi(form, ui), std::logic_error);
    EXPECT_EQ(form.control(idx::edit5).colour, own);
}

}  // namespace
}  // namespace qelvane
