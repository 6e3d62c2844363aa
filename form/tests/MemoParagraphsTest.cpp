/*
 * Checks the character count that the memo keeps while it is edited, and the trimming of blank
 * ends, against slower but simpler answers. Random lines built from awkward byte pieces go into
 * the memo, a plain vector of strings mirrors each edit, and referenceCount recounts the whole
 * text. The kept count, the paragraph count and the text must agree with that mirror after every
 * edit. Trimming is checked against a table of byte counts, and the trimmed memo is edited once
 * more.
 */
#include "form/Form.h"
#include "form/Routines.h"
#include "testing/ReferenceCount.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qelvane {
namespace {

using testing::referenceCount;

// Pieces that meet the count's boundaries: characters above and below B0A1, full-width digits, lone
// lead bytes, letters, and the bytes of a line break.
std::string randomLine(std::mt19937& random, int maxPieces) {
    static const std::vector<std::string> pieces{gbk("啊").bytes(),
                                                 gbk("埃").bytes(),
                                                 gbk("０").bytes(),
                                                 gbk("，").bytes(),
                                                 "a",
                                                 "Z",
                                                 "7",
                                                 " ",
                                                 std::string{'\xB0'},
                                                 std::string{'\xB1'},
                                                 std::string{'\xA1'},
                                                 std::string{'\xA3'},
                                                 std::string{'\x81', '\x61'},
                                                 "\r",
                                                 "\n"};
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    // The result may be empty, and may hold lone CRs or LFs, but never a CR directly followed by
    // an LF.
    std::string line;
    for (int n = count(random); n > 0; --n) {
        const std::string& next = pieces[piece(random)];
        // Lone CR and LF only: a CR LF would end the paragraph.
        if (!(next == "\n" && !line.empty() && line.back() == '\r')) {
            line += next;
        }
    }
    return line;
}

// The break is part of what is counted, which matters at the line's end: a lone lead byte there
// has the CR as its next byte. The fixed seed makes a failing round repeatable.
TEST(CountBeforeLineBreak, EqualsTheCountOfTheLineWithItsBreak) {
    std::mt19937 random(12);
    for (int round = 0; round < 5000; ++round) {
        const std::string line = randomLine(random, 12);
        ASSERT_EQ(countBeforeLineBreak(line), referenceCount(Text(line + "\r\n"))) << round;
    }
}

// Edits in the middle, at the start and at the end of a memo of many paragraphs, as the memo's
// widget makes them: after each, the kept count equals a full recount and the text is the
// paragraphs joined by CR LF.
TEST(MemoParagraphs, EditsInAManyParagraphMemoKeepTheCountOfAFullRecount) {
    std::mt19937 random(2026);
    std::vector<std::string> paragraphs;
    paragraphs.reserve(60);
    for (int i = 0; i < 60; ++i) {
        paragraphs.push_back(randomLine(random, 20));
    }
    // Captures the vector by reference, so each call joins the paragraphs as they stand at that
    // moment.
    auto joined = [&paragraphs] {
        std::string text;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            text += (i > 0 ? "\r\n" : "") + paragraphs[i];
        }
        return text;
    };
    Form form;
    form.setText(idx::Memo1, Text(joined()));
    ASSERT_EQ(form.memoParagraphCount(), paragraphs.size());

    for (int round = 0; round < 2000; ++round) {
        const std::size_t size = paragraphs.size();
        std::uniform_int_distribution<std::size_t> firstOf(0, size - 1);
        // Every tenth round edits the last paragraph, the one with no line break after it. A
        // purely random pick would seldom reach it.
        const std::size_t first = round % 10 == 0 ? size - 1 : firstOf(random);
        // Capped at what is left from first onwards, since a range running past the end is
        // refused. With first at the last paragraph, exactly one is removed.
        std::uniform_int_distribution<std::size_t> removedOf(1, std::min<std::size_t>(3, size - first));
        const std::size_t removed = removedOf(random);
        // At 40 paragraphs or fewer at least two are added, so a round can shrink the memo by no
        // more than one (three out, two in) and it tends to grow back.
        std::uniform_int_distribution<int> addedOf(size > 40 ? 1 : 2, 3);
        std::vector<Text> added;
        std::vector<std::string> addedBytes;
        for (int k = addedOf(random); k > 0; --k) {
            std::string line = randomLine(random, 20);
            // Now and then a paragraph holding a forced break of its own.
            if (round % 7 == 0) {
                // The paragraph still counts as one: the memo keeps the paragraphs it was handed
                // and does not split them again at the inner break.
                line += "\r\n" + randomLine(random, 5);
            }
            added.emplace_back(line);
            addedBytes.push_back(line);
        }
        form.replaceMemoParagraphs(first, removed, added);
        const auto at = paragraphs.begin() + static_cast<std::ptrdiff_t>(first);
        // erase returns the position after the removed range, which is where the new paragraphs
        // belong, so the mirror makes the same replacement as the form.
        paragraphs.insert(paragraphs.erase(at, at + static_cast<std::ptrdiff_t>(removed)), addedBytes.begin(),
                          addedBytes.end());

        const Text& text = form.control(idx::Memo1).text;
        ASSERT_EQ(text.bytes(), joined()) << "round " << round;
        ASSERT_EQ(form.memoParagraphCount(), paragraphs.size()) << "round " << round;
        // The kept count is compared in every round, so a drift shows at the edit that caused it.
        ASSERT_EQ(form.memoCount(), referenceCount(text)) << "round " << round;
    }
    showCount(form);
    EXPECT_EQ(form.counterText(), decimal(referenceCount(form.control(idx::Memo1).text)));
}

