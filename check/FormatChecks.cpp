/*
 * Tests the text of one field byte by byte in code page 936, where a Chinese character takes two
 * bytes and a half-width digit one. The tests of a check run from coarse to fine, so that a later
 * one can rely on what an earlier one has settled, such as the length. The first failed test goes
 * through failAt, which shows its message and supplies the false result. Dates and periods are
 * trimmed in the field before they are tested.
 */
#include "check/FormatChecks.h"

#include "check/Highlight.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace qelvane {
namespace {

// The messages and separators in code page 936, converted once.
struct FormatTexts {
    Text year = gbk("年");
    Text month = gbk("月");
    Text yearTo = gbk("年至");

    Text placeholderLeft = gbk("发现未完整填写项！\r请将\"X\"用半角数字替换。");

    Text birthLength = gbk("数据长度异常，请检查格式。\r格式应如\"2011年01月\"形式。");
    Text birthLayout = gbk("填写的日期格式不正确！\r格式应如\"2011年01月\"形式。");
    Text birthYear = gbk("年份格式不正确！\r应如\"2011年\"形式。");
    Text birthDate = gbk("日期数值不正确！\r请填写合理的数值。");

    Text periodLength = gbk("数据长度异常，请检查格式。\r格式应如\"1980年至2010年\"形式。");
    Text periodLayout = gbk("填写的格式不正确！\r格式应如\"1980年至2010年\"形式。");
    Text periodYears = gbk("年份的数值不正确！\r应如\"2011年\"形式。");
    Text periodOrder = gbk("年份的大小关系不正确！");

    Text phoneNoHyphen =
        gbk("填写的格式不正确！格式应如\"010-12345678\"形式。\r其中的\"-"
            "\"是英文半角字符，电话的位数允许有变化。");
    Text phoneIllegal = gbk("发现非法字符！\r除英文半角字符\"-\"外，\r全部应为半角数字。");

    Text mobileLength = gbk("手机号码应该为11位。");
    Text mobileIllegal = gbk("发现非法字符！\r全部应为半角数字。");
};

const FormatTexts& texts() {
    static const FormatTexts constants;
    return constants;
}

bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

// Followed by three digits, this limits a year to 1000 to 2999.
bool isYearStart(unsigned char b) {
    return b == '1' || b == '2';
}

// Whether the first occurrence of `what` in `where` begins at the 0-based position `at`.
bool firstFoundAt(std::string_view where, const Text& what, std::size_t at) {
    // An earlier match makes this false even when `what` also stands at `at`.
    return where.find(what.bytes()) == at;
}

// A year of four bytes starting at `from`: first byte "1" or "2", then three digits.
bool isYear(const Text& t, std::size_t from) {
    // Needs four bytes from `from` on; the callers test the length before they come here.
    return isYearStart(t.byte(from)) && isDigit(t.byte(from + 1)) && isDigit(t.byte(from + 2)) &&
           isDigit(t.byte(from + 3));
}

// Shows the first failed test's message: the field gets the focus and is pink while the box is open.
bool failAt(Form& form, Ui& ui, int index, const Text& message) {
    form.setFocus(index);
    // The guard needs a name: an unnamed one would end at once, and the box would open over the
    // old colour.
    const Highlight pink(form, index, colour::errorPink);
    ui.error(message, ui.fieldMessagePoint(index));
    return false;
}

// Trims the field, writes the result back and returns what the field then holds.
Text trimInPlace(Form& form, int index) {
    // The trimmed text stays in the field even when the check then fails.
    form.setText(index, trim(form.text(index)));
    return form.text(index);
}

int hexValue(unsigned char b) {
    if (isDigit(b)) {
        return b - '0';
    }
    if (b >= 'a' && b <= 'f') {
        return b - 'a' + 10;
    }
    if (b >= 'A' && b <= 'F') {
        return b - 'A' + 10;
    }
    return -1;
}

}  // namespace

