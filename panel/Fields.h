#pragma once
// The 33 values an expert data file stores, in the file's order, each with its control's name and the
// label the window shows beside it. The panel's check, store and table all name fields from here.

#include "text/Text.h"

#include <span>
#include <string_view>

namespace qelvane::panel {

struct StoredField {
    int index;              // entry-panel index of the control
    std::string_view name;  // the control's name, as `edit1` or `comboBox6`
    Text label;             // the window's label, education rows numbered, in code page 936
};

// The stored controls, the file's first value first.
std::span<const StoredField> storedFields();
// Position among the stored fields of the control at an entry-panel index, -1 when it is not stored.
int storedPosition(int index);
// The stored field of a control's name ("edit2"); nothing for a name that is no stored control.
const StoredField* storedFieldNamed(std::string_view name);

}  // namespace qelvane::panel
