/*
 * Tests the memo check by itself and then complete presses of the check button. A press is judged
 * by the boxes the scripted Ui recorded and by the state of the form afterwards, which must be
 * wholly locked or wholly unlocked. The later tests spoil several fields of a valid form at once
 * to pin down the order of the checks and the stop at the first failure. They also follow what a
 * press leaves behind in the fields, since replaced digits and trimmed texts remain even when a
 * later check fails.
 */
#include "check/ContentCheck.h"

#include "form/Form.h"
#include "form/Routines.h"
#include "testing/ScriptedUi.h"
#include "testing/ValidForm.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvane {
namespace {

using checktest::fillValidForm;
using checktest::memoCounting;
using testing::BoxKind;
using testing::ScriptedUi;

constexpr std::string_view kTooShort = "请多填写一些学术成就（不少于100字），以便参考选择专家。";
constexpr std::string_view kTooLong = "超过300字了，请适当减少一些字数。";

// Control 0 is left out of the loop; all the others must be disabled. Print preview works the
// opposite way and is enabled only while the form is locked.
bool isLockedInterface(const Form& form) {
    for (int index = 1; index < form.count(); ++index) {
        if (form.control(index).enabled) {
            return false;
        }
    }
    return form.formLocked && form.printPreviewEnabled() && form.checkButtonCaption() == gbk("界面解锁");
}

// Written out in full and not as the negation of the locked state, so a form that has switched
// only in part satisfies neither.
bool isUnlockedInterface(const Form& form) {
    for (int index = 1; index < form.count(); ++index) {
        if (!form.control(index).enabled) {
            return false;
        }
    }
    return !form.formLocked && !form.printPreviewEnabled() && form.checkButtonCaption() == gbk("内容检查");
}

TEST(CheckMemo, Bounds) {
    struct Case {
        int count;
        std::string_view message;  // empty when the memo passes
        Colour colourWhileOpen;
    };
    // Both limits belong to the accepted range, so 100 and 300 pass while their neighbours 99 and
    // 301 fail. Only the short memo turns yellow; a long one keeps its colour while the message is
    // open.
    const Case cases[] = {
        {0, kTooShort, colour::warningYellow},
        {99, kTooShort, colour::warningYellow},
        {100, "", 0},
        {300, "", 0},
        {301, kTooLong, colour::systemWindow},
        {1000, kTooLong, colour::systemWindow},
    };
    // Given to comboBox1 alone, so that the memo's final colour reveals whether it was taken from
    // there or from the memo itself.
    constexpr Colour fieldColour = 0x00F0F0F0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Form form;
        const Text memo = memoCounting(c.count);
        // Makes sure that the generated memo really has the intended count; otherwise a failure
        // below could come from the helper.
        ASSERT_EQ(GetChineseCount(memo), c.count);
        form.setText(idx::Memo1, memo);
        form.setColour(idx::comboBox1, fieldColour);
        form.setFocus(idx::edit4);
        ScriptedUi ui(&form);
        ui.watchedIndex = idx::Memo1;
        EXPECT_EQ(checkMemo(form, ui), c.message.empty());
        // The counter is refreshed first, whatever the outcome.
        EXPECT_EQ(form.counterText(), decimal(c.count));
        // The colour changes between 300, still black, and 301, which is red.
        EXPECT_EQ(form.counterColour(), c.count > 300 ? colour::red : colour::black);
        // Unlike the format checks, the memo check leaves the focus where it was.
        EXPECT_EQ(form.focus(), idx::edit4);
        if (c.message.empty()) {
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_EQ(form.control(idx::Memo1).colour, colour::systemWindow);
            continue;
        }
        ASSERT_EQ(ui.boxes.size(), 1u);
        // A plain message, not the error box that failAt shows.
        EXPECT_EQ(ui.boxes[0].kind, BoxKind::Message);
        EXPECT_EQ(toUtf8(ui.boxes[0].text), c.message);
        EXPECT_EQ(ui.boxes[0].watchedColour, c.colourWhileOpen);
        // A short text leaves the memo in the normal field colour, that of comboBox1.
        EXPECT_EQ(form.control(idx::Memo1).colour,
                  c.message == kTooShort ? fieldColour : colour::systemWindow);
    }
}

TEST(BtnCheckClick, ValidFormLocksWithoutAnyBox) {
    Form form;
    fillValidForm(form);
    ScriptedUi ui(&form);
    btnCheckClick(form, ui);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(isLockedInterface(form));
    // The press refreshes the counter by way of checkMemo, so it shows the count of the memo in
    // the valid form.
    EXPECT_EQ(form.counterText(), Text("150"));
}

