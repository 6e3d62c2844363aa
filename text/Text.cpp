#include "text/Text.h"

#include "text/CodePageTable.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <stdexcept>

namespace qelvane {
namespace {

constexpr char16_t kRawByteBase = 0xDC00;

bool isSpaceOrControl(unsigned char b) {
    return b <= 0x20;
}

}  // namespace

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
            const char16_t u = codepage::pair[(b - 0x81) * 256 + static_cast<unsigned char>(s[i + 1])];
            if (u != 0) {
                *out++ = u;
                i += 2;
                continue;
            }
        }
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
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (U16_IS_LEAD(u) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            if (offending != nullptr) {
                *offending = U16_GET_SUPPLEMENTARY(u, text[i + 1]);
            }
            return std::nullopt;
        }
        if (u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF) {
            out.push_back(static_cast<char>(u - kRawByteBase));
            continue;
        }
        const std::uint16_t bytes = codepage::encode[u];
        if (bytes == 0 && u != 0) {
            if (offending != nullptr) {
                *offending = u;
            }
            return std::nullopt;
        }
        if (bytes > 0xFF) {
            out.push_back(static_cast<char>(bytes >> 8));
        }
        out.push_back(static_cast<char>(bytes & 0xFF));
    }
    return Text(std::move(out));
}

std::string toUtf8(const Text& text) {
    return toUtf8(toUtf16(text));
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char16_t c : text) {
        if (U16_IS_SURROGATE(c)) {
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

std::optional<Text> fromUtf8(std::string_view utf8) {
    std::u16string u(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(u.data(), static_cast<int32_t>(u.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    u.resize(length);
    return fromUtf16(u);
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
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        std::size_t valid = 1;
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

bool equalsIgnoringCase(const Text& a, const Text& b) {
    if (a == b) {
        return true;
    }
    const std::u16string ua = toUtf16(a);
    const std::u16string ub = toUtf16(b);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = u_strCaseCompare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                           static_cast<int32_t>(ub.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}

Text decimal(long long value) {
    return Text(std::to_string(value));
}

}  // namespace qelvane
