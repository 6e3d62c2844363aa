/*
 * Checks how the memo's characters are counted and how the count reaches the counter panel.
 * GetChineseCount is compared with hand-written results and with referenceCount, first on chosen
 * texts, then on each byte pair and on random mixtures. The last tests go through showCount and
 * the memo's key and mouse reactions, which write the number and its colour into the form.
 */
#include "form/Form.h"
#include "form/FullWidth.h"
#include "form/Routines.h"
#include "testing/Printing.h"
#include "testing/ReferenceCount.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace qelvane {
namespace {

using testing::fullWidthSet;
using testing::referenceCount;

// Builds texts from raw byte values, for sequences that are not whole characters, such as a lone
// 0xB0.
Text bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s += static_cast<char>(v);
    }
    return Text(s);
}

TEST(GetChineseCount, Definition) {
    struct Row {
        const char* what;
        Text text;
        int count;
    };
    // Ideographs, letters and digits count one each, punctuation, spaces and line breaks nothing:
    // 我是abc１２ gives 2 + 3 + 2 = 7. Full-width letters and digits are searched at each byte
    // position, not only at character starts: 埃啊 is B0 A3 B0 A1, so A3 B0 in the middle adds one
    // to the two ideographs. Both effects are part of the expected result and must be kept.
    const std::vector<Row> rows{
        {"empty", Text(), 0},
        {"啊, the first GB2312 ideograph", gbk("啊"), 1},
        {"、 ， and the ideographic space", gbk("、，　"), 0},
        {"two letters", Text("ab"), 2},
        {"X", Text("X"), 1},
        {"x", Text("x"), 1},
        {"a digit", Text("7"), 1},
        {"full-width one", gbk("１"), 1},
        {"full-width X", gbk("Ｘ"), 1},
        {"mixed", gbk("我是abc１２"), 7},
        {"line break", Text("\r\n"), 0},
        {"one-byte punctuation and space", Text(" ,.;!?-_()"), 0},
        {"埃啊: the pair across the characters is a full-width zero", gbk("埃啊"), 3},
        {"81A1 then 啊: pass 1 pairs A1 with B0", bytes({0x81, 0xA1, 0xB0, 0xA1}), 0},
        {"second byte an ASCII letter", bytes({0x81, 0x61}), 1},
        {"lone lead byte at the end is not counted by pass 1", bytes({0xB0}), 0},
        {"B0A0 is not above B0A0", bytes({0xB0, 0xA0}), 0},
        {"a full-width letter split by the end", bytes({'a', 0xA3}), 1},
        {"full-width lower z and upper A", gbk("ｚＡ"), 2},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GetChineseCount(row.text), row.count) << row.what;
        // The reference has to meet the same table, because the tests below take it as the
        // measure.
        EXPECT_EQ(referenceCount(row.text), row.count) << row.what << " (reference)";
    }
}

TEST(FullWidth, ByteTestAgreesWithTheConverterForEveryPair) {
    int found = 0;
    for (int pair = 0; pair < 0x10000; ++pair) {
        const auto lead = static_cast<unsigned char>(pair >> 8);
        const auto trail = static_cast<unsigned char>(pair & 0xFF);
        const std::u16string converted =
            toUtf16(Text(std::string{static_cast<char>(lead), static_cast<char>(trail)}));
        // The size is tested first: a pair that converts to two characters, such as two ASCII
        // letters, is no full-width character, and converted[0] is read only when there is exactly
        // one.
        const bool inSet = converted.size() == 1 && fullWidthSet().find(converted[0]) != std::u16string::npos;
        ASSERT_EQ(isFullWidthLetterOrDigit(lead, trail), inSet) << std::hex << pair;
        found += inSet ? 1 : 0;
    }
    // 10 digits, 26 capitals and 26 small letters.
    EXPECT_EQ(found, 62);
}

// The whole count agrees with the two passes for every pair, at every position of a block and across
// the block boundary.
TEST(GetChineseCount, EveryPairAgreesWithTheConverter) {
    for (int pair = 0; pair < 0x10000; ++pair) {
        // Puts 0 to 66 spaces before the pair, so its position moves with its value: pair 66
        // starts at offset 66 and pair 67 at 0 again. Spaces count nothing and leave the result to
        // the pair.
        std::string s(static_cast<std::size_t>(pair % 67), ' ');
        s += static_cast<char>(pair >> 8);
        s += static_cast<char>(pair & 0xFF);
        // Gives the second byte a neighbour, so the pair is not at the end of the text.
        s += "  ";
        const Text text(s);
        ASSERT_EQ(GetChineseCount(text), referenceCount(text)) << std::hex << pair;
    }
}

