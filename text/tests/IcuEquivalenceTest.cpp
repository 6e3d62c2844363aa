// The program decodes UTF-8 and compares letters without ICU at run time (the browser build has no
// ICU); these tests prove its answers equal ICU's wherever it stands in for it.

#include "text/Text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qelvane {
namespace {

// ICU's strict conversion, which fails on ill-formed input instead of replacing it. UTF-16 never
// needs more units than UTF-8 has bytes, and the one extra unit leaves room for the terminating
// zero.
std::optional<std::u16string> icuFromUtf8(std::string_view utf8) {
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Compares the same UTF-16 that equalsIgnoringCase folds, so a difference can only come from the
// folding. An ICU error counts as not equal.
bool icuEqualsIgnoringCase(const Text& a, const Text& b) {
    const std::u16string ua = toUtf16(a);
    const std::u16string ub = toUtf16(b);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = u_strCaseCompare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                           static_cast<int32_t>(ub.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}

// Every sequence of one, two and three bytes, and four-byte sequences over every lead and second byte.
TEST(IcuEquivalence, Utf8DecodingOfEveryShortSequence) {
    std::string bytes;
    // Captures bytes by reference: each case below assigns the sequence first and then calls this
    // without arguments. The values are compared as optionals, so both must refuse or both must
    // give the same units.
    auto same = [&bytes] {
        const auto ours = decodeUtf8(bytes);
        const auto icu = icuFromUtf8(bytes);
        if (ours != icu) {
            std::string hex;
            for (unsigned char c : bytes) {
                hex += std::to_string(c) + " ";
            }
            ADD_FAILURE() << "bytes " << hex << (icu ? "ICU decodes them" : "ICU refuses them");
            return false;
        }
        return true;
    };
    for (int a = 0; a < 256; ++a) {
        bytes.assign(1, static_cast<char>(a));
        ASSERT_TRUE(same());
        for (int b = 0; b < 256; ++b) {
            bytes.assign({static_cast<char>(a), static_cast<char>(b)});
            ASSERT_TRUE(same());
            if (a < 0xC0) {
                continue;  // no lead byte: the third byte cannot change the answer's kind
            }
            for (int c = 0; c < 256; ++c) {
                bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                ASSERT_TRUE(same());
            }
            if (a >= 0xF0) {
                // All four-byte sequences with these leads would be about 268 million; eight
                // values each for the third and fourth byte make 262,144. They include both sides
                // of the continuation range, 0x7F and 0x80, 0xBF and 0xC0. 0x8F and 0x90 are the
                // limits that bind the second byte after 0xF4 and 0xF0 but must not bind the
                // third.
                for (const int c : {0x00, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xFF}) {
                    for (const int d : {0x00, 0x41, 0x80, 0xA5, 0xBF, 0xC0, 0xF4, 0xFF}) {
                        bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                      static_cast<char>(d)});
                        ASSERT_TRUE(same());
                    }
                }
            }
        }
    }
}

TEST(IcuEquivalence, Utf8DecodingOfRandomMixedText) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    // Whole characters are mixed with ill-formed pieces, and joining them can change what they
    // mean: the cut-off E4 B8 followed by the lone 80 is U+4E00. The zero byte needs the length
    // constructor, as a plain literal would end before it.
    const std::vector<std::string> pieces = {"a",
                                             "\x7F",
                                             "\xC3\xA9",
                                             "\xE4\xB8\xAD",
                                             "\xF0\x9F\x98\x80",
                                             "\xED\xA0\x80",
                                             "\xC0\xAF",
                                             "\xE0\x80\xAF",
                                             "\xF4\x90\x80\x80",
                                             "\x80",
                                             "\xE4\xB8",
                                             "\xEF\xBF\xBF",
                                             std::string(1, '\0')};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        // Zero pieces are allowed, so the empty string is tested too.
        const int n = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < n; ++i) {
            bytes += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        }
        ASSERT_EQ(decodeUtf8(bytes), icuFromUtf8(bytes)) << round;
    }
}

// Each unit folded alone, then texts whose letters change case at random, and random pairs.
TEST(IcuEquivalence, CaseFoldingOfEveryUnit) {
    for (int u = 0; u < 0x10000; ++u) {
        const std::u16string unit(1, static_cast<char16_t>(u));
        // A unit folds to three units at most, which leaves one for the terminating zero.
        std::u16string icu(4, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(icu.data(), 4, unit.data(), 1, U_FOLD_CASE_DEFAULT, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        icu.resize(static_cast<std::size_t>(n));
        ASSERT_EQ(foldCase(unit), icu) << "U+" << std::hex << u;
    }
}

TEST(IcuEquivalence, ComparisonIgnoringCaseOfCodePageTexts) {
    // Every character of the code page that has another case, with that other case.
    std::vector<std::pair<Text, Text>> cased;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        // The range also covers second bytes that form no character; those are sorted out by the
        // size test below.
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const Text pair(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            const std::u16string unit = toUtf16(pair);
            // A pair that does not decode comes back as two units, the raw lead byte and whatever
            // its second byte gives.
            if (unit.size() != 1) {
                continue;
            }
            // The letter may be of either case, so both mappings are tried. The one that returns
            // the letter itself is dropped below, as is a counterpart the code page cannot hold.
            for (const UChar32 other : {u_toupper(unit[0]), u_tolower(unit[0])}) {
                const std::optional<Text> back = fromUtf16(std::u16string(1, static_cast<char16_t>(other)));
                if (other != unit[0] && back) {
                    cased.emplace_back(pair, *back);
                }
            }
        }
    }
    // ASCII letters are single bytes, which the loop over pairs does not reach. Adding 32 turns
    // 0x41 into 0x61.
    for (char c = 'A'; c <= 'Z'; ++c) {
        cased.emplace_back(Text(std::string(1, c)), Text(std::string(1, static_cast<char>(c + 32))));
    }
    // Keeps the comparisons below from passing merely because the list came out empty or nearly
    // so.
    ASSERT_GT(cased.size(), 100u);
    for (const auto& [a, b] : cased) {
        // Asks for agreement with ICU, not for equality: the pairs come from simple case mapping,
        // while the comparison uses full folding.
        ASSERT_EQ(equalsIgnoringCase(a, b), icuEqualsIgnoringCase(a, b)) << toUtf8(a) << " " << toUtf8(b);
    }
    std::mt19937 rng(11);
    // Gives an index from 0 to n - 1, so n must be at least 1; with 0 the subtraction would wrap
    // round.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 20000; ++round) {
        Text a;
        Text b;
        const std::size_t length = pick(6);
        for (std::size_t i = 0; i < length; ++i) {
            const auto& [x, y] = cased[pick(cased.size())];
            a += x;
            // Mostly the same letter in either case, now and then another one or a stray byte.
            const std::size_t choice = pick(8);
            // Of the eight choices, 0 takes a random letter, 1 the stray byte, 3, 5 and 7 the same
            // letter as in a, and 2, 4 and 6 its other case. The stray 0x81 is a lead byte, so it
            // may pair up with the first byte of the next letter and shift how the rest decodes.
            b += choice == 0   ? cased[pick(cased.size())].first
                 : choice == 1 ? Text("\x81")
                               : (choice % 2 ? x : y);
        }
        ASSERT_EQ(equalsIgnoringCase(a, b), icuEqualsIgnoringCase(a, b)) << toUtf8(a) << " " << toUtf8(b);
    }
}

}  // namespace
}  // namespace qelvane
