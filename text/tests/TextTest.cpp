/*
 * Checks how text held as code page bytes is trimmed, case-folded and converted to and from UTF-16
 * and UTF-8. The tests run tables of cases through free functions, with bytes() building the
 * inputs that plain literals would make awkward. Behind the conversion tests stands one rule:
 * bytes that do not decode still come back from UTF-16 unchanged, while characters the code page
 * lacks are refused.
 */
#include "text/Text.h"

#include <gtest/gtest.h>

#include <random>

using qelvane::Text;

namespace {

// Takes ints because values above 0x7F in a braced list of char would be narrowing where char is
// signed. The string carries its length, so a 0x00 in the list is kept as a byte and does not end
// the text.
Text bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return Text(s);
}

TEST(Trim, RemovesControlBytesAndSpacesOnlyAtTheEnds) {
    struct Case {
        Text in;
        Text out;
    };
    // The pair A1 A1 is the ideographic space, which stays; it also catches a comparison on signed
    // char, where A1 would be negative and so below 0x20. The case 20 21 20 fixes the boundary:
    // 0x20 goes, 0x21 stays.
    const Case cases[] = {
        {Text(""), Text("")},
        {Text(" \t\r\n"), Text("")},
        {Text("\r\n a b \x01"), Text("a b")},
        {bytes({0xA1, 0xA1, 'x', 0xA1, 0xA1}), bytes({0xA1, 0xA1, 'x', 0xA1, 0xA1})},
        {bytes({0x20, 0x21, 0x20}), Text("!")},
        {bytes({0x00, 'a', 0x00}), Text("a")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qelvane::trim(c.in), c.out) << c.in.bytes();
    }
}

TEST(LeadByte, CoversExactly81ToFE) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(qelvane::isLeadByte(static_cast<unsigned char>(b)), b >= 0x81 && b <= 0xFE) << b;
    }
}

TEST(Conversion, KnownCharactersMapBothWays) {
    struct Case {
        std::u16string utf16;
        Text gbk;
    };
    const Case cases[] = {
        {u"啊", bytes({0xB0, 0xA1})}, {u"年至", bytes({0xC4, 0xEA, 0xD6, 0xC1})},
        {u"１", bytes({0xA3, 0xB1})}, {u"\u3000", bytes({0xA1, 0xA1})},
        {u"€", bytes({0x80})},        {u"a\r\nb", Text("a\r\nb")},
        {u"丂", bytes({0x81, 0x40})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qelvane::toUtf16(c.gbk), c.utf16);
        EXPECT_EQ(qelvane::fromUtf16(c.utf16), c.gbk);
    }
    EXPECT_EQ(qelvane::gbk("专家信息文件"), *qelvane::fromUtf16(u"专家信息文件"));
}

TEST(Conversion, RefusesCharactersOutsideTheCodePage) {
    struct Case {
        std::u16string utf16;
        char32_t offending;
    };
    // The refused character is reported as a whole code point: U+1F600 arrives as two surrogates,
    // yet the pair is joined before it is named.
    const Case cases[] = {
        {u"ok\U0001F600", U'\U0001F600'},
        {u"\U00020000", U'\U00020000'},
        {u"a\u00A0b", U'\u00A0'},
        {u"\u0E01", U'\u0E01'},
    };
    for (const Case& c : cases) {
        char32_t offending = 0;
        EXPECT_FALSE(qelvane::fromUtf16(c.utf16, &offending).has_value());
        EXPECT_EQ(offending, c.offending);
    }
    EXPECT_THROW(qelvane::gbk("\xF0\x9F\x98\x80"), std::logic_error);
}

TEST(Conversion, UndecodableBytesSurviveARoundTrip) {
    const Text cases[] = {
        bytes({0x81}),                  // lead byte at the end
        bytes({'a', 0x81, 0x30, 'b'}),  // lead byte followed by a digit
        bytes({0xB0, 0x7F}),            // 7F is never a second byte
        bytes({0xB0, 0xFF, 0xFF}),
        bytes({0xFE, 0xFE, 0x00, 0xA1}),
    };
    for (const Text& t : cases) {
        std::optional<Text> back = qelvane::fromUtf16(qelvane::toUtf16(t));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, t);
    }
    EXPECT_EQ(qelvane::toUtf16(bytes({0x81})), std::u16string(1, u'\xDC81'));
}

TEST(Conversion, RandomBytesRoundTripExactly) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    // Lengths run from 0 to 39, which includes the empty text.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string s(static_cast<std::size_t>(byte(random) % 40), '\0');
        for (char& c : s) {
            c = static_cast<char>(byte(random));
        }
        const Text t(s);
        EXPECT_EQ(qelvane::fromUtf16(qelvane::toUtf16(t)), t);
    }
}

TEST(Conversion, Utf8ForFileNames) {
    EXPECT_EQ(qelvane::toUtf8(qelvane::gbk("专家 09时")), "专家 09时");
    // UTF-8 has no place for the lone surrogate, so the byte becomes U+FFFD; this direction loses
    // it, unlike UTF-16.
    EXPECT_EQ(qelvane::toUtf8(bytes({'a', 0x81})), "a\xEF\xBF\xBD");
}

TEST(Conversion, LossyUtf8ShowsWhatCannotBeHeldAsQuestionMarks) {
    EXPECT_EQ(qelvane::fromUtf8Lossy("/数据/专家.si"), qelvane::gbk("/数据/专家.si"));
    EXPECT_EQ(qelvane::fromUtf8Lossy("a\U0001F600b"), Text("a?b"));  // no form in the code page
    // FF gives one mark and the broken sequence E4 B8 one more, and the slash after it survives.
    // The expected literal is split because two question marks and a slash in a row form a
    // trigraph.
    EXPECT_EQ(qelvane::fromUtf8Lossy(std::string("a\xFF\xE4\xB8/", 5)), Text("a?"
                                                                             "?/"));  // no UTF-8
}

TEST(EqualsIgnoringCase, FoldsLettersOnly) {
    EXPECT_TRUE(qelvane::equalsIgnoringCase(Text("True"), Text("tRUE")));
    EXPECT_TRUE(qelvane::equalsIgnoringCase(qelvane::gbk("Ａ北京"), qelvane::gbk("ａ北京")));
    EXPECT_FALSE(qelvane::equalsIgnoringCase(qelvane::gbk("北京"), qelvane::gbk("南京")));
    EXPECT_FALSE(qelvane::equalsIgnoringCase(Text("ab"), Text("abc")));
}

}  // namespace
