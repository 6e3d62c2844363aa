/*
 * Builds a one-page report from constants: settings, paper and margins, then the bands from a
 * table, then the title text.
 */
#include "report/Template.h"

#include <string_view>

namespace qelvane::report {

namespace {

struct BandRow {
    std::string_view name;
    BandType type;
    Rect bounds;
};

// 758 is the A4 width in report units, 2100 tenths of a millimetre rounded, so both bands span the
// paper.
constexpr BandRow kBands[] = {
    {"报表标题1", BandType::ReportTitle, {0, 104, 758, 58}},
    {"页头1", BandType::PageHeader, {0, 176, 758, 782}},
};

}  // namespace

Report loadTemplate() {
    Report report;
    report.settings.title = gbk("专家信息打印");
    report.settings.previewButtons = previewButton::zoom | previewButton::open | previewButton::save |
                                     previewButton::print | previewButton::find | previewButton::help |
                                     previewButton::close;

    Page page;
    page.paperCode = 9;
    page.paperWidthTenthsMm = 2100;
    page.paperHeightTenthsMm = 2970;
    // In report units: about 25 mm at the sides and 30 mm above and below.
    page.margins = Margins{90, 108, 90, 108};
    for (const BandRow& row : kBands) {
        Band band;
        band.name = gbk(row.name);
        band.type = row.type;
        band.bounds = row.bounds;
        band.flags = bandFlag::printOnFirstPage | bandFlag::printOnLastPage;
        page.objects.emplace_back(band);
    }

    TextObject title = newTextObject();
    title.name = Text("Memo2");
    // Its top edge, 109, lies within the title band's 104 to 162, which is how preparation finds
    // the band it belongs to.
    title.bounds = Rect{92, 109, 572, 46};
    title.font.family = gbk("宋体");
    title.font.points = 22;
    title.alignment = align::centre | align::middle;
    page.objects.emplace_back(title);

    report.pages.push_back(std::move(page));
    return report;
}

}  // namespace qelvane::report