TEST(MemoParagraphs, AnEditOutsideTheMemoIsRefused) {
    Form form;
    form.setText(idx::Memo1, Text("a\r\nb"));
    // The memo has two paragraphs. Removing two from index 1 runs past the end, and the next two
    // calls remove none or add none. All three must throw and leave the text as it was.
    EXPECT_THROW(form.replaceMemoParagraphs(1, 2, {Text("x")}), std::out_of_range);
    EXPECT_THROW(form.replaceMemoParagraphs(0, 0, {Text("x")}), std::out_of_range);
    EXPECT_THROW(form.replaceMemoParagraphs(0, 1, {}), std::out_of_range);
    EXPECT_EQ(form.control(idx::Memo1).text, Text("a\r\nb"));
}

class TrimRecorder : public FormObserver {
  public:
    void controlChanged(int, Aspect) override {}
    void windowChanged(WindowAspect) override {}
    // head and tail are the bytes cut from the front and from the back of the text.
    void textTrimmed(int index, std::size_t head, std::size_t tail) override {
        trims.push_back({index, head, tail});
    }
    struct Trim {
        int index;
        std::size_t head;
        std::size_t tail;
    };
    std::vector<Trim> trims;
};

TEST(TrimText, RemovesTheBlankEndsAndTellsHowManyBytesEachEndLost) {
    struct Row {
        const char* what;
        std::string before;
        std::string after;
        std::size_t head;
        std::size_t tail;
        std::size_t paragraphs;  // of the memo after the trim
    };
    // In the second row the head is CR LF, a space and CR LF, 5 bytes; the tail is a space, a tab,
    // two CR LFs and a space, 7 bytes. Text of blanks alone is charged wholly to the head, and the
    // emptied memo still has one paragraph.
    const std::vector<Row> rows{
        {"nothing to trim", gbk("成果").bytes(), gbk("成果").bytes(), 0, 0, 1},
        {"blank lines at both ends", "\r\n \r\n" + gbk("成果").bytes() + "\r\nab \t\r\n\r\n ",
         gbk("成果").bytes() + "\r\nab", 5, 7, 2},
        {"only blanks", " \r\n\r\n ", "", 6, 0, 1},
        {"inner blanks stay", "  a\r\n\r\nb  ", "a\r\n\r\nb", 2, 2, 3},
        {"a lead byte before the blanks is kept", "x\xB0  ", "x\xB0", 0, 2, 1},
    };
    for (const Row& row : rows) {
        Form form;
        TrimRecorder recorder;
        form.setText(idx::Memo1, Text(row.before));
        form.setText(idx::edit1, Text(row.before));
        form.setObserver(&recorder);
        form.trimText(idx::Memo1);
        form.trimText(idx::edit1);
        form.setObserver(nullptr);
        EXPECT_EQ(form.control(idx::Memo1).text.bytes(), row.after) << row.what;
        EXPECT_EQ(form.control(idx::edit1).text.bytes(), row.after) << row.what;
        EXPECT_EQ(form.memoParagraphCount(), row.paragraphs) << row.what;
        EXPECT_EQ(form.memoCount(), referenceCount(Text(row.after))) << row.what;
        // One notice for each of the two calls, even when nothing was cut and both numbers are 0.
        ASSERT_EQ(recorder.trims.size(), 2U) << row.what;
        for (const TrimRecorder::Trim& trim : recorder.trims) {
            EXPECT_EQ(trim.head, row.head) << row.what;
            EXPECT_EQ(trim.tail, row.tail) << row.what;
        }
        // Later edits of the trimmed memo still keep the right count.
        form.replaceMemoParagraphs(0, 1, {gbk("啊b")});
        EXPECT_EQ(form.memoCount(), referenceCount(form.control(idx::Memo1).text)) << row.what;
    }
    Form form;
    // A drop-down is no target for trimming, and the call throws.
    EXPECT_THROW(form.trimText(idx::comboBox1), std::logic_error);
}

}  // namespace
}  // namespace qelvane
