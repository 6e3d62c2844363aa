/*
 * Turns form controls into framed text boxes in one pass, carrying a running vertical offset from
 * control to control. A memo is printed taller than on the form and pushes down the controls that
 * follow it by index, wherever they stand on the form. The boxes stay in the report after the
 * viewer returns, until the next build trims them.
 */
#include "report/Build.h"

#include <variant>

namespace qelvane::report {

namespace {

constexpr std::size_t kTemplateObjects = 3;
constexpr int kLeftOffset = 80;
constexpr int kFirstOffset = 230;
constexpr int kMemoGrowth = 100;

}  // namespace

void buildReport(Report& report, const Form& form) {
    Page& page = report.pages.at(0);
    // Trimming works from the end, so the template's objects must come first on the page.
    while (page.objects.size() > kTemplateObjects) {
        page.objects.pop_back();
    }
    // A template without the title object still gets its field boxes.
    if (PageObject* found = report.findObject(Text("Memo2"))) {
        if (auto* title = std::get_if<TextObject>(found)) {
            title->setText(gbk("Torvenk专家推荐表"));
        }
    }

    int offset = kFirstOffset;
    for (int i = 0; i < form.count(); ++i) {
        const Control& control = form.control(i);
        TextObject box = newTextObject();
        int height = control.rect.height;
        switch (control.kind) {
            case Kind::TextField:
                box.appendLine(form.text(i));
                box.alignment = align::centre | align::middle;
                break;
            case Kind::LabelFrame:
                if (!control.labels.empty()) {
                    box.appendLine(control.labels.front().caption);
                    box.alignment = align::left | align::middle;
                }
                break;
            case Kind::DropDown:
                box.appendLine(form.text(i));
                box.alignment = align::centre | align::middle;
                height += 1;
                break;
            case Kind::Memo:
                box.appendLine(form.text(i));
                height += kMemoGrowth;
                break;
            case Kind::CheckList:
            case Kind::Button:
                // Leaves the switch and goes to the next control; a break would append an empty
                // framed box.
                continue;
        }
        box.bounds =
            Rect{control.rect.left + kLeftOffset, control.rect.top + offset, control.rect.width, height};
        // Grows only after the memo's own bounds are set. A memo at top 100, height 50 prints from
        // 330 to 480; a following control at 160 prints at 490, keeping the gap of 10.
        if (control.kind == Kind::Memo) {
            offset += kMemoGrowth;
        }
        box.frameWidth = 2.0;
        box.frameSides = frame::all;
        page.objects.emplace_back(std::move(box));
    }
}

void CreateFrRuntime(Report& report, const Form& form, ReportViewer& viewer) {
    buildReport(report, form);
    viewer.showReport(report);
}

}  // namespace qelvane::report
