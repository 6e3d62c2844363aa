/*
 * Lays out the contents table as report pages made of text objects: a title, a head row and up to
 * kContentsRowsPerPage entry rows on each page. contentsPages builds the pages and addRow places
 * one row of cells by the shares in kColumns. The page count comes from contentsPageCount, which
 * the booklet's planning also uses to number the experts' pages, so the two cannot drift apart.
 */
#include "panel/booklet/Contents.h"

#include "report/Report.h"

#include <array>
#include <string>

namespace qelvane::panel {
namespace {

using report::TextObject;

// In the units of widthUnits. With these heights the head row starts at 45 + 40 + 8 = 93 and the
// 36th entry ends at 93 + 37 * 24 = 981, so a change here or to the rows per page must still fit
// the paper.
constexpr int kMargin = 45;
constexpr int kTitleHeight = 40;
constexpr int kRowHeight = 24;

struct Column {
    const char* head;
    int width;  // share of the page's width, in parts of 100
    int alignment;
};
// The shares add up to 100, and the order must match the texts that contentsPages hands to addRow.
constexpr std::array<Column, 6> kColumns = {{
    {"序号", 7, report::align::centre},
    {"姓名", 14, report::align::left},
    {"工作单位", 38, report::align::left},
    {"省份", 10, report::align::centre},
    {"检查结果", 21, report::align::left},
    {"页码", 10, report::align::centre},
}};

TextObject cell(const Text& text, Rect bounds, int alignment, bool bold) {
    TextObject object = report::newTextObject();
    object.font.family = gbk("宋体");
    object.font.points = 10;
    object.font.bold = bold;
    object.flags = 0;  // one line, clipped to its box
    object.frameSides = report::frame::all;
    object.alignment = alignment | report::align::middle;
    object.bounds = bounds;
    object.setText(text);
    return object;
}

void addRow(report::PreparedPage& page, const std::array<Text, kColumns.size()>& texts, int top, bool bold) {
    const int width = page.widthUnits() - 2 * kMargin;
    int left = kMargin;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        // The last column takes what rounding left over, so the right edge meets the margin. For a
        // width of 705 the first five columns get 49, 98, 267, 70 and 148, and the last gets 73
        // instead of 70.
        const int w = c + 1 == kColumns.size() ? kMargin + width - left : width * kColumns[c].width / 100;
        page.objects.push_back(cell(texts[c], Rect{left, top, w, kRowHeight}, kColumns[c].alignment, bold));
        left += w;
    }
}

}  // namespace

int contentsPageCount(std::size_t entries) {
    // Rounds up: 36 entries take one page and 37 take two. No entries still take one page, with
    // just the title and the head row.
    return entries == 0 ? 1 : static_cast<int>((entries + kContentsRowsPerPage - 1) / kContentsRowsPerPage);
}

std::vector<report::PreparedPage> contentsPages(const std::vector<ContentsEntry>& entries,
                                                const report::PreparedPage& paper) {
    std::vector<report::PreparedPage> pages;
    const int count = contentsPageCount(entries.size());
    for (int p = 0; p < count; ++p) {
        report::PreparedPage page;
        page.paperWidthTenthsMm = paper.paperWidthTenthsMm;
        page.paperHeightTenthsMm = paper.paperHeightTenthsMm;
        TextObject title = report::newTextObject();
        title.font.family = gbk("黑体");
        title.font.points = 16;
        title.font.bold = true;
        title.flags = 0;
        title.alignment = report::align::centre | report::align::middle;
        title.bounds = Rect{kMargin, kMargin, page.widthUnits() - 2 * kMargin, kTitleHeight};
        // The page counter appears only when the contents run over more than one page.
        title.setText(
            count > 1 ? gbk("专家名册 目录（" + std::to_string(p + 1) + "/" + std::to_string(count) + "）")
                      : gbk("专家名册 目录"));
        page.objects.push_back(title);
        int top = kMargin + kTitleHeight + 8;
        std::array<Text, kColumns.size()> head;
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            head[c] = gbk(kColumns[c].head);
        }
        addRow(page, head, top, true);
        const std::size_t first = static_cast<std::size_t>(p) * kContentsRowsPerPage;
        // The second page starts at index 36, whose printed number is 37, so numbering runs on
        // across pages.
        for (std::size_t i = first; i < entries.size() && i < first + kContentsRowsPerPage; ++i) {
            top += kRowHeight;
            const ContentsEntry& e = entries[i];
            addRow(page,
                   {decimal(static_cast<long long>(i) + 1), e.name, e.employer, e.province, e.verdict,
                    decimal(e.page)},
                   top, false);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace qelvane::panel
