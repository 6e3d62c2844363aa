/*
 * Checks how a box's text is broken into lines, where each line is placed and when the box counts
 * as cut. layoutText gets the width of a character from a function passed in, so the tests use
 * fixed widths and need no real font, and they can also count or record what is measured. With the
 * default gaps and spacing a line of 10 points is 13 units high and the next one starts 15 units
 * lower. The last tests give it broken byte pairs and very long texts.
 */
#include "report/Layout.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvane::report {
namespace {

// Fixed metrics: 6 units for a one-byte character, 12 for a two-byte one.
double fixedWidth(std::string_view character) {
    return character.size() == 1 ? 6.0 : 12.0;
}

// The gaps of 2 and 1 and the line spacing of 2 come from newTextObject, and the expected
// positions in this file rest on them. The whole text is added as one entry, so its line breaks
// are left for the layout to find.
TextObject fieldBox(int width, int height, int alignment, const char* utf8) {
    TextObject box = newTextObject();
    box.bounds = Rect{0, 0, width, height};
    box.frameSides = frame::all;
    box.frameWidth = 2.0;
    box.alignment = alignment;
    box.appendLine(gbk(utf8));
    return box;
}

// x is a double because centring can leave half a unit, as with -1.5 for a character wider than
// its box; tops are whole units.
struct Expected {
    const char* text;
    double x;
    int top;
};

struct LayoutCase {
    const char* name;
    int width;
    int height;
    int alignment;
    const char* text;
    std::vector<Expected> lines;
    bool cut = false;  // some text lies outside the box
};

// A box 65 wide leaves 65 - 2 * 2 - 1 = 60 units for a line: ten one-byte or five two-byte characters.
const LayoutCase kCases[] = {
    {"paragraphs at CR LF, LF and CR, an empty one kept",
     65,
     100,
     align::left | align::top,
     "ab\r\ncd\n\ref",
     {{"ab", 2, 1}, {"cd", 2, 16}, {"", 2, 31}, {"ef", 2, 46}}},
    {"Latin breaks after its last fitting space",
     65,
     60,
     align::left | align::top,
     "hello world again",
     {{"hello", 2, 1}, {"world", 2, 16}, {"again", 2, 31}}},
    {"a space that overflows is the break",
     65,
     60,
     align::left | align::top,
     "abcdefghij klm",
     {{"abcdefghij", 2, 1}, {"klm", 2, 16}}},
    {"a word longer than the line breaks before the overflowing character",
     65,
     60,
     align::left | align::top,
     "ab abcdefghijkl",
     {{"ab", 2, 1}, {"abcdefghij", 2, 16}, {"kl", 2, 31}}},
    {"Chinese breaks before the overflowing character, centred",
     65,
     40,
     align::centre | align::middle,
     "一二三四五六七",
     {{"一二三四五", 2, 5}, {"六七", 20, 20}}},
    {"a two-byte character is never split",
     65,
     40,
     align::left | align::top,
     "a一二三四五",
     {{"a一二三四", 2, 1}, {"五", 2, 16}}},
    {"one line centred: free space 24 - 17 = 7 halved to 3",
     65,
     24,
     align::centre | align::middle,
     "ab",
     {{"ab", 26, 4}}},
    {"overflowing block: free space 25 - 32 = -7 halved toward zero to -3",
     65,
     25,
     align::centre | align::middle,
     "一二三四五六",
     {{"一二三四五", 2, -2}, {"六", 26, 13}},
     true},
    {"lines below the bottom are cut off",
     65,
     40,
     align::left | align::top,
     "一二三四五六七八九十一二三四五六七八九十",
     {{"一二三四五", 2, 1}, {"六七八九十", 2, 16}, {"一二三四五", 2, 31}},
     true},
    {"lines wholly above the top are left out",
     65,
     24,
     align::left | align::middle,
     "一二三四五六七八九十一二三四五六七八九十一二三四五",
     {{"六七八九十", 2, -10}, {"一二三四五", 2, 5}, {"六七八九十", 2, 20}},
     true},
    {"two lines fit a box 40 high",
     65,
     40,
     align::left | align::top,
     "ab\r\ncd",
     {{"ab", 2, 1}, {"cd", 2, 16}}},
    {"a third line reaches over the bottom edge",
     65,
     40,
     align::left | align::top,
     "ab\r\ncd\r\nef",
     {{"ab", 2, 1}, {"cd", 2, 16}, {"ef", 2, 31}},
     true},
    {"blank lines past the bottom cut nothing",
     65,
     40,
     align::left | align::top,
     "ab\r\ncd\r\n \r\n\r\n\t",
     {{"ab", 2, 1}, {"cd", 2, 16}, {" ", 2, 31}}},
    {"text after blank lines past the bottom is cut",
     65,
     40,
     align::left | align::top,
     "ab\r\ncd\r\n\r\n\r\n\r\nef",
     {{"ab", 2, 1}, {"cd", 2, 16}, {"", 2, 31}},
     true},
    {"a character wider than the box sticks out at both sides",
     10,
     24,
     align::centre | align::middle,
     "一",
     {{"一", -1.5, 4}},
     true},
    {"right and bottom", 65, 40, align::right | align::bottom, "abc", {{"abc", 44, 24}}},
};

// In the table a block of n lines takes 15 * n + 2 units, so two lines take 32. The first top is
// the gap of 1 plus the free space, halved for a middle alignment: (24 - 17) / 2 gives 3, and the
// top is 4. Across, a centred "ab" starts at 2 + (60 - 12) / 2 = 26.
TEST(TextLayout, LaysOutLinesInsideTheBox) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const BoxLayout layout = layoutText(fieldBox(c.width, c.height, c.alignment, c.text), fixedWidth);
        EXPECT_EQ(layout.lineHeight, 13);
        // The count must match before the loop, which indexes both lists by the expected size.
        ASSERT_EQ(layout.lines.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(toUtf8(layout.lines[i].text), c.lines[i].text) << "line " << i;
            EXPECT_DOUBLE_EQ(layout.lines[i].x, c.lines[i].x) << "line " << i;
            EXPECT_EQ(layout.lines[i].top, c.lines[i].top) << "line " << i;
        }
        EXPECT_EQ(layout.cut, c.cut);
    }
}

