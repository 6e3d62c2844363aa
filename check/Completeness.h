#pragma once
// The completeness check: every required control of the entry panel must hold something. On the way,
// each text field that holds text is offered the replacement of its full-width digits, one question per
// digit, and the drop-down lists and the memo are trimmed in place.

#include "form/Form.h"
#include "form/Ui.h"
#include "text/Text.h"

namespace qelvane {

// Walks the entry panel from index `from` (0 for the content check) and stops at the first empty
// required control, which turns yellow under the warning "发现未填写项目！" and then gets the focus.
// True when no required control is empty.
bool checkNullAndShuZi(Form& form, Ui& ui, int from = 0);

// The text with each full-width digit (A3 B0 to A3 B9) that the person agrees to replaced by its
// half-width form; the questions are placed at `at`. Every other byte, and a lead byte at the end, stays.
Text checkShuZi(const Text& text, Point at, Ui& ui);

}  // namespace qelvane
