/*
 * Holds the page model's conversions to report units, its splitting of text into lines, and its
 * look-up of objects by name.
 */
#include "report/Report.h"

#include <cmath>

namespace qelvane::report {

int unitsFromTenthsOfMm(int tenths) {
    // An inch is 254 tenths of a millimetre: the 2100 of A4 give 757.53, so 758.
    return static_cast<int>(std::lround(tenths * kUnitsPerInch / 254.0));
}

std::vector<std::string_view> paragraphsOf(std::string_view text) {
    std::vector<std::string_view> paragraphs;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            paragraphs.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Added even when empty: an empty text gives one empty paragraph, and a closing break adds
    // one.
    paragraphs.push_back(text.substr(start));
    return paragraphs;
}

int lineHeightOf(const Font& font) {
    return static_cast<int>(std::lround(font.points * 96.0 / 72.0));
}

void TextObject::setText(const Text& text) {
    lines.clear();
    for (std::string_view paragraph : paragraphsOf(text.bytes())) {
        lines.emplace_back(paragraph);
    }
}

TextObject newTextObject() {
    TextObject object;
    object.font.family = Text("Arial");
    object.font.points = 10;
    return object;
}

const Text& nameOf(const PageObject& object) {
    // Without the stated return type the lambda would return a copy, and the reference would
    // dangle.
    return std::visit([](const auto& o) -> const Text& { return o.name; }, object);
}

PageObject* Report::findObject(const Text& name) {
    for (Page& page : pages) {
        for (PageObject& object : page.objects) {
            if (equalsIgnoringCase(nameOf(object), name)) {
                // Points into the page's vector; adding or removing objects can invalidate it.
                return &object;
            }
        }
    }
    return nullptr;
}

}  // namespace qelvane::report
