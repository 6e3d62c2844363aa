#include "report/Layout.h"

#include <algorithm>
#include <limits>

namespace qelvane::report {

namespace {

constexpr bool isTrailByte(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Bytes of the character at `i`: two for a lead byte followed by a trail byte, else one, so that a
// broken pair is measured and broken byte by byte, as it is shown.
std::size_t characterLength(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (isLeadByte(b) && i + 1 < text.size() && isTrailByte(static_cast<unsigned char>(text[i + 1]))) {
        return 2;
    }
    return 1;
}

// Whether the text shows anything when printed: a byte above the blanks and control characters.
bool hasInk(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20; });
}

struct Line {
    std::string_view text;
    double width;
};

// Collects wrapped lines until the limit is reached, and notes whether text with ink was left over.
class Wrapper {
  public:
    Wrapper(const CharacterWidth& width, double available, bool wrap, std::size_t limit)
        : width_(width), available_(available), wrap_(wrap), limit_(limit) {}

    bool full() const { return lines.size() >= limit_; }

    void add(std::string_view paragraph) {
        std::size_t pos = 0;
        do {
            if (full()) {
                leftOver = leftOver || hasInk(paragraph.substr(pos));
                return;
            }
            pos = nextLine(paragraph, pos);
        } while (pos < paragraph.size());
    }

    std::vector<Line> lines;
    bool leftOver = false;  // text with ink that found no line within the limit

  private:
    // Appends the line that starts at `pos`; returns where the next one starts.
    std::size_t nextLine(std::string_view p, std::size_t pos) {
        double lineWidth = 0;
        std::size_t lastSpace = std::string_view::npos;
        double widthBeforeSpace = 0;
        std::size_t i = pos;
        while (i < p.size()) {
            const std::size_t length = characterLength(p, i);
            const double w = width_(p.substr(i, length));
            if (wrap_ && i > pos && lineWidth + w > available_) {
                if (p[i] == ' ') {
                    lines.push_back({p.substr(pos, i - pos), lineWidth});
                    return i + 1;
                }
                if (lastSpace != std::string_view::npos && lastSpace > pos) {
                    lines.push_back({p.substr(pos, lastSpace - pos), widthBeforeSpace});
                    return lastSpace + 1;
                }
                lines.push_back({p.substr(pos, i - pos), lineWidth});
                return i;
            }
            if (p[i] == ' ') {
                lastSpace = i;
                widthBeforeSpace = lineWidth;
            }
            lineWidth += w;
            i += length;
        }
        lines.push_back({p.substr(pos), lineWidth});
        return p.size();
    }

    const CharacterWidth& width_;
    double available_;
    bool wrap_;
    std::size_t limit_;
};

}  // namespace

double wrapWidth(const TextObject& object) {
    return object.bounds.width - 2.0 * object.gapX - object.frameWidth / 2.0;
}

BoxLayout layoutText(const TextObject& object, const CharacterWidth& width) {
    BoxLayout layout;
    layout.lineHeight = lineHeightOf(object.font);
    const int pitch = layout.lineHeight + object.lineSpacing;
    const Rect& box = object.bounds;
    const int vertical = object.alignment & align::verticalMask;

    // Top-aligned text needs no more lines than start above the bottom; centred and bottom-aligned
    // text needs the count of all its lines to place the first.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (vertical == align::top) {
        const int room = box.height - object.gapY;
        limit = room > 0 && pitch > 0 ? static_cast<std::size_t>((room + pitch - 1) / pitch) : 0;
    }

    const double available = wrapWidth(object);
    Wrapper wrapper(width, available, (object.flags & textFlag::wordWrap) != 0, limit);
    for (const Text& stored : object.lines) {
        for (std::string_view paragraph : paragraphsOf(stored.bytes())) {
            if (wrapper.leftOver) {
                break;
            }
            wrapper.add(paragraph);
        }
    }
    layout.cut = wrapper.leftOver;

    const int count = static_cast<int>(wrapper.lines.size());
    const int free = box.height - (count * pitch + 2 * object.gapY);
    int first = box.top + object.gapY;
    if (vertical == align::middle) {
        first += free / 2;  // halved toward zero
    } else if (vertical == align::bottom) {
        first += free;
    }

    const int bottom = box.top + box.height;
    for (int n = 0; n < count; ++n) {
        const Line& line = wrapper.lines[static_cast<std::size_t>(n)];
        const int top = first + n * pitch;
        if (top >= bottom) {
            layout.cut = layout.cut || std::any_of(wrapper.lines.begin() + n, wrapper.lines.end(),
                                                   [](const Line& l) { return hasInk(l.text); });
            break;
        }
        if (top + layout.lineHeight <= box.top) {
            layout.cut = layout.cut || hasInk(line.text);
            continue;
        }
        double x = box.left + object.gapX;
        switch (object.alignment & align::horizontalMask) {
            case align::right:
                x += available - line.width;
                break;
            case align::centre:
                x += (available - line.width) / 2.0;
                break;
            default:  // left, and justified text set flush left
                break;
        }
        const bool sliced = top < box.top || top + layout.lineHeight > bottom || x < box.left ||
                            x + line.width > box.left + box.width;
        layout.cut = layout.cut || (sliced && hasInk(line.text));
        layout.lines.push_back(LaidLine{Text(line.text), x, top, line.width});
    }
    return layout;
}

}  // namespace qelvane::report
