/*
 * Works out what a load should leave in a form. The bytes are split into lines, which are dealt
 * out in index order to the text fields, drop-downs and memo of a copied form; then the lock flag
 * is read and the window state is set. The form's own routines, such as loadCode and
 * jieMianChange, do the follow-up work, so a difference from the program's reader points to the
 * reading itself. Where the rules leave a flag open, the result is marked uncertain.
 */
#include "fuzz/datafile/ReferenceReader.h"

#include "form/Routines.h"

#include <algorithm>
#include <string>

namespace qelvane::fuzz {

// The views point into the caller's bytes, which must outlive them. Between a CR LF and a
// following LF lies an empty line, so a, CR LF, LF, b gives three lines; empty input gives none.
std::vector<std::string_view> referenceLines(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII only and independent of the locale, so bytes of GBK characters pass through unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A word gives its own value; a number gives false for zero and true for anything else, so "-0.0"
// is false and "2" is true.
Flag referenceFlag(std::string_view line) {
    std::string_view s = line;
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    if (sameWord(s, "true") || sameWord(s, "false")) {
        return {lower(s.front()) == 't', s.size() == line.size()};  // blanks around a word: not settled
    }
    // [sign] digits [. digits] [(E|e) [sign] digits], with '.' as the decimal separator.
    const bool comma = s.find(',') != std::string_view::npos;  // another locale's separator
    std::size_t at = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const std::size_t intStart = at;
    while (at < s.size() && digit(s[at])) {
        ++at;
    }
    const std::size_t intDigits = at - intStart;
    std::size_t fracDigits = 0;
    const bool point = at < s.size() && s[at] == '.';
    if (point) {
        for (++at; at < s.size() && digit(s[at]); ++at) {
            ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0) {
        return {std::nullopt, !comma};
    }
    bool certain = intDigits > 0 && (!point || fracDigits > 0);  // ".5" and "5." are not settled
    long long exponent = 0;
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        ++at;
        const bool negative = at < s.size() && s[at] == '-';
        at += at < s.size() && (s[at] == '+' || s[at] == '-') ? 1 : 0;
        const std::size_t start = at;
        for (; at < s.size() && digit(s[at]); ++at) {
            // The cap keeps a long run of exponent digits from overflowing.
            exponent = std::min(exponent * 10 + (s[at] - '0'), 100000LL);
        }
        certain = certain && at > start;
        exponent = negative ? -exponent : exponent;
    }
    if (at != s.size()) {
        return {std::nullopt, certain && !comma};
    }
    // The power of ten of the first digit that is not zero; beyond a double's range a reader may
    // overflow or underflow.
    const std::string_view digits = s.substr(intStart, intDigits + fracDigits + (point ? 1 : 0));
    const std::size_t first = digits.find_first_of("123456789");
    // All digits are zero, so the value is false whatever the exponent.
    if (first == std::string_view::npos) {
        return {false, certain};
    }
    const long long power = (first < intDigits ? static_cast<long long>(intDigits - first) - 1
                                               : -static_cast<long long>(first - intDigits)) +
                            exponent;
    // A double reaches to about 1e308; stopping at 300 leaves a margin at both ends.
    return {true, certain && power > -300 && power < 300};
}

Expected referenceLoad(const Form& before, std::string_view bytes, const std::filesystem::path& path) {
    Expected out{before};
    Form& form = out.form;
    const std::vector<std::string_view> lines = referenceLines(bytes);
    const std::size_t count = lines.size();
    std::size_t cursor = 0;
    for (int index = 1; index < form.count(); ++index) {
        const Kind kind = form.kind(index);
        if (kind != Kind::TextField && kind != Kind::DropDown && kind != Kind::Memo) {
            continue;
        }
        // Controls already filled keep their new values, and the rest stay as they were.
        if (cursor >= count) {
            out.memoOpen = kind == Kind::Memo ? index : -1;
            return out;
        }
        if (kind == Kind::TextField) {
            form.setText(index, Text(lines[cursor++]));
        } else if (kind == Kind::DropDown) {
            form.setItemIndex(index, form.findItem(index, Text(lines[cursor++])));
            // loadCode runs before the next line is used, so whatever it changes is in place for
            // the later controls.
            if (index == idx::comboBox6) {
                loadCode(form, form.control(index).itemIndex);
            }
        } else {
            // Every line the other 34 leave, at least one, joined by CR LF.
            const std::size_t memo = count >= 35 ? count - 34 : 1;
            std::string text;
            for (std::size_t i = 0; i < memo; ++i) {
                text += i == 0 ? "" : "\r\n";
                text += lines[cursor + i];
            }
            form.setText(index, Text(text));
            cursor += memo;
        }
    }
    // The flag is read only when exactly two lines remain. Otherwise formLocked keeps its value
    // and the load still succeeds.
    if (count == cursor + 2) {
        const Flag flag = referenceFlag(lines[cursor]);
        out.windowCertain = flag.certain;
        // An unreadable flag fails the load with all fields already filled, but caption, file name
        // and lock state untouched.
        if (!flag.value) {
            return out;
        }
        form.formLocked = *flag.value;
    }
    form.setCaption(captionForFile(path));
    form.currentFileName = path;
    // Comes after the flag and the memo text are set, because it applies the one and counts the
    // other.
    jieMianChange(form);
    out.succeeds = true;
    return out;
}

}  // namespace qelvane::fuzz
