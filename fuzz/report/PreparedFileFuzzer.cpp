// Any bytes as a saved report: the reader refuses them or reads a report that writes back to itself.

#include "report/PreparedFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvane::report;
    const auto read = readPreparedReport(std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto* report = std::get_if<PreparedReport>(&read)) {
        const auto again = readPreparedReport(writePreparedReport(*report));
        const auto* back = std::get_if<PreparedReport>(&again);
        if (back == nullptr || !(*back == *report)) {
            std::abort();
        }
    }
    return 0;
}
