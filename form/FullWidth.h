#pragma once
// The full-width letters and digits as code page 936 holds them, tested on the bytes themselves.

namespace qelvane {

// True when the two bytes are one full-width letter or digit: U+FF10 to U+FF19, U+FF21 to U+FF3A and
// U+FF41 to U+FF5A, which are A3B0 to A3B9, A3C1 to A3DA and A3E1 to A3FA.
constexpr bool isFullWidthLetterOrDigit(unsigned char lead, unsigned char trail) {
    return lead == 0xA3 && ((trail >= 0xB0 && trail <= 0xB9) || (trail >= 0xC1 && trail <= 0xDA) ||
                            (trail >= 0xE1 && trail <= 0xFA));
}

}  // namespace qelvane
