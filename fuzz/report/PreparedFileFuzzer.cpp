// Any bytes as a saved report: the reader refuses them or reads a report that writes back to itself.

#include "report/PreparedFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvane::report;
    const auto read = readPreparedReport(std::string_view(reinterpret_cast<const char*>(data), size));
    if (read) {
        const auto again = readPreparedReport(writePreparedReport(read.value()));
        if (!again || !(again.value() == read.value())) {
            std::abort();
        }
    }
    return 0;
}
