// Any bytes as an expert data file. The program's reader must leave the form exactly as a second,
// separately written reading of the file rules says (every control's value, the lock state, the
// caption and the lock routine's work), and succeed or fail as it does; whatever it read is written
// and read again to exactly the same bytes.

#include "datafile/DataFile.h"
#include "form/Form.h"
#include "fuzz/datafile/ReferenceReader.h"
#include "text/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace qelvane;

// abort makes the fuzzer treat the input as a crash and keep it; the message on stderr tells which
// rule was broken.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "data file reading differs from the rules: %s\n", what.c_str());
    std::abort();
}

std::string shown(const Text& text) {
    std::string out = "\"";
    // The byte must be unsigned: as a negative char, 0xB0 would print as FFFFFFB0. Printable ASCII
    // stays as it is, and a CR shows as \x0D.
    for (unsigned char c : text.bytes()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        out += hex;
    }
    return out + "\"";
}

// With window false, only texts and items are compared. Colour, enabled and visible follow from
// the lock state, which is open when the flag's reading is.
void compareControls(const Form& read, const fuzz::Expected& expected, bool window) {
    for (int index = 1; index < read.count(); ++index) {
        const Control& got = read.control(index);
        const Control& want = expected.form.control(index);
        const std::string name = got.name + " (" + std::to_string(index) + ")";
        // When the file ends at the memo, both an emptied memo and the old text are accepted.
        const bool memoCleared = index == expected.memoOpen && got.text.empty();
        if (got.text != want.text && !memoCleared) {
            fail(name + " holds " + shown(got.text) + ", the file says " + shown(want.text));
        }
        if (got.items != want.items || got.itemIndex != want.itemIndex) {
            fail(name + " has item " + std::to_string(got.itemIndex) + " of " +
                 std::to_string(got.items.size()) + ", the file says " + std::to_string(want.itemIndex) +
                 " of " + std::to_string(want.items.size()));
        }
        if (window &&
            (got.colour != want.colour || got.enabled != want.enabled || got.visible != want.visible)) {
            fail(name + ": the lock routine's colour or enabled state differs");
        }
    }
}

// Must be called only when the flag's reading is settled, because all that is compared here
// depends on whether the load got past the flag.
void compareWindow(const Form& read, const Form& want) {
    if (read.formLocked != want.formLocked) {
        fail(std::string("formLocked is ") + (read.formLocked ? "true" : "false"));
    }
    if (read.caption() != want.caption() || read.currentFileName != want.currentFileName) {
        fail("caption " + shown(read.caption()) + " or currentFileName differs from " +
             shown(want.caption()));
    }
    if (read.counterText() != want.counterText() || read.checkButtonCaption() != want.checkButtonCaption() ||
        read.printPreviewEnabled() != want.printPreviewEnabled()) {
        fail("the counter, btnCheck's caption or print preview differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = "/fuzz/input.si";
    Form form;
    // Has to come before loadFromBytes: it works on a copy of the form, and that copy must show
    // the state before the load.
    const fuzz::Expected expected = fuzz::referenceLoad(form, bytes, path);
    const bool loaded = loadFromBytes(form, bytes, path);
    // For an unsettled flag either result is accepted, but the field values are still compared
    // below.
    if (expected.windowCertain && loaded != expected.succeeds) {
        fail(loaded ? "the reading succeeded, the rules say it fails"
                    : "the reading failed, the rules say it succeeds");
    }
    compareControls(form, expected, expected.windowCertain);
    if (expected.windowCertain) {
        compareWindow(form, expected.form);
    }
    // A failed load leaves a partly filled form, so there is nothing to write back.
    if (!loaded) {
        return 0;
    }
    // The comparison starts from the written text and not from the input, because different inputs
    // can mean the same: a line may end in a lone LF, and the flag may be a number. From the first
    // writing on, the bytes must no longer change.
    const std::string written = outputText(form);
    Form again;
    if (!loadFromBytes(again, written, "/fuzz/again.si") || outputText(again) != written ||
        again.formLocked != form.formLocked) {
        fail("what was read does not write and read back to the same bytes");
    }
    return 0;
}
