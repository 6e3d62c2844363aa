#include "check/ContentCheck.h"

#include "check/Completeness.h"
#include "check/FormatChecks.h"
#include "form/Routines.h"
#include "text/Text.h"

namespace qelvane {
namespace {

constexpr int kMinimumCount = 100;

struct MemoTexts {
    Text tooShort = gbk("请多填写一些学术成就（不少于100字），以便参考选择专家。");
    Text tooLong = gbk("超过300字了，请适当减少一些字数。");
};

const MemoTexts& texts() {
    static const MemoTexts constants;
    return constants;
}

// Education rows 2 to 4 are checked only when their period holds something.
bool checkOptionalPeriod(Form& form, Ui& ui, int index) {
    return trim(form.text(index)).empty() || checkYYYYYYYY(form, ui, index);
}

}  // namespace

bool checkMemo(Form& form, Ui& ui) {
    showCount(form);
    if (form.memoCount() < kMinimumCount) {
        form.setColour(idx::Memo1, colour::warningYellow);
        ui.message(texts().tooShort);
        form.setColour(idx::Memo1, form.control(idx::comboBox1).colour);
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
    const bool passed = checkNullAndShuZi(form, ui) && checkYYYYMM(form, ui, idx::edit2) &&
                        checkYYYYYYYY(form, ui, idx::edit9) && checkOptionalPeriod(form, ui, idx::edit13) &&
                        checkOptionalPeriod(form, ui, idx::edit17) &&
                        checkOptionalPeriod(form, ui, idx::edit21) && checkMemo(form, ui) &&
                        checkZuoJi(form, ui, idx::edit25) && checkShouJi(form, ui, idx::edit26);
    if (passed) {
        form.formLocked = true;
        jieMianChange(form);
    }
}

}  // namespace qelvane
