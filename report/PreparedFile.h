#pragma once
// The file in which the preview keeps a prepared report: the magic "QVREPORT", a version, the title and
// the printed pages with their text objects. Little-endian, every value checked on reading.

#include "report/Prepare.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace qelvane::report {

constexpr int kPreparedFileVersion = 1;
// The most pages a report file may hold. The program prints one page per form; the preview shows all
// pages in one scrolled view, and this many A4 pages still fit in it at the largest zoom.
constexpr std::size_t kMaxPreparedPages = 5000;

enum class ReadError {
    NotAReport,    // no magic at the start
    NewerVersion,  // written by a later version of the program
    Truncated,     // the data ends early
    Corrupt,       // a value out of range or bytes after the end
    TooManyPages,  // more than kMaxPreparedPages
};

std::string writePreparedReport(const PreparedReport& report);
std::variant<PreparedReport, ReadError> readPreparedReport(std::string_view bytes);

}  // namespace qelvane::report