TEST(BtnCheckClick, LockedFormUnlocksAtOnce) {
    Form form;
    fillValidForm(form);
    ScriptedUi ui(&form);
    // The lock is reached through a real press, so the caption and the controls have switched as
    // well as the flag.
    btnCheckClick(form, ui);
    ASSERT_TRUE(form.formLocked);

    // Even with content that would fail every check, the press only unlocks.
    form.setText(idx::edit1, Text());
    form.setText(idx::edit2, gbk("１９８０"));
    btnCheckClick(form, ui);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(isUnlockedInterface(form));
    // The full-width digits are still there and no question was asked, which shows that the walk
    // did not run.
    EXPECT_EQ(form.text(idx::edit2), gbk("１９８０"));

    // The next press checks everything again.
    btnCheckClick(form, ui);
    // One box only: the walk stops at the empty edit1 and never offers the digits of edit2.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(idx::edit1));
    EXPECT_TRUE(isUnlockedInterface(form));
}

TEST(BtnCheckClick, DigitAnswersAreKeptAndTheFormLocks) {
    Form form;
    fillValidForm(form);
    form.setText(idx::edit3, gbk("１９８０"));
    ScriptedUi ui(&form);
    ui.watchedIndex = idx::edit3;
    ui.answers = {true, false, true, true};
    btnCheckClick(form, ui);
    // Four digits, four questions and nothing else. The refused ９ does not prevent the lock,
    // because edit3 has no format check.
    ASSERT_EQ(ui.boxes.size(), 4u);
    for (const auto& box : ui.boxes) {
        EXPECT_EQ(box.kind, BoxKind::Confirm);
        EXPECT_EQ(box.at, ui.fieldMessagePoint(idx::edit3));
        EXPECT_EQ(box.watchedColour, colour::warningYellow);
    }
    EXPECT_EQ(form.text(idx::edit3), gbk("1９80"));
    EXPECT_EQ(form.control(idx::edit3).colour, colour::systemWindow);
    EXPECT_TRUE(isLockedInterface(form));
}

TEST(BtnCheckClick, FirstEmptyRequiredFieldStopsTheWalk) {
    Form form;
    fillValidForm(form);
    form.setText(idx::edit1, gbk("张１"));
    form.setText(idx::edit3, Text("  "));
    form.setText(idx::edit4, gbk("第３研究所"));
    // Too short for a mobile number, but the format checks do not start after a failed walk, so
    // this fault stays unreported.
    form.setText(idx::edit26, Text("123"));
    ScriptedUi ui(&form);
    ui.answers = {true};
    btnCheckClick(form, ui);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].kind, BoxKind::Confirm);
    EXPECT_EQ(ui.boxes[1].kind, BoxKind::Warning);
    EXPECT_EQ(ui.boxes[1].at, ui.fieldMessagePoint(idx::edit3));
    // The agreed replacement is kept although the press as a whole fails.
    EXPECT_EQ(form.text(idx::edit1), gbk("张1"));
    EXPECT_EQ(form.text(idx::edit3), Text("  "));
    // The walk ended at edit3, so this digit was never offered.
    EXPECT_EQ(form.text(idx::edit4), gbk("第３研究所"));
    EXPECT_EQ(form.focus(), idx::edit3);
    EXPECT_TRUE(isUnlockedInterface(form));
}

TEST(BtnCheckClick, OnlyWrongMobileNumber) {
    Form form;
    fillValidForm(form);
    form.setText(idx::edit2, gbk("  1975年06月 "));
    form.setText(idx::edit9, gbk("\t1993年至1997年"));
    // Ten digits, one too few. The mobile number is the last entry in the table, so the other
    // checks have run by the time it fails.
    form.setText(idx::edit26, Text("1380000000"));
    ScriptedUi ui(&form);
    btnCheckClick(form, ui);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(toUtf8(ui.boxes[0].text), "手机号码应该为11位。");
    EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(idx::edit26));
    EXPECT_EQ(form.focus(), idx::edit26);
    // The checks that passed have trimmed their fields.
    EXPECT_EQ(form.text(idx::edit2), gbk("1975年06月"));
    EXPECT_EQ(form.text(idx::edit9), gbk("1993年至1997年"));
    EXPECT_TRUE(isUnlockedInterface(form));
}

