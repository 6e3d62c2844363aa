#pragma once
// The file in which the preview keeps a prepared report: the magic "QVREPORT", a version, the title and
// the printed pages with their text objects. Little-endian, every value checked on reading.

#include "files/Result.h"
#include "report/Prepare.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelvane::report {

constexpr int kPreparedFileVersion = 1;
// The most pages a report file may hold. The program prints one page per form; the preview shows all
// pages in one scrolled view, and this many A4 pages still fit in it at the largest zoom.
constexpr std::size_t kMaxPreparedPages = 5000;
// The largest report file read; no prepared report comes near it.
constexpr std::uint64_t kLargestPreparedFile = std::uint64_t{16} << 20;

std::string writePreparedReport(const PreparedReport& report);
// The report the bytes hold, or why they hold none: not a report, a later version, the data ends early,
// a value is out of range, or more than kMaxPreparedPages pages.
Result<PreparedReport> readPreparedReport(std::string_view bytes);

}  // namespace qelvane::report
