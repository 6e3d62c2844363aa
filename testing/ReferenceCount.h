#pragma once
// The character count exactly as its two passes define it, byte by byte, with the converter deciding what
// is a full-width letter or digit: slow and plain, to check the real count against.

#include "text/Text.h"

#include <string>

namespace qelvane::testing {

// The 62 full-width letters and digits.
inline const std::u16string& fullWidthSet() {
    static const std::u16string set = [] {
        std::u16string s;
        for (char16_t c = 0xFF41; c <= 0xFF5A; ++c) {
            s += c;
        }
        for (char16_t c = 0xFF10; c <= 0xFF19; ++c) {
            s += c;
        }
        for (char16_t c = 0xFF21; c <= 0xFF3A; ++c) {
            s += c;
        }
        return s;
    }();
    return set;
}

// The count as its two passes define it, byte by byte, with the converter deciding what is a
// full-width letter or digit. Positions are 1-based; the byte after the last one is 0.
inline int referenceCount(const Text& text) {
    const std::size_t n = text.size();
    auto byteAt = [&](std::size_t i) -> unsigned { return i <= n ? text.byte(i - 1) : 0u; };
    int count = 0;
    for (std::size_t i = 1; i < n;) {
        const unsigned b = byteAt(i);
        if (b >= 0xA1) {
            if (b * 256 + byteAt(i + 1) > 0xB0A0) {
                ++count;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    static const std::string halfWidth = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::u16string& fullWidth = fullWidthSet();
    for (std::size_t j = 1; j <= n;) {
        std::string pair{static_cast<char>(byteAt(j)), static_cast<char>(byteAt(j + 1))};
        const std::u16string converted = toUtf16(Text(pair));
        if (!converted.empty() && fullWidth.find(converted) != std::u16string::npos) {
            ++count;
            j += 2;
        } else {
            if (byteAt(j) != 0 && halfWidth.find(static_cast<char>(byteAt(j))) != std::string::npos) {
                ++count;
            }
            ++j;
        }
    }
    return count;
}

}  // namespace qelvane::testing