TEST(BtnCheckClick, LaterEducationRowsAreCheckedOnlyWhenFilled) {
    struct Case {
        std::string_view row2, row3, row4;  // period texts of edit13, edit17, edit21
        std::string_view message;           // empty when the form locks
        int failing;
    };
    // The faulty periods are all fourteen bytes long, so they get past the length test and reach
    // the message under test. In the last case 到 stands where 至 is required, which is a fault of
    // layout. The first two cases show that blank rows and rows with blanks around a period do not
    // prevent the lock.
    const Case cases[] = {
        {"", "  ", "\t", "", -1},
        {" 1997年至2000年 ", "2000年至2003年", "", "", -1},
        {"XXXX年至XXXX年", "", "", "发现未完整填写项！\r请将\"X\"用半角数字替换。", idx::edit13},
        {"", "2003年至2000年", "", "年份的大小关系不正确！", idx::edit17},
        {"", "", "2003年到2006年", "填写的格式不正确！\r格式应如\"1980年至2010年\"形式。", idx::edit21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row2);
        Form form;
        fillValidForm(form);
        form.setText(idx::edit13, gbk(c.row2));
        form.setText(idx::edit17, gbk(c.row3));
        form.setText(idx::edit21, gbk(c.row4));
        form.setText(idx::edit13 + 1, gbk("某学院"));
        ScriptedUi ui(&form);
        btnCheckClick(form, ui);
        if (c.message.empty()) {
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_TRUE(isLockedInterface(form));
        } else {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(toUtf8(ui.boxes[0].text), c.message);
            EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(c.failing));
            EXPECT_TRUE(isUnlockedInterface(form));
        }
        // A blank period is skipped and left as it is; a filled one is trimmed.
        const std::pair<int, std::string_view> periods[] = {
            {idx::edit13, c.row2}, {idx::edit17, c.row3}, {idx::edit21, c.row4}};
        for (const auto& [index, text] : periods) {
            const Text held = gbk(text);
            // The rule holds for the failing cases too: the rows after the failing one are empty
            // there, so it makes no difference that they were never checked.
            EXPECT_EQ(form.text(index), trim(held).empty() ? held : trim(held));
        }
    }
}

// With several faults at once, only the first in the command's order is shown.
TEST(BtnCheckClick, FirstFailureInOrderIsTheOneShown) {
    using Change = std::function<void(Form&)>;
    // A month of one digit makes nine bytes instead of ten, so the length message is expected.
    const Change birth = [](Form& f) { f.setText(idx::edit2, gbk("1975年6月")); };
    const Change period1 = [](Form& f) { f.setText(idx::edit9, gbk("1997年至1993年")); };
    const Change period4 = [](Form& f) { f.setText(idx::edit21, gbk("XXXX年至XXXX年")); };
    const Change shortMemo = [](Form& f) { f.setText(idx::Memo1, memoCounting(99)); };
    const Change longMemo = [](Form& f) { f.setText(idx::Memo1, memoCounting(301)); };
    // A blank in place of the hyphen: the missing hyphen is reported before the blank can count as
    // an illegal character.
    const Change phone = [](Form& f) { f.setText(idx::edit25, Text("010 12345678")); };
    // Eleven characters, so the length is right and only the digit test can refuse it.
    const Change mobile = [](Form& f) { f.setText(idx::edit26, Text("XXXXXXXXXXX")); };
    struct Case {
        std::vector<Change> changes;
        std::string_view message;
    };
    // Each case lists its changes in the reverse of the checking order, so the fault made last is
    // the one expected. In the second case the period is reported ahead of the memo and the mobile
    // number.
    const Case cases[] = {
        {{mobile, birth}, "数据长度异常，请检查格式。\r格式应如\"2011年01月\"形式。"},
        {{mobile, shortMemo, period1}, "年份的大小关系不正确！"},
        {{phone, longMemo, period4}, "发现未完整填写项！\r请将\"X\"用半角数字替换。"},
        {{mobile, phone, shortMemo}, kTooShort},
        {{mobile, phone, longMemo}, kTooLong},
        {{mobile, phone},
         "填写的格式不正确！格式应如\"010-12345678\"形式。\r其中的\"-"
         "\"是英文半角字符，电话的位数允许有变化。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Form form;
        fillValidForm(form);
        for (const Change& change : c.changes) {
            change(form);
        }
        ScriptedUi ui(&form);
        btnCheckClick(form, ui);
        // One box proves that the checks behind the first failure were not run, as each of the
        // other faults would have opened its own.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(toUtf8(ui.boxes[0].text), c.message);
        EXPECT_TRUE(isUnlockedInterface(form));
    }
}

}  // namespace
}  // namespace qelvane
