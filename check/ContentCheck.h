#pragma once
// The content-check command and the check of the achievements memo.

#include "form/Form.h"
#include "form/Ui.h"

#include <span>

namespace qelvane {

// One check of a single field that the content check runs after the completeness walk, in order.
struct FieldCheck {
    int index;
    bool (*run)(Form& form, Ui& ui, int index);
};
// The field checks in the order the content check runs them.
std::span<const FieldCheck> fieldChecks();

// The achievements memo must count 100 to 300 characters. Refreshes the counter first; the upper bound
// is read from the counter's red colour. Its two messages are plain boxes, centred.
bool checkMemo(Form& form, Ui& ui);

// Click on btnCheck. On a locked form it unlocks at once. Otherwise it runs the checks in order, stops at
// the first that fails, and locks the form when all pass.
void btnCheckClick(Form& form, Ui& ui);

}  // namespace qelvane
