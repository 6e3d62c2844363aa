/*
 * Pins down, with tables of inputs and results, how four field checks and the parsers readNumber
 * and MyStrToDate treat well-formed, malformed and borderline text. A check's table row goes into
 * a fresh Form, a ScriptedUi records the boxes the check opens, and runCases compares the return
 * value, the box and the text left in the field. Literals are UTF-8 here but pass through gbk on
 * the way in and toUtf8 on the way out, so the lengths the checks enforce count GBK bytes. Two
 * further tests cover what the tables leave out: colour and focus after a failure and after a
 * pass.
 */
#include "check/FormatChecks.h"

#include "form/Form.h"
#include "testing/ScriptedUi.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <vector>

namespace qelvane {
namespace {

using testing::BoxKind;
using testing::ScriptedUi;

using FieldCheck = bool (*)(Form&, Ui&, int);

struct FieldCase {
    std::string_view input;    // UTF-8
    // Doubles as the expected verdict: an empty message demands true and no box, any other demands
    // false and exactly one Error box with this text.
    std::string_view message;  // UTF-8; empty when the check passes
    std::string_view after;    // the field's text afterwards, UTF-8
};

// Runs each case on a fresh form and compares the outcome, the one error box and the field's text.
void runCases(FieldCheck check, int index, const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.input);
        Form form;
        ScriptedUi ui(&form);
        form.setText(index, gbk(c.input));
        const bool passed = check(form, ui, index);
        EXPECT_EQ(passed, c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            // Guards the boxes[0] reads below. A failed ASSERT returns from runCases, so the
            // remaining rows of that table are skipped, whereas a failed EXPECT lets them run.
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].kind, BoxKind::Error);
            EXPECT_EQ(toUtf8(ui.boxes[0].text), c.message);
        }
        // Compared after failures too, because the date checks leave the trimmed text in the field
        // even when they refuse it.
        EXPECT_EQ(toUtf8(form.text(index)), c.after);
    }
}

constexpr std::string_view kPlaceholderLeft = "发现未完整填写项！\r请将\"X\"用半角数字替换。";

// The length is judged after trimming and in bytes: "2011年01月" is 4+2+2+2 = 10, and "20110年1月" is
// also 10, so it gets as far as the layout message. The month is lenient in the way readNumber is:
// "$A" counts as 10 and passes, "$D" is 13 and fails, and "1 " passes on the 1 read before the
// space, while "0 " yields 0 and fails.
TEST(CheckYYYYMM, Cases) {
    constexpr std::string_view length = "数据长度异常，请检查格式。\r格式应如\"2011年01月\"形式。";
    constexpr std::string_view layout = "填写的日期格式不正确！\r格式应如\"2011年01月\"形式。";
    constexpr std::string_view year = "年份格式不正确！\r应如\"2011年\"形式。";
    constexpr std::string_view date = "日期数值不正确！\r请填写合理的数值。";
    runCases(checkYYYYMM, idx::edit2,
             {
                 {"2011年01月", "", "2011年01月"},         {"XXXX年XX月", kPlaceholderLeft, "XXXX年XX月"},
                 {"2011年1月", length, "2011年1月"},       {"  2011年1月\t", length, "2011年1月"},
                 {"\r\n 1999年12月 ", "", "1999年12月"},   {"", length, ""},
                 {"2011年01月01", length, "2011年01月01"}, {"2011-01-01", layout, "2011-01-01"},
                 {"2011月01年", layout, "2011月01年"},     {"20110年1月", layout, "20110年1月"},
                 {"0011年01月", year, "0011年01月"},       {"3011年01月", year, "3011年01月"},
                 {"201a年01月", year, "201a年01月"},       {"2011年13月", date, "2011年13月"},
                 {"2011年00月", date, "2011年00月"},       {"2011年１月", date, "2011年１月"},
                 {"2011年-1月", date, "2011年-1月"},       {"2011年0 月", date, "2011年0 月"},
                 {"2011年 1月", "", "2011年 1月"},         {"2011年+9月", "", "2011年+9月"},
                 {"2011年1 月", "", "2011年1 月"},         {"2011年$A月", "", "2011年$A月"},
                 {"2011年x9月", "", "2011年x9月"},         {"2011年$D月", date, "2011年$D月"},
             });
}

