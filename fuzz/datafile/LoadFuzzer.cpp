// Any bytes as an expert data file: the reading fills the form or fails, and whatever it read is
// written and read again to exactly the same bytes.

#include "datafile/DataFile.h"
#include "form/Form.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Form form;
    if (!loadFromBytes(form, bytes, "/fuzz/input.si")) {
        return 0;
    }
    const std::string written = outputText(form);
    Form again;
    if (!loadFromBytes(again, written, "/fuzz/again.si") || outputText(again) != written ||
        again.formLocked != form.formLocked) {
        std::abort();
    }
    return 0;
}
