#pragma once
// The file in which the preview keeps a prepared report: the magic "QVREPORT", a version, the title and
// the printed pages with their text objects. Little-endian, every value checked on reading.

#include "files/Result.h"
#include "report/Prepare.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qelvane::report {

constexpr int kPreparedFileVersion = 1;
// The largest report file read; no prepared report comes near it.
constexpr std::uint64_t kLargestPreparedFile = std::uint64_t{16} << 20;

std::string writePreparedReport(const PreparedReport& report);
// The report the bytes hold, or why they hold none: not a report, a later version, the data ends early,
// or a value is out of range.
Result<PreparedReport> readPreparedReport(std::string_view bytes);

}  // namespace qelvane::report
