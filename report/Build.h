#pragma once
// The print-preview command: the report is rebuilt from the entry panel on top of the template at
// every press and then shown.

#include "form/Form.h"
#include "report/Report.h"

namespace qelvane::report {

// Prepares a report and shows the prepared pages; returns when the preview is closed.
class ReportViewer {
  public:
    virtual ~ReportViewer() = default;
    virtual void showReport(const Report& report) = 0;
};

// Resets page 0 to the template's three objects, sets the title and appends one framed box per
// text field, label frame, drop-down list and memo of the entry panel, in index order.
void buildReport(Report& report, const Form& form);

// The handler of BtnPrintPriview: builds the report, then shows it.
void CreateFrRuntime(Report& report, const Form& form, ReportViewer& viewer);

}  // namespace qelvane::report
