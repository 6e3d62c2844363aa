// Every check takes any bytes: random text, lone lead bytes, NUL, very long text. Beyond not failing,
// each run must keep the checks' promises: one box on failure, colours put back, texts as documented.

#include "check/Completeness.h"
#include "check/ContentCheck.h"
#include "check/FormatChecks.h"

#include "form/Form.h"
#include "form/Routines.h"
#include "testing/ScriptedUi.h"
#include "testing/ValidForm.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace qelvane {
namespace {

using testing::Box;
using testing::BoxKind;
using testing::ScriptedUi;

// The base number of rounds: each format check gets this many, the parsers five times as many, the
// whole command a third.
constexpr int kRounds = 3000;

// Answers every digit question at random instead of from a script.
class RandomAnswerUi : public ScriptedUi {
  public:
    // Shares the caller's generator by reference, so inputs and answers come from one seeded
    // sequence and a failing run repeats exactly. The generator must outlive this object.
    RandomAnswerUi(const Form* form, std::mt19937& rng) : ScriptedUi(form), rng_(rng) {}

    bool confirm(const Text& text, std::optional<Point> at) override {
        // Recorded like the other boxes, under its own kind, so that WholeCommand can leave the
        // questions out of its count.
        boxes.push_back(Box{BoxKind::Confirm, text, at, {}, std::nullopt});
        const bool yes = (rng_() & 1) != 0;
        yesCount += yes ? 1 : 0;
        return yes;
    }
    int yesCount = 0;

  private:
    std::mt19937& rng_;
};

// Bytes biased towards what the checks look at: digits, lead bytes, full-width digits, separators.
Text randomBytes(std::mt19937& rng) {
    const int shape = static_cast<int>(rng() % 20);
    // One text in twenty has 2000 to 21999 bytes, five in twenty have up to 79 and the rest up to
    // 23; zero is possible. The result can be one byte longer, since some cases below append two
    // bytes at once.
    const std::size_t length = shape == 0 ? 2000 + rng() % 20000 : shape < 6 ? rng() % 80 : rng() % 24;
    // Three characters of two bytes each, so the offsets 0, 2 and 4 used below each pick a whole
    // one.
    static const std::string year = gbk("年").bytes() + gbk("月").bytes() + gbk("至").bytes();
    std::string bytes;
    while (bytes.size() < length) {
        switch (rng() % 8) {
            case 0:
                bytes.push_back(static_cast<char>(rng() % 256));
                break;
            case 1:
                // Gives 0x81 to 0xFE, the GBK lead bytes. Whatever is drawn next follows it, so
                // broken pairs and a lead byte at the very end both occur.
                bytes.push_back(static_cast<char>(0x81 + rng() % 0x7E));
                break;
            case 2:
                bytes.push_back(static_cast<char>(0xA3));
                bytes.push_back(static_cast<char>(0xB0 + rng() % 10));
                break;
            case 3:
            case 4:
                bytes.push_back(static_cast<char>('0' + rng() % 10));
                break;
            case 5:
                // The literal holds exactly eight characters before its terminator; index 7 is the
                // written NUL.
                bytes.push_back(" -+X$x\t\0"[rng() % 8]);
                break;
            case 6:
                bytes += year.substr(2 * (rng() % 3), 2);
                break;
            default:
                bytes.push_back(static_cast<char>(rng() % 0x21));
                break;
        }
    }
    return Text(std::move(bytes));
}

// True for an empty text, which the hyphen check below needs: "-" alone passes and leaves nothing
// once the hyphen is removed.
bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char b) { return b >= '0' && b <= '9'; });
}

TEST(RandomBytes, FormatChecks) {
    using FieldCheck = bool (*)(Form&, Ui&, int);
    struct Target {
        FieldCheck check;
        int index;
        // Whether the check writes the trimmed text back to the field; the other two must leave
        // every byte as it was.
        bool trims;
    };
    const Target targets[] = {{checkYYYYMM, idx::edit2, true},
                              {checkYYYYYYYY, idx::edit9, true},
                              {checkZuoJi, idx::edit25, false},
                              {checkShouJi, idx::edit26, false}};
    std::mt19937 rng(20261222);
    for (const Target& target : targets) {
        // Kept for all rounds of a target, so a colour not put back would also show in later
        // rounds. The ui is new each round and starts with no boxes.
        Form form;
        for (int round = 0; round < kRounds; ++round) {
            const Text input = randomBytes(rng);
            ScriptedUi ui(&form);
            form.setText(target.index, input);
            // Reset each round because a failure moves the focus to the checked field, and a pass
            // must be seen to leave it here.
            form.setFocus(idx::edit1);
            const bool passed = target.check(form, ui, target.index);
            const Text held = form.text(target.index);
            ASSERT_EQ(held, target.trims ? trim(input) : input);
            ASSERT_EQ(form.control(target.index).colour, colour::systemWindow);
            if (passed) {
                ASSERT_TRUE(ui.boxes.empty());
                ASSERT_EQ(form.focus(), idx::edit1);
            } else {
                ASSERT_EQ(ui.boxes.size(), 1u);
                ASSERT_EQ(ui.boxes[0].kind, BoxKind::Error);
                ASSERT_EQ(form.focus(), target.index);
            }
            if (passed && target.check == checkShouJi) {
                ASSERT_TRUE(held.size() == 11 && allDigits(held.bytes()));
            }
            if (passed && target.check == checkZuoJi) {
                std::string rest = held.bytes();
                // Removes the first hyphen only, so a second one fails the digit test. If there
                // were none, erase would throw and fail the test as well.
                rest.erase(rest.find('-'), 1);
                ASSERT_TRUE(allDigits(rest));
            }
            if (passed && target.check == checkYYYYYYYY) {
                ASSERT_EQ(held.size(), 14u);
                // The years start at bytes 0 and 8 (4 digits, then two characters of 2 bytes).
                // With four digits each, comparing them as text gives the same order as comparing
                // numbers.
                ASSERT_LE(held.bytes().substr(0, 4), held.bytes().substr(8, 4));
            }
            if (passed && target.check == checkYYYYMM) {
                std::chrono::year_month_day date;
                // Ties the two together: whatever the field check accepts, MyStrToDate must be
                // able to convert.
                ASSERT_TRUE(held.size() == 10 && MyStrToDate(held, date));
            }
        }
    }
}

