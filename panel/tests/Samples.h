#pragma once
// Expert data files for the panel's tests, written by the program's own writer from a valid form.

#include "datafile/DataFile.h"
#include "form/Form.h"
#include "testing/ValidForm.h"

#include <functional>
#include <string>

namespace qelvane::panel::testing {

// The bytes of a valid form's file after `change` has been applied to the form.
inline std::string sampleFile(const std::function<void(Form&)>& change = {}) {
    Form form;
    checktest::fillValidForm(form);
    if (change) {
        change(form);
    }
    return outputText(form);
}

}  // namespace qelvane::panel::testing