// The achievements memo, 276 units high, holds 18 whole lines; the 19th is sliced by the bottom edge.
TEST(TextLayout, TheMemoHoldsEighteenLines) {
    // The 18th line starts at 1 + 17 * 15 = 256 and ends at 269, inside the 276 units. The 19th
    // starts at 271 and would end at 284, so it is cut.
    for (auto [lines, cut] : {std::pair{18, false}, {19, true}, {1000, true}}) {
        std::string text = "a";
        for (int i = 1; i < lines; ++i) {
            text += "\r\na";
        }
        EXPECT_EQ(layoutText(fieldBox(588, 276, align::left | align::top, text.c_str()), fixedWidth).cut, cut)
            << lines;
    }
}

TEST(TextLayout, LineHeightFollowsThePointSize) {
    Font font;
    // The four pairs agree with points * 4 / 3 rounded to the nearest unit: 22 gives 29.33 and so
    // 29, 11 gives 14.67 and so 15.
    for (auto [points, height] : {std::pair{10, 13}, {22, 29}, {9, 12}, {11, 15}}) {
        font.points = points;
        EXPECT_EQ(lineHeightOf(font), height) << points;
    }
}

TEST(TextLayout, BrokenPairsAreMeasuredByteByByte) {
    // A lead byte before a space, and one at the end, are single characters.
    TextObject box = fieldBox(65, 24, align::left | align::top, "");
    // The bytes are put in directly, since broken pairs cannot be written as UTF-8 text for gbk().
    // Only the B0 A1 in the middle is a whole pair.
    box.lines = {Text(std::string("\x81 \xB0\xA1\xB0", 5))};
    std::vector<std::string> measured;
    layoutText(box, [&](std::string_view c) {
        measured.emplace_back(c);
        return fixedWidth(c);
    });
    // The comparison also fixes the order and that each character is measured once.
    EXPECT_EQ(measured, (std::vector<std::string>{"\x81", " ", "\xB0\xA1", "\xB0"}));
}

TEST(TextLayout, HugeTextsLayOutWithinTheBox) {
    // The memo (top aligned) measures no more than the lines that fit; a field (centred) shows only
    // the lines that reach into its height.
    const std::string megabyte(1 << 20, 'x');
    TextObject memo = fieldBox(588, 276, align::left | align::top, "");
    memo.lines = {Text(megabyte)};
    long calls = 0;
    const BoxLayout memoLayout = layoutText(memo, [&](std::string_view c) {
        ++calls;
        return fixedWidth(c);
    });
    EXPECT_EQ(memoLayout.lines.size(), 19u);  // tops 1, 16, ..., 271
    // A line has 588 - 5 = 583 units, enough for 97 characters of 6. With one more measured to
    // find the overflow that is 98 a line, so 100 a line leaves little room, and measuring the
    // whole megabyte would fail at once.
    EXPECT_LT(calls, 19 * 100);

    std::string field;
    for (int i = 0; i < 50000; ++i) {
        field += "\xD6\xD0";  // 中
    }
    TextObject box = fieldBox(97, 24, align::centre | align::middle, "");
    box.lines = {Text(field)};
    const BoxLayout fieldLayout = layoutText(box, fixedWidth);
    EXPECT_GE(fieldLayout.lines.size(), 1u);
    EXPECT_LE(fieldLayout.lines.size(), 3u);  // 24 units hold parts of at most three 15-unit lines
    for (const LaidLine& line : fieldLayout.lines) {
        EXPECT_LT(line.top, 24);
        // A line is 13 units high, so this holds as long as some part of it is below the box's top
        // edge.
        EXPECT_GT(line.top + 13, 0);
    }

    std::string breaks;
    for (int i = 0; i < (1 << 19); ++i) {
        breaks += "\r\n";
    }
    // Half a million empty lines must stop at the same 19 as the long word, although no character
    // in them has a width to measure.
    memo.lines = {Text(breaks)};
    EXPECT_EQ(layoutText(memo, fixedWidth).lines.size(), 19u);
}

}  // namespace
}  // namespace qelvane::report
