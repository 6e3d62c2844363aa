/*
 * Turns a click on the check button into either an unlock or a run of checks that ends in a lock.
 * The completeness walk goes first, since it may replace digits that the format checks then read;
 * a table of field checks follows. The first failure ends the run and leaves the form unlocked.
 */
#include "check/ContentCheck.h"

#include "check/Completeness.h"
#include "check/FormatChecks.h"
#include "check/Highlight.h"
#include "form/Routines.h"
#include "text/Text.h"

#include <algorithm>
#include <iterator>

namespace qelvane {
namespace {

constexpr int kMinimumCount = 100;

struct MemoTexts {
    Text tooShort = gbk("请多填写一些学术成就（不少于100字），以便参考选择专家。");
    Text tooLong = gbk("超过300字了，请适当减少一些字数。");
};

// Built at the first call, so no conversion runs during static initialisation.
const MemoTexts& texts() {
    static const MemoTexts constants;
    return constants;
}

// Education rows 2 to 4 are checked only when their period holds something.
bool checkOptionalPeriod(Form& form, Ui& ui, int index) {
    // The trimmed copy is only tested: a blank period passes with its blanks still in the field.
    return trim(form.text(index)).empty() || checkYYYYYYYY(form, ui, index);
}

bool checkMemoField(Form& form, Ui& ui, int /*index*/) {
    return checkMemo(form, ui);
}

// The order decides which fault is reported when several exist: a wrong edit2 hides a wrong
// edit26.
constexpr FieldCheck kFieldChecks[] = {
    {idx::edit2, checkYYYYMM},          {idx::edit9, checkYYYYYYYY},
    {idx::edit13, checkOptionalPeriod}, {idx::edit17, checkOptionalPeriod},
    {idx::edit21, checkOptionalPeriod}, {idx::Memo1, checkMemoField},
    {idx::edit25, checkZuoJi},          {idx::edit26, checkShouJi},
};

}  // namespace

std::span<const FieldCheck> fieldChecks() {
    return kFieldChecks;
}

bool checkMemo(Form& form, Ui& ui) {
    showCount(form);
    if (form.memoCount() < kMinimumCount) {
        // The memo then takes the colour of comboBox1, not its own former one.
        const Highlight yellow(form, idx::Memo1, colour::warningYellow, form.control(idx::comboBox1).colour);
        ui.message(texts().tooShort);
        return false;
    }
    // The counter has just been refreshed: red means more than 300.
    if (form.counterColour() == colour::red) {
        ui.message(texts().tooLong);
        return false;
    }
    return true;
}

void btnCheckClick(Form& form, Ui& ui) {
    if (form.formLocked) {
        form.formLocked = false;
        jieMianChange(form);
        return;
    }
    const bool passed = checkNullAndShuZi(form, ui) &&
                        std::all_of(kFieldChecks, std::end(kFieldChecks), [&](const FieldCheck& check) {
                            return check.run(form, ui, check.index);
                        });
    if (passed) {
        // Set before the call, since jieMianChange is given only the form to tell the two states
        // apart.
        form.formLocked = true;
        jieMianChange(form);
    }
}

}  // namespace qelvane
