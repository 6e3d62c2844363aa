/*
 * Reads a ToUnicode CMap, which maps the character codes of a PDF font to UTF-16 text, and writes
 * such a map out again. The parser cuts the input into tokens and walks them with the current
 * section in mind, taking pairs in a bfchar section and triples in a bfrange section and passing
 * over the rest. An entry that cannot be read is left out without ending the parse. The writer
 * puts out single codes only, so a range that was read comes back as separate entries.
 */
#include "report/qt/ToUnicode.h"

#include <algorithm>
#include <vector>

namespace qelvane::report {

namespace {

struct Token {
    enum Kind { Hex, Open, Close, Word } kind;
    // A view into the parsed input, which must outlive the tokens.
    QByteArrayView text;  // the digits of a hexadecimal string, else the token itself
};

// Tokens of a CMap: "<hex>", "[", "]" and the words between them.
std::vector<Token> tokens(QByteArrayView text) {
    static constexpr QByteArrayView kSpace(" \n\r\t\f");
    std::vector<Token> out;
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (kSpace.contains(c)) {
            ++at;
        } else if (c == '<') {
            const qsizetype end = text.indexOf('>', at);
            // A string that is never closed ends the scan; the tokens before it are kept.
            if (end < 0) {
                break;
            }
            out.push_back({Token::Hex, text.sliced(at + 1, end - at - 1)});
            at = end + 1;
        } else if (c == '[' || c == ']') {
            out.push_back({c == '[' ? Token::Open : Token::Close, text.sliced(at, 1)});
            ++at;
        } else {
            // Takes at least one character, since c is neither a space nor a bracket that starts a
            // token, so the scan always moves on. A stray “>” becomes part of a word.
            qsizetype end = at;
            while (end < text.size() && !kSpace.contains(text[end]) &&
                   !QByteArrayView("<[]").contains(text[end])) {
                ++end;
            }
            out.push_back({Token::Word, text.sliced(at, end - at)});
            at = end;
        }
    }
    return out;
}

// The value of one hexadecimal digit in either case of letters, or -1.
int digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The value of one to four hexadecimal digits; ~0u for anything else.
unsigned code(QByteArrayView digits) {
    unsigned value = 0;
    for (char c : digits) {
        const int d = digit(c);
        // Above 0xFFF there is no room for another digit: “12345” fails at the 5, when the value
        // is 0x1234.
        if (d < 0 || value > 0xFFF) {
            return ~0u;
        }
        value = value * 16 + static_cast<unsigned>(d);
    }
    return digits.isEmpty() ? ~0u : value;
}

// UTF-16 text of hexadecimal digits, four to a unit.
std::u16string text(QByteArrayView digits) {
    std::u16string out;
    // One to three digits left at the end are ignored, while a bad digit in a full group empties
    // the whole text.
    for (qsizetype at = 0; at + 4 <= digits.size(); at += 4) {
        const unsigned unit = code(digits.sliced(at, 4));
        if (unit == ~0u) {
            return {};
        }
        out.push_back(static_cast<char16_t>(unit));
    }
    return out;
}

// Four digits with leading zeros, highest first: 0x2A gives “002A”. Higher bits would be lost, but
// codes and UTF-16 units fit in 16.
void appendHex(QByteArray& out, unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.append(kDigits[(value >> shift) & 0xF]);
    }
}

}  // namespace

ToUnicodeMap parseToUnicode(QByteArrayView cmap) {
    const std::vector<Token> t = tokens(cmap);
    ToUnicodeMap map;
    enum class Section { None, Char, Range } section = Section::None;
    // Includes the bounds check, so the lookups ahead may run past the last token.
    const auto hex = [&t](std::size_t i) { return i < t.size() && t[i].kind == Token::Hex; };
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i].kind == Token::Word) {
            // Any other word, “endbfchar” for one, ends the section, so strings outside the two
            // kinds are never taken as entries.
            section = t[i].text == "beginbfchar"    ? Section::Char
                      : t[i].text == "beginbfrange" ? Section::Range
                                                    : Section::None;
            ++i;
        } else if (section == Section::Char && hex(i) && hex(i + 1)) {
            const unsigned from = code(t[i].text);
            if (from != ~0u) {
                map[from] = text(t[i + 1].text);
            }
            i += 2;
        } else if (section == Section::Range && hex(i) && hex(i + 1) && i + 2 < t.size()) {
            const unsigned lo = code(t[i].text);
            const unsigned hi = code(t[i + 1].text);
            i += 2;
            if (hex(i)) {
                // A counting range: the last unit of the first target counts up with the code.
                const std::u16string first = text(t[i].text);
                // Codes 0x10 to 0x12 with target 0041 give A, B and C. An unreadable end is ~0u,
                // which c could never exceed, so it has to be ruled out or the loop would not end.
                for (unsigned c = lo; !first.empty() && lo <= hi && hi != ~0u && c <= hi; ++c) {
                    std::u16string target = first;
                    target.back() = static_cast<char16_t>(target.back() + (c - lo));
                    map[c] = target;
                }
                ++i;
            } else if (t[i].kind == Token::Open) {
                // A list gives each code its own target, starting after the bracket. Targets
                // beyond the end of the range are stepped over without being stored.
                for (unsigned c = lo, at = 1; hex(i + at); ++c, ++at) {
                    if (lo <= hi && hi != ~0u && c <= hi) {
                        map[c] = text(t[i + at].text);
                    }
                }
                // Also skips what stopped the loop above if it was not the closing bracket, so the
                // rest of the list is not read as new ranges.
                while (i < t.size() && t[i].kind != Token::Close) {
                    ++i;
                }
            }
        } else {
            ++i;
        }
    }
    // Unreadable targets were stored as empty texts; this is where they go.
    std::erase_if(map, [](const auto& entry) { return entry.second.empty(); });
    return map;
}

QByteArray writeToUnicode(const ToUnicodeMap& map) {
    QByteArray out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A section holds at most 100 entries.
    auto it = map.begin();
    // 250 entries make sections of 100, 100 and 50. The inner loop moves the iterator on; an empty
    // map gives a CMap without sections.
    while (it != map.end()) {
        const auto count = std::min<std::ptrdiff_t>(100, std::distance(it, map.end()));
        out += QByteArray::number(static_cast<qlonglong>(count)) + " beginbfchar\n";
        for (std::ptrdiff_t i = 0; i < count; ++i, ++it) {
            out += '<';
            appendHex(out, it->first);
            out += "> <";
            for (char16_t unit : it->second) {
                appendHex(out, unit);
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

}  // namespace qelvane::report
