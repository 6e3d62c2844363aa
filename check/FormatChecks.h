#pragma once
// Format checks of single text fields: birth year and month, education periods, office telephone and
// mobile number. Each returns true when the field is acceptable; on failure it focuses the field, shows
// one error box under it while the field is pink, puts the field's colour back and returns false.

#include "form/Form.h"
#include "form/Ui.h"
#include "text/Text.h"

#include <chrono>
#include <string_view>

namespace qelvane {

// Birth year and month, "2011年01月". Trims the field and writes the trimmed text back first.
bool checkYYYYMM(Form& form, Ui& ui, int index);
// Education period, "1980年至2010年", the end year not before the start year. Trims and writes back.
bool checkYYYYYYYY(Form& form, Ui& ui, int index);
// Office telephone: one "-" anywhere, every other byte a half-width digit. Not trimmed.
bool checkZuoJi(Form& form, Ui& ui, int index);
// Mobile number: exactly eleven half-width digits. Not trimmed.
bool checkShouJi(Form& form, Ui& ui, int index);

// The result of reading a few bytes as a whole number.
struct NumberReading {
    bool ok = false;
    // The number when ok; otherwise the value of the digits read before the reading stopped, unsigned.
    long long value = 0;
    friend bool operator==(const NumberReading&, const NumberReading&) = default;
};

// Reads a number: leading spaces (0x20), one optional "-" or "+", then decimal digits, or hexadecimal
// digits after "$", "x", "X", "0x" or "0X". It succeeds when at least one digit was read and the bytes end
// right after the digits. A value that would leave the 32-bit signed range stops the reading as a failure.
NumberReading readNumber(std::string_view bytes);

// True when the text holds a year (its first four bytes) from 1 to 9999 and then, after one separator
// character, a month (the next two bytes) from 1 to 12; `date` then receives the first day of that month.
bool MyStrToDate(const Text& text, std::chrono::year_month_day& date);

}  // namespace qelvane
