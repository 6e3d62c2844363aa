// Any bytes as the memo's text: the fast character count equals the count its two passes define, and
// so does the count of the bytes as a paragraph that a line break follows.

#include "form/Routines.h"
#include "testing/ReferenceCount.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qelvane::Text text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (qelvane::GetChineseCount(text) != qelvane::testing::referenceCount(text)) {
        std::abort();
    }
    if (qelvane::countBeforeLineBreak(text.bytes()) !=
        qelvane::testing::referenceCount(text + qelvane::Text("\r\n"))) {
        std::abort();
    }
    return 0;
}
