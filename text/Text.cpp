/*
 * Converts byte strings in code page 936 to and from UTF-16 and UTF-8, and trims, folds and
 * compares them. UTF-16 is the hub: decodeInto and fromUtf16 do the table lookups for characters,
 * and the UTF-8 functions on Text go through one or the other. A byte that does not decode crosses
 * into UTF-16 as a lone low surrogate, so toUtf16 followed by fromUtf16 restores it. Conversions
 * that can be refused return an empty optional, which gbk turns into an exception and
 * fromUtf8Lossy into question marks. Nothing is kept between calls.
 */
#include "text/Text.h"

#include "text/CodePageTable.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace qelvane {
namespace {

// Byte 0x81, for example, becomes 0xDC81. decodeInto adds this base and fromUtf16 subtracts it, so
// both must use the same value.
constexpr char16_t kRawByteBase = 0xDC00;

// Takes an unsigned char on purpose: where char is signed, a byte such as 0xD5 would be negative
// and count as a space.
bool isSpaceOrControl(unsigned char b) {
    return b <= 0x20;
}

constexpr bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
constexpr bool isSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// The range a continuation byte must lie in after each lead byte of a well-formed sequence: the
// second byte's range depends on the lead (no overlong forms, no surrogates, nothing above U+10FFFF).
struct Utf8Lead {
    int length;  // 0: not a lead byte
    unsigned char secondLow, secondHigh;
};

// Bytes 0x80 to 0xC1 and 0xF5 to 0xFF end in length 0, since none of them can begin a well-formed
// sequence. The test for 0xED must stay ahead of the range 0xE1 to 0xEF, which would otherwise
// admit 0xED 0xA0 and with it the encoded surrogates.
constexpr Utf8Lead utf8Lead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (b == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (b == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (b == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

// UTF-8 of one Unicode scalar value.
std::string toUtf8Character(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

}  // namespace

// Working on bytes cannot cut a character in two at the end, because the second byte of a pair in
// this code page is 0x40 or higher. A text of nothing but spaces gives an empty one: first reaches
// last and the second loop does not run.
Text trim(const Text& text) {
    const std::string& s = text.bytes();
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && isSpaceOrControl(static_cast<unsigned char>(s[first]))) {
        ++first;
    }
    while (last > first && isSpaceOrControl(static_cast<unsigned char>(s[last - 1]))) {
        --last;
    }
    return Text(s.substr(first, last - first));
}

// Tries a byte as ASCII, then as the start of a pair, then alone. Each step consumes at least as
// many bytes as it writes units, which is why a buffer of s.size() units is enough.
std::size_t decodeInto(std::string_view s, char16_t* out) {
    char16_t* const start = out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        if (isLeadByte(b) && i + 1 < s.size()) {
            // The table has one row of 256 entries for each lead byte from 0x81, and 0 marks a
            // pair without a character. For the bytes 0x81 0x30 the index is 0x30.
            const char16_t u = codepage::pair[(b - 0x81) * 256 + static_cast<unsigned char>(s[i + 1])];
            if (u != 0) {
                *out++ = u;
                i += 2;
                continue;
            }
        }
        // Only one byte is consumed here, so the byte after a failed lead is decoded in its own
        // right: 0x81 0x30 gives 0xDC81 and then the digit 0.
        const char16_t u = codepage::singleByte[b];
        *out++ = u != 0 ? u : static_cast<char16_t>(kRawByteBase + b);
        ++i;
    }
    return static_cast<std::size_t>(out - start);
}

std::u16string toUtf16(const Text& text) {
    std::u16string out(text.size(), u'\0');
    out.resize(decodeInto(text.bytes(), out.data()));
    return out;
}

std::optional<Text> fromUtf16(std::u16string_view text, char32_t* offending) {
    // Written through a pointer into room for the longest result: appending byte by byte costs a
    // check of the capacity each time, which a megabyte memo feels.
    std::string out(text.size() * 2, '\0');
    char* p = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A pair is a character beyond U+FFFF and is refused whole, so that the caller can name
        // it. For 0xD840 0xDC00 the sum is 0x10000 + (0x40 << 10) + 0 = U+20000.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            if (offending != nullptr) {
                *offending = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            }
            return std::nullopt;
        }
        // Undoes the raw byte form of decodeInto. The range starts at 0x80 because ASCII bytes
        // always decode and so never take that form.
        if (u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF) {
            *p++ = static_cast<char>(u - kRawByteBase);
            continue;
        }
        const std::uint16_t bytes = codepage::encode[u];
        // A table value of 0 means no form in the code page, except for U+0000 itself, which
        // passes and is written as a zero byte.
        if (bytes == 0 && u != 0) {
            if (offending != nullptr) {
                *offending = u;
            }
            return std::nullopt;
        }
        if (bytes > 0xFF) {
            *p++ = static_cast<char>(bytes >> 8);
        }
        *p++ = static_cast<char>(bytes & 0xFF);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return Text(std::move(out));
}