// " 12" gives 12 and "$1F" gives 31; "12a" fails with the value 12, because the reading stops at a
// byte that is no decimal digit.
NumberReading readNumber(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < bytes.size() && (bytes[i] == '$' || bytes[i] == 'x' || bytes[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < bytes.size() && bytes[i] == '0' && (bytes[i + 1] == 'x' || bytes[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    constexpr long long limit = std::numeric_limits<std::int32_t>::max();
    long long value = 0;
    bool anyDigit = false;
    for (; i < bytes.size(); ++i) {
        const int digit = hexValue(static_cast<unsigned char>(bytes[i]));
        // The limit is tested before multiplying, so `value` never exceeds 2147483647. After
        // 214748364 in base 10, a 7 still fits, since (limit - 7) / 10 is 214748364; an 8 lowers
        // the quotient to 214748363 and stops the reading.
        if (digit < 0 || digit >= base || value > (limit - digit) / base) {
            return NumberReading{false, value};
        }
        value = value * base + digit;
        anyDigit = true;
    }
    // Reached by empty input, blanks alone, or a sign or prefix with nothing after it.
    if (!anyDigit) {
        return NumberReading{false, 0};
    }
    return NumberReading{true, negative ? -value : value};
}

bool MyStrToDate(const Text& text, std::chrono::year_month_day& date) {
    // "2011年01月" is consumed from the front: 2011 is read and removed, then the two bytes of 年,
    // and the next two bytes give month 1.
    std::string_view rest = text.bytes();
    const std::string_view yearBytes = rest.substr(0, 4);
    const NumberReading year = readNumber(yearBytes);
    if (year.ok) {
        rest.remove_prefix(yearBytes.size());
    }
    if (rest.empty()) {
        return false;
    }
    long long month = 0;
    const auto first = static_cast<unsigned char>(rest.front());
    if (!isDigit(first)) {
        if (isLeadByte(first)) {
            rest.remove_prefix(rest.size() < 2 ? rest.size() : 2);
        }
        month = readNumber(rest.substr(0, 2)).value;
    }
    // The month is still 0 when a digit follows the year directly, as in "20110101", so such a
    // text is refused here.
    if (year.value < 1 || year.value > 9999 || month < 1 || month > 12) {
        return false;
    }
    date = std::chrono::year_month_day{std::chrono::year{static_cast<int>(year.value)},
                                       std::chrono::month{static_cast<unsigned>(month)}, std::chrono::day{1}};
    return true;
}

bool checkYYYYMM(Form& form, Ui& ui, int index) {
    const FormatTexts& c = texts();
    const Text t = trimInPlace(form, index);
    // Ten bytes: four for the year, two for 年, two for the month and two for 月.
    if (t.size() != 10) {
        return failAt(form, ui, index, c.birthLength);
    }
    // An untouched "XXXX年XX月" has the right length and layout; testing for X here gives it a
    // message of its own instead of the one about the year.
    if (t.bytes().find('X') != std::string::npos) {
        return failAt(form, ui, index, c.placeholderLeft);
    }
    if (!firstFoundAt(t.bytes(), c.year, 4) || !firstFoundAt(t.bytes(), c.month, 8)) {
        return failAt(form, ui, index, c.birthLayout);
    }
    if (!isYear(t, 0)) {
        return failAt(form, ui, index, c.birthYear);
    }
    std::chrono::year_month_day date;
    // The year is already known to lie between 1000 and 2999, so what can still fail is the month,
    // such as 00 or 13. The date itself is not used further.
    if (!MyStrToDate(t, date)) {
        return failAt(form, ui, index, c.birthDate);
    }
    return true;
}

bool checkYYYYYYYY(Form& form, Ui& ui, int index) {
    const FormatTexts& c = texts();
    const Text t = trimInPlace(form, index);
    // Taken before the length test, hence the guard: substr throws when its start lies beyond the
    // end. The view points into `t`, which outlives it.
    const std::string_view tail = t.size() > 8 ? std::string_view(t.bytes()).substr(8) : std::string_view();
    if (t.size() != 14) {
        return failAt(form, ui, index, c.periodLength);
    }
    if (t.bytes().find('X') != std::string::npos) {
        return failAt(form, ui, index, c.placeholderLeft);
    }
    // The closing 年 is sought in the tail because a search of the whole text would stop at the 年
    // of 年至. Position 4 of the tail is byte 12 of the text.
    if (!firstFoundAt(t.bytes(), c.yearTo, 4) || !firstFoundAt(tail, c.year, 4)) {
        return failAt(form, ui, index, c.periodLayout);
    }
    if (!isYear(t, 0) || !isYear(t, 8)) {
        return failAt(form, ui, index, c.periodYears);
    }
    // Four digits each: the first differing digit decides, equal years pass.
    for (std::size_t i = 0; i < 4; ++i) {
        // For 1997 and 1993 the first three digits agree, then 7 > 3 fails. Comparing bytes is
        // enough, as the codes of the digits rise with their values.
        if (t.byte(i) != t.byte(8 + i)) {
            if (t.byte(i) > t.byte(8 + i)) {
                return failAt(form, ui, index, c.periodOrder);
            }
            break;
        }
    }
    return true;
}

bool checkZuoJi(Form& form, Ui& ui, int index) {
    const FormatTexts& c = texts();
    const Text t = form.text(index);
    const std::size_t hyphen = t.bytes().find('-');
    if (hyphen == std::string::npos) {
        return failAt(form, ui, index, c.phoneNoHyphen);
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Only the first hyphen is exempt, so a second one, as in "010-1234-5678", is reported as
        // an illegal character.
        if (i != hyphen && !isDigit(t.byte(i))) {
            return failAt(form, ui, index, c.phoneIllegal);
        }
    }
    return true;
}

bool checkShouJi(Form& form, Ui& ui, int index) {
    const FormatTexts& c = texts();
    const Text t = form.text(index);
    // The length counts bytes: five full-width digits and one half-width digit also make eleven,
    // and are then refused by the digit loop.
    if (t.size() != 11) {
        return failAt(form, ui, index, c.mobileLength);
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!isDigit(t.byte(i))) {
            return failAt(form, ui, index, c.mobileIllegal);
        }
    }
    return true;
}

}  // namespace qelvane