// A full text is 4+2+2+4+2 = 14 bytes. "1980至年2010年" has that length too, so only the layout test
// can refuse it. Equal years pass; the order message is for a first year greater than the second.
TEST(CheckYYYYYYYY, Cases) {
    constexpr std::string_view length = "数据长度异常，请检查格式。\r格式应如\"1980年至2010年\"形式。";
    constexpr std::string_view layout = "填写的格式不正确！\r格式应如\"1980年至2010年\"形式。";
    constexpr std::string_view years = "年份的数值不正确！\r应如\"2011年\"形式。";
    constexpr std::string_view order = "年份的大小关系不正确！";
    runCases(checkYYYYYYYY, idx::edit9,
             {
                 {"1980年至2010年", "", "1980年至2010年"},
                 {"2010年至2010年", "", "2010年至2010年"},
                 {"1999年至2000年", "", "1999年至2000年"},
                 {" 1980年至1984年\r\n", "", "1980年至1984年"},
                 {"XXXX年至XXXX年", kPlaceholderLeft, "XXXX年至XXXX年"},
                 {"2011年至2010年", order, "2011年至2010年"},
                 {"2000年至1999年", order, "2000年至1999年"},
                 {"1980年到2010年", layout, "1980年到2010年"},
                 {"1980年至2010月", layout, "1980年至2010月"},
                 {"1980至年2010年", layout, "1980至年2010年"},
                 {"1980年至2010", length, "1980年至2010"},
                 {"  1980年至201年 ", length, "1980年至201年"},
                 {"", length, ""},
                 {"0980年至2010年", years, "0980年至2010年"},
                 {"1980年至3010年", years, "1980年至3010年"},
                 {"1980年至20a0年", years, "1980年至20a0年"},
             });
}

// The search for a hyphen comes before the digit test: "010－12345678" has a full-width hyphen and
// is reported as lacking one, not as holding an illegal character. One hyphen is exempt and the
// rest must be digits, with no minimum on either side, so "-" alone passes. Nothing is trimmed,
// hence the failures for outer spaces.
TEST(CheckZuoJi, Cases) {
    constexpr std::string_view noHyphen =
        "填写的格式不正确！格式应如\"010-12345678\"形式。\r其中的\"-\"是英文半角字符，电话的位数允许有变化。";
    constexpr std::string_view illegal = "发现非法字符！\r除英文半角字符\"-\"外，\r全部应为半角数字。";
    runCases(checkZuoJi, idx::edit25,
             {
                 {"010-12345678", "", "010-12345678"},
                 {"-", "", "-"},
                 {"010-", "", "010-"},
                 {"-12345678", "", "-12345678"},
                 {"XXXX-XXXXXXXX", illegal, "XXXX-XXXXXXXX"},
                 {"010-1234-5678", illegal, "010-1234-5678"},
                 {" 010-12345678", illegal, " 010-12345678"},
                 {"010-12345678 ", illegal, "010-12345678 "},
                 {"010-１2345678", illegal, "010-１2345678"},
                 {"01012345678", noHyphen, "01012345678"},
                 {"010－12345678", noHyphen, "010－12345678"},
                 {"", noHyphen, ""},
             });
}

// Length is tested before content and in bytes: eleven full-width digits take 22 bytes and get the
// length message, while a space plus ten digits makes 11 and gets the illegal-character one. No
// number prefix is required, as the row of zeros shows.
TEST(CheckShouJi, Cases) {
    constexpr std::string_view length = "手机号码应该为11位。";
    constexpr std::string_view illegal = "发现非法字符！\r全部应为半角数字。";
    runCases(checkShouJi, idx::edit26,
             {
                 {"13800000000", "", "13800000000"},
                 {"00000000000", "", "00000000000"},
                 {"XXXXXXXXXXX", illegal, "XXXXXXXXXXX"},
                 {"1380000000", length, "1380000000"},
                 {"138000000000", length, "138000000000"},
                 {"１３８００００００００", length, "１３８００００００００"},
                 {"", length, ""},
                 {" 1380000000", illegal, " 1380000000"},
                 {"138-0000000", illegal, "138-0000000"},
             });
}

// While the box is open the field is pink; the box sits under the field; afterwards the field has its
// own colour back and keeps the focus.
TEST(FormatChecks, ErrorPresentation) {
    struct Case {
        FieldCheck check;
        int index;
        std::string_view failing;
    };
    // One refused text for each check, reaching different messages: too short, years in the wrong
    // order, no hyphen, and a letter among eleven bytes.
    const Case cases[] = {
        {checkYYYYMM, idx::edit2, "2011年1月"},
        {checkYYYYYYYY, idx::edit13, "2011年至2010年"},
        {checkZuoJi, idx::edit25, "010 12345678"},
        {checkShouJi, idx::edit26, "1380000000a"},
    };
    // Set by the test instead of relying on the default, so a check that put back a fixed colour
    // rather than the one it found would fail here.
    constexpr Colour own = 0x00123456;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        Form form;
        ScriptedUi ui(&form);
        // Makes the scripted box note this field's colour at the moment it opens; by the time the
        // check returns, the pink is gone.
        ui.watchedIndex = c.index;
        form.setColour(c.index, own);
        // Focus starts on another field, so the last assertion proves that the check moved it.
        form.setFocus(idx::edit1);
        form.setText(c.index, gbk(c.failing));
        EXPECT_FALSE(c.check(form, ui, c.index));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].watchedColour, colour::errorPink);
        EXPECT_EQ(ui.boxes[0].at, ui.fieldMessagePoint(c.index));
        EXPECT_EQ(form.control(c.index).colour, own);
        EXPECT_EQ(form.focus(), c.index);
    }
}