std::string toUtf8(const Text& text) {
    return toUtf8(toUtf16(text));
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // Three bytes are the most a single unit can need, so the string does not grow while it is
    // filled.
    out.reserve(text.size() * 3);
    for (char16_t c : text) {
        if (isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::u16string> decodeUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        const Utf8Lead lead = utf8Lead(b);
        const auto length = static_cast<std::size_t>(lead.length);
        // The length test must come before the second byte is read, since a lead byte may be the
        // last one in the input.
        if (length == 0 || i + length > utf8.size()) {
            return std::nullopt;
        }
        const auto second = static_cast<unsigned char>(utf8[i + 1]);
        if (second < lead.secondLow || second > lead.secondHigh) {
            return std::nullopt;
        }
        // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // For E4 B8 AD the parts are 0x4, 0x38 and 0x2D, which join to U+4E2D.
        char32_t c = b & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            c = c << 6 | (next & 0x3F);
        }
        // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten
        // bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

std::optional<Text> fromUtf8(std::string_view utf8) {
    const std::optional<std::u16string> units = decodeUtf8(utf8);
    if (!units) {
        return std::nullopt;
    }
    return fromUtf16(*units);
}

Text fromUtf8Lossy(std::string_view utf8) {
    if (std::optional<Text> whole = fromUtf8(utf8)) {
        return *whole;
    }
    // Character by character: a sequence that is no UTF-8 or has no form in the code page becomes "?".
    Text out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The length is only what the lead byte announces; whether the sequence is well-formed is
        // left to fromUtf8 below.
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        std::size_t valid = 1;
        // Counts just the continuation bytes that are really there, so a sequence cut short does
        // not swallow what follows: E4 B8 and then "a" gives one question mark and the "a".
        while (valid < length && i + valid < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + valid]) & 0xC0) == 0x80) {
            ++valid;
        }
        const std::optional<Text> character =
            valid == length ? fromUtf8(utf8.substr(i, length)) : std::nullopt;
        out += character.value_or(Text("?"));
        i += valid;
    }
    return out;
}

Text gbk(std::string_view utf8) {
    std::optional<Text> text = fromUtf8(utf8);
    if (!text) {
        throw std::logic_error("constant text has no form in code page 936: " + std::string(utf8));
    }
    return *std::move(text);
}

std::u16string foldCase(std::u16string_view text) {
    const codepage::Fold* const first = codepage::folds;
    const codepage::Fold* const last = codepage::folds + codepage::foldCount;
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t u : text) {
        // The binary search relies on the folds being sorted by unit. A unit that is not in the
        // table folds to itself.
        const codepage::Fold* found = std::lower_bound(
            first, last, u, [](const codepage::Fold& f, char16_t unit) { return f.unit < unit; });
        if (found == last || found->unit != u) {
            out.push_back(u);
            continue;
        }
        for (const char16_t f : found->folded) {
            // Zeros only pad the shorter foldings and are not part of the result.
            if (f != 0) {
                out.push_back(f);
            }
        }
    }
    return out;
}

bool equalsIgnoringCase(const Text& a, const Text& b) {
    if (a == b) {
        return true;
    }
    // Folding may change the length, so texts of different sizes can still be equal and no
    // shortcut by size is possible.
    return foldCase(toUtf16(a)) == foldCase(toUtf16(b));
}

std::string refusalNoticeUtf8(char32_t character) {
    if (character == U'\0') {
        return "空字符（U+0000）无法保存在文件中，已拒绝输入。";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string code;
    // Builds the digits from the right and goes on to at least four: 0xA0 becomes 00A0, while
    // 0x20000 keeps its five.
    for (char32_t rest = character; rest != 0 || code.size() < 4; rest >>= 4) {
        code.insert(code.begin(), kHex[rest & 0xF]);
    }
    // A surrogate or a value above U+10FFFF has no valid UTF-8, so U+FFFD is shown in its place
    // while the code still gives the real number.
    const bool scalar = character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
    const std::string shown = scalar ? toUtf8Character(character) : std::string("\xEF\xBF\xBD");
    return "字符“" + shown + "”（U+" + code + "）不属于中文编码 GBK，无法保存，已拒绝输入。";
}

Text decimal(long long value) {
    return Text(std::to_string(value));
}

}  // namespace qelvane
