#pragma once
// The stored report template of the main window: its settings and page 0 with the report-title band,
// the page-header band and the title object Memo2.

#include "report/Report.h"

namespace qelvane::report {

Report loadTemplate();

}  // namespace qelvane::report
