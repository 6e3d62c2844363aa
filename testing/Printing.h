#pragma once
// Shows a Text in test failures as UTF-8 with its bytes in hex.

#include "text/Text.h"

#include <cstdio>
#include <ostream>

namespace qelvane {

inline void PrintTo(const Text& text, std::ostream* os) {
    *os << '"' << toUtf8(text) << "\" (";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", text.byte(i));
        *os << hex;
    }
    *os << ')';
}

}  // namespace qelvane