TEST(RandomBytes, MyStrToDateAndNumberReading) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5 * kRounds; ++round) {
        const Text input = randomBytes(rng);
        std::chrono::year_month_day date{};
        if (MyStrToDate(input, date)) {
            ASSERT_TRUE(date.ok());
            ASSERT_EQ(date.day(), std::chrono::day{1});
        }
        const NumberReading reading = readNumber(input.bytes());
        ASSERT_LE(reading.value, 2147483647);
        // The lower bound is not -2147483648: the digits are limited to 2147483647 before the sign
        // is applied.
        ASSERT_GE(reading.value, -2147483647);
        if (!reading.ok) {
            // A failed reading drops the sign, as "-1 " giving 1 shows in the table test.
            ASSERT_GE(reading.value, 0);
        }
        // Plain decimal digits read as their value.
        const std::string digits = std::to_string(rng() % 1000000000);
        // At most nine digits, so the largest, 999999999, stays below the limit and the reading
        // must succeed.
        ASSERT_EQ(readNumber(digits), (NumberReading{true, std::stoll(digits)}));
    }
}

TEST(RandomBytes, CheckShuZi) {
    std::mt19937 rng(11);
    for (int round = 0; round < kRounds; ++round) {
        const Text input = randomBytes(rng);
        // No form is needed, as checkShuZi works on the text alone and returns the new one.
        RandomAnswerUi ui(nullptr, rng);
        const Text result = checkShuZi(input, Point{1, 2}, ui);
        // Each Yes turns two bytes into one; every No keeps them.
        ASSERT_EQ(result.size(), input.size() - static_cast<std::size_t>(ui.yesCount));
        if (ui.yesCount == 0) {
            // Equal size alone would not show that the bytes are untouched.
            ASSERT_EQ(result, input);
        }
    }
}

TEST(RandomBytes, WholeCommand) {
    // Only these controls are disturbed; everything else keeps what fillValidForm gave it. The
    // bare numbers are control indices like the named ones.
    const int textFields[] = {idx::edit1, idx::edit2,  idx::edit3,  idx::edit4,  idx::edit5,  idx::edit6,
                              idx::edit7, idx::edit9,  idx::edit10, idx::edit11, idx::edit13, 32,
                              33,         idx::edit17, 35,          36,          idx::edit21, 38,
                              39,         idx::edit24, idx::edit25, idx::edit26, idx::edit27, idx::Memo1};
    const Form fresh;
    Form filled;
    checktest::fillValidForm(filled);
    std::mt19937 rng(3);
    for (int round = 0; round < kRounds / 3; ++round) {
        // A new copy each round, so neither the random texts nor a lock set by the command carries
        // over.
        Form form = filled;
        for (const int index : textFields) {
            // On average 4 of the 24 fields are replaced. All are spared with a chance of
            // (5/6)^24, about 1.3%, so among the 1000 rounds roughly a dozen run on the form as
            // filled.
            if (rng() % 6 == 0) {
                form.setText(index, randomBytes(rng));
            }
        }
        RandomAnswerUi ui(&form, rng);
        btnCheckClick(form, ui);
        const auto shown = std::count_if(ui.boxes.begin(), ui.boxes.end(),
                                         [](const Box& box) { return box.kind != BoxKind::Confirm; });
        // The command ends in one of two ways: the form is locked and no message appeared, or it
        // is not locked and exactly one did, however many fields are bad.
        ASSERT_EQ(shown, form.formLocked ? 0 : 1);
        for (int index = 0; index < form.count(); ++index) {
            // Compared with an untouched form across all controls, not just the disturbed ones, so
            // a highlight left anywhere is found; the index names the control.
            ASSERT_EQ(form.control(index).colour, fresh.control(index).colour) << index;
        }
    }
}

TEST(RandomBytes, CheckMemo) {
    std::mt19937 rng(5);
    Form form;
    for (int round = 0; round < kRounds; ++round) {
        const Text memo = randomBytes(rng);
        form.setText(idx::Memo1, memo);
        ScriptedUi ui(&form);
        const bool passed = checkMemo(form, ui);
        const int count = GetChineseCount(memo);
        // Both limits are included: 100 and 300 pass, 99 and 301 do not.
        ASSERT_EQ(passed, count >= 100 && count <= 300);
        ASSERT_EQ(ui.boxes.size(), passed ? 0u : 1u);
        // The counter must show the count whether the memo passed or not.
        ASSERT_EQ(form.counterText(), decimal(count));
    }
}

}  // namespace
}  // namespace qelvane