TEST(GetChineseCount, RandomTextsAgreeWithTheTwoPassDefinition) {
    // A constant seed, so a failing round comes back on the next run with the same library.
    std::mt19937 random(20261222);
    // Pieces that meet the rules' boundaries, mixed with arbitrary bytes.
    const std::vector<std::string> pieces{
        gbk("啊").bytes(),
        gbk("埃").bytes(),
        gbk("中文").bytes(),
        gbk("０").bytes(),
        gbk("Ｚ").bytes(),
        gbk("ａ").bytes(),
        gbk("，").bytes(),
        gbk("　").bytes(),
        "\r\n",
        "a",
        "Z",
        "5",
        " ",
        std::string{'\xA3'},
        std::string{'\xB0'},
        std::string{'\xA1'},
        std::string{'\x81', '\x61'},
        std::string{'\xB0', '\xA0'},
        std::string{'\xFF'},
        std::string{'\0'},
    };
    // The upper bound is inclusive and one past the last piece; that extra value stands for an
    // arbitrary byte.
    std::uniform_int_distribution<int> piece(0, static_cast<int>(pieces.size()));
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> shortLength(0, 150);
    for (int round = 0; round < 3000; ++round) {
        // Rounds 0, 100, up to 2900 use long texts of 3000 to 5900 bytes, the others 0 to 150. The
        // length is a minimum, as the last piece may run a few bytes over it.
        const int length = round % 100 == 0 ? 3000 + round : shortLength(random);
        std::string s;
        while (static_cast<int>(s.size()) < length) {
            const int p = piece(random);
            if (p == static_cast<int>(pieces.size())) {
                s += static_cast<char>(anyByte(random));
            } else {
                s += pieces[static_cast<std::size_t>(p)];
            }
        }
        const Text text(s);
        ASSERT_EQ(GetChineseCount(text), referenceCount(text))
            << "round " << round << ", " << s.size() << " bytes";
    }
}

// A memo whose count is exactly `count`: Chinese characters and letters, with line breaks.
Text memoOfCount(int count) {
    Text text;
    for (int i = 0; i < count; ++i) {
        // Either choice counts as one, so i equals the count so far.
        text += i % 3 == 0 ? Text("a") : gbk("字");
        // A break after each 40 counted characters adds bytes but no count: a memo of 300 has 7 of
        // them.
        if (i % 40 == 39) {
            text += Text("\r\n");
        }
    }
    return text;
}

TEST(ShowCount, WritesTheCountAndColoursIt) {
    struct Row {
        int count;
        Colour colour;
    };
    // The limit itself is still black: 300 stays black and 301 is the first red count.
    for (const Row& row : {Row{0, colour::black}, Row{150, colour::black}, Row{300, colour::black},
                           Row{301, colour::red}, Row{1000, colour::red}}) {
        Form form;
        form.setText(idx::Memo1, memoOfCount(row.count));
        // Makes sure the helper really built the wanted count before the counter is judged by it.
        ASSERT_EQ(GetChineseCount(form.text(idx::Memo1)), row.count);
        showCount(form);
        EXPECT_EQ(form.counterText(), decimal(row.count));
        EXPECT_EQ(form.counterColour(), row.colour) << row.count;
    }
}

TEST(ShowCount, CounterIsEmptyUntilTheFirstRefreshAndFollowsTheMemoOnlyThen) {
    Form form;
    EXPECT_TRUE(form.counterText().empty());
    // The starting colour is the system's text colour, not colour::black, which appears only with
    // a refresh.
    EXPECT_EQ(form.counterColour(), colour::systemWindowText);

    form.setText(idx::Memo1, memoOfCount(301));
    EXPECT_TRUE(form.counterText().empty());
    Memo1KeyUp(form);
    EXPECT_EQ(form.counterText(), Text("301"));
    EXPECT_EQ(form.counterColour(), colour::red);

    form.setText(idx::Memo1, Text());
    // Changing the memo from code leaves the old number standing; the counter is stale until a key
    // or mouse reaction runs.
    EXPECT_EQ(form.counterText(), Text("301"));
    Memo1MouseUp(form);
    EXPECT_EQ(form.counterText(), Text("0"));
    EXPECT_EQ(form.counterColour(), colour::black);
}

}  // namespace
}  // namespace qelvane
