#include "text/Text.h"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qelvane {
namespace {

constexpr char16_t kNone = 0;  // no mapping (U+0000 maps only from the byte 0x00, handled apart)
constexpr char16_t kRawByteBase = 0xDC00;

// Both directions of the code page, read once from ICU's windows-936-2000 converter. Only mappings that
// round-trip are kept, so decoding and encoding are exact inverses.
struct CodePage {
    std::array<char16_t, 256> single{};             // one-byte characters
    std::vector<char16_t> pair;                     // index (lead - 0x81) * 256 + trail
    std::vector<std::uint16_t> encode;              // UTF-16 unit -> bytes (hi = lead, or 0 for one byte)
    std::vector<bool> encodable;

    CodePage() : pair(126 * 256, kNone), encode(0x10000, 0), encodable(0x10000, false) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open("windows-936-2000", &status),
                                                               &ucnv_close);
        if (U_FAILURE(status)) {
            throw std::runtime_error("ICU converter windows-936-2000 is not available");
        }
        ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

        auto roundTrip = [&](const char* bytes, int32_t length) -> char16_t {
            UErrorCode st = U_ZERO_ERROR;
            UChar unit[4];
            ucnv_resetToUnicode(cnv.get());
            int32_t n = ucnv_toUChars(cnv.get(), unit, 4, bytes, length, &st);
            if (U_FAILURE(st) || n != 1 || U16_IS_SURROGATE(unit[0]) || unit[0] == 0xFFFD) {
                return kNone;
            }
            char back[4];
            st = U_ZERO_ERROR;
            ucnv_resetFromUnicode(cnv.get());
            int32_t m = ucnv_fromUChars(cnv.get(), back, 4, unit, 1, &st);
            if (U_FAILURE(st) || m != length || std::string_view(back, m) != std::string_view(bytes, length)) {
                return kNone;
            }
            return unit[0];
        };

        for (int b = 0; b < 0x80; ++b) {
            single[b] = static_cast<char16_t>(b);
        }
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            single[b] = isLeadByte(static_cast<unsigned char>(b)) ? kNone : roundTrip(&c, 1);
            if (single[b] != kNone) {
                encode[single[b]] = static_cast<std::uint16_t>(b);
                encodable[single[b]] = true;
            }
        }
        for (int b = 0; b < 0x80; ++b) {
            encode[b] = static_cast<std::uint16_t>(b);
            encodable[b] = true;
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const char16_t u = roundTrip(bytes, 2);
                if (u == kNone) {
                    continue;
                }
                pair[(lead - 0x81) * 256 + trail] = u;
                if (!encodable[u]) {
                    encode[u] = static_cast<std::uint16_t>(lead << 8 | trail);
                    encodable[u] = true;
                }
            }
        }
    }
};

const CodePage& codePage() {
    static const CodePage table;
    return table;
}

bool isSpaceOrControl(unsigned char b) { return b <= 0x20; }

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

std::u16string toUtf16(const Text& text) {
    const CodePage& cp = codePage();
    const std::string& s = text.bytes();
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        if (isLeadByte(b) && i + 1 < s.size()) {
            const char16_t u = cp.pair[(b - 0x81) * 256 + static_cast<unsigned char>(s[i + 1])];
            if (u != kNone) {
                out.push_back(u);
                i += 2;
                continue;
            }
        }
        const char16_t u = cp.single[b];
        out.push_back(u != kNone ? u : static_cast<char16_t>(kRawByteBase + b));
        ++i;
    }
    return out;
}

std::optional<Text> fromUtf16(std::u16string_view text, char32_t* offending) {
    const CodePage& cp = codePage();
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
        if (!cp.encodable[u]) {
            if (offending != nullptr) {
                *offending = u;
            }
            return std::nullopt;
        }
        const std::uint16_t bytes = cp.encode[u];
        if (bytes > 0xFF) {
            out.push_back(static_cast<char>(bytes >> 8));
        }
        out.push_back(static_cast<char>(bytes & 0xFF));
    }
    return Text(std::move(out));
}

std::string toUtf8(const Text& text) {
    std::u16string u = toUtf16(text);
    for (char16_t& c : u) {
        if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
    }
    std::string out;
    out.reserve(u.size() * 3);
    for (char16_t c : u) {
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

Text decimal(long long value) { return Text(std::to_string(value)); }

}  // namespace qelvane
