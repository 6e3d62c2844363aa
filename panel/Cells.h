#pragma once
// Texts written into files that other programs read: CSV fields (RFC 4180), JSON strings, and the
// guard against cells that a spreadsheet program would take for a formula.

#include <string>
#include <string_view>
#include <vector>

namespace qelvane::panel {

// True for a text that a spreadsheet program would run as a formula: it begins with "=", "+", "-",
// "@", a tab or a carriage return.
bool looksLikeFormula(std::string_view cell);
// The text as a spreadsheet shows it but never runs it: an apostrophe before a formula-like text.
std::string defusedCell(std::string_view cell);

// One CSV line of defused cells: a field holding a comma, a quote, CR or LF is quoted and its quotes
// doubled; the line ends in CR LF.
std::string csvLine(const std::vector<std::string>& cells);
// The byte-order mark that spreadsheet programs need to read a CSV file as UTF-8.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A JSON string literal, quotes included, of UTF-8 text: control characters, quotes and backslashes
// escaped; a byte sequence that is no UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view utf8);

}  // namespace qelvane::panel
