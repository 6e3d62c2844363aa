/*
 * Turns texts into CSV lines and JSON string literals. A CSV cell passes the formula guard before
 * its need for quoting is decided, and its bytes are copied without an encoding check. The JSON
 * path walks byte by byte and has each sequence that starts at 0x80 or above measured, so
 * malformed input cannot reach its output. The functions share no state.
 */
#include "panel/Cells.h"

#include <cstdio>

namespace qelvane::panel {
namespace {

// Length of the UTF-8 sequence at the front of `s`, 0 when it is no valid sequence.
std::size_t utf8SequenceLength(std::string_view s) {
    // Reads the first byte unchecked, so `s` must not be empty.
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (b0 < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could start only overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0u) != 0x80u) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    // `min` rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and gives 0.
    return cp < min || cp > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

bool looksLikeFormula(std::string_view cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

std::string defusedCell(std::string_view cell) {
    // Negative numbers are caught too: "-5" becomes "'-5".
    return looksLikeFormula(cell) ? "'" + std::string(cell) : std::string(cell);
}

std::string csvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        // Defused before quoting, so the apostrophe lands inside the quotes: =A1,B2 becomes
        // "'=A1,B2".
        const std::string cell = defusedCell(cells[i]);
        if (cell.find_first_of(",\"\r\n") == std::string::npos) {
            line += cell;
            continue;
        }
        line += '"';
        for (const char c : cell) {
            line += c;
            if (c == '"') {
                line += '"';
            }
        }
        line += '"';
    }
    line += "\r\n";
    return line;
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Unsigned, as a negative char would pass the test for control characters below.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(utf8.substr(i));
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                // Skips one byte, not the presumed length, so a valid character right after a
                // broken sequence survives; a trailing E4 BD gives two replacement characters.
                ++i;
                continue;
            }
            out += utf8.substr(i, length);
            i += length;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace qelvane::panel
