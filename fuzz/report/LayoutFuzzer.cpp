// Any text in a box of any size and alignment: every laid-out line lies at least partly inside the box,
// is a piece of the text, and is no wider than the box unless it holds a single character.

#include "report/Layout.h"
#include "report/Report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace qelvane;
using namespace qelvane::report;

// Fixed metrics: 6 units a byte.
double fixedWidth(std::string_view character) {
    return 6.0 * static_cast<double>(character.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    TextObject box = newTextObject();
    box.bounds = Rect{10, 20, 1 + data[0] * 3, 1 + data[1] * 2};
    box.alignment = data[2] & (align::horizontalMask | align::verticalMask);
    box.setText(Text(text));

    const BoxLayout layout = layoutText(box, fixedWidth);
    const double available = std::max(wrapWidth(box), 0.0);
    for (const LaidLine& line : layout.lines) {
        const std::string& bytes = line.text.bytes();
        const bool inside =
            line.top < box.bounds.top + box.bounds.height && line.top + layout.lineHeight > box.bounds.top;
        const bool single = bytes.size() == 1 || (bytes.size() == 2 && isLeadByte(line.text.byte(0)));
        if (!inside || text.find(bytes) == std::string_view::npos ||
            (line.width > available + 1e-9 && !single)) {
            std::abort();
        }
    }
    return 0;
}