// The counterpart for a pass: the check must not pull the focus to its field, and the field still
// has the default colour.
TEST(FormatChecks, PassLeavesFocusAndColour) {
    Form form;
    ScriptedUi ui(&form);
    form.setFocus(idx::edit1);
    form.setText(idx::edit26, Text("13912345678"));
    EXPECT_TRUE(checkShouJi(form, ui, idx::edit26));
    EXPECT_EQ(form.focus(), idx::edit1);
    EXPECT_EQ(form.control(idx::edit26).colour, colour::systemWindow);
}

// Leading spaces are skipped but a tab is not; then come one optional sign, an optional hex prefix
// ($, x, X, 0x or 0X) and the digits, which must reach the end of the text. In the last row,
// 214748364 * 10 + 8 would exceed 2147483647, so reading stops before the 8 and keeps 214748364.
TEST(ReadNumber, Cases) {
    struct Case {
        std::string_view bytes;
        NumberReading expected;
    };
    const Case cases[] = {
        {"12", {true, 12}},
        {"0", {true, 0}},
        {"007", {true, 7}},
        {"   7", {true, 7}},
        {" -5", {true, -5}},
        {"+9", {true, 9}},
        {"$A", {true, 10}},
        {"-$a", {true, -10}},
        {"xff", {true, 255}},
        {"X1f", {true, 31}},
        {"0x1A", {true, 26}},
        {"0X10", {true, 16}},
        {"2147483647", {true, 2147483647}},
        // Failures still yield the digits read so far, without the sign.
        {"", {false, 0}},
        {" ", {false, 0}},
        {"-", {false, 0}},
        {"$", {false, 0}},
        {"0x", {false, 0}},
        {"--1", {false, 0}},
        {"\t1", {false, 0}},
        {"1 ", {false, 1}},
        {"-1 ", {false, 1}},
        {"12a", {false, 12}},
        {"$1G", {false, 1}},
        {"1$", {false, 1}},
        {"\xA3\xB1", {false, 0}},
        {std::string_view("4\0", 2), {false, 4}},
        {"2147483648", {false, 214748364}},
    };
    for (const Case& c : cases) {
        // PrintToString escapes unprintable bytes, and the std::string keeps the embedded NUL, so
        // the failing row can still be told apart in the trace.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(readNumber(c.bytes), c.expected);
    }
}

// The day is always the 1st in an accepted date. Hex works in both parts: "$7DF" is 7*256 + 13*16
// + 15 = 2015. The month may end in rubbish, "1x" giving January, but a full-width digit yields no
// month.
TEST(MyStrToDate, Cases) {
    using namespace std::chrono;
    struct Case {
        Text text;
        bool valid;
        year_month_day date;
    };
    // Only fills the column for refused texts; it is never compared.
    const year_month_day none{};
    const Case cases[] = {
        {gbk("2011年01月"), true, 2011y / January / 1},
        {gbk("9999年12月"), true, 9999y / December / 1},
        {gbk("2011年 1月"), true, 2011y / January / 1},
        {gbk("2011年$A月"), true, 2011y / October / 1},
        {gbk("2011年1x月"), true, 2011y / January / 1},
        {gbk("$7DF年05月"), true, 2015y / May / 1},
        {gbk("2011-3"), false, none},
        {gbk("2011/3"), false, none},
        {gbk("2011年13月"), false, none},
        {gbk("2011年１月"), false, none},
        {gbk("0000年01月"), false, none},
        {gbk("-001年01月"), false, none},
        {gbk("2011"), false, none},
        {gbk("201101"), false, none},
        {gbk("2011年"), false, none},
        {Text("2011\xC4"), false, none},
        {gbk("1 年1月"), false, none},
        {gbk("abcd年05月"), false, none},
        {Text(""), false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        year_month_day date{};
        EXPECT_EQ(MyStrToDate(c.text, date), c.valid);
        // What a refused text leaves in the date is deliberately not asserted, so callers must
        // look at the return value first.
        if (c.valid) {
            EXPECT_EQ(date, c.date);
        }
    }
}

}  // namespace
}  // namespace qelvane
