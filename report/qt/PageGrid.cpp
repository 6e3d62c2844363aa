/*
 * Places pages in rows of equal cells, one or two to a row, sized for the widest and the tallest
 * page. The constructor fixes scale, cell and content size from the zoom and the viewport, and the
 * other methods compute from these. pageRect goes from a page to its place; pagesIn and pageAt go
 * from a place back to pages.
 */
#include "report/qt/PageGrid.h"

#include <algorithm>
#include <cmath>

namespace qelvane::report {

PageGrid::PageGrid(const std::vector<PreparedPage>& pages, Zoom zoom, QSize viewport) {
    // Starting at 1 keeps the divisions below defined when there are no pages.
    int widest = 1;
    int tallest = 1;
    sizes_.reserve(pages.size());
    for (const PreparedPage& page : pages) {
        sizes_.emplace_back(page.widthUnits(), page.heightUnits());
        widest = std::max(widest, page.widthUnits());
        tallest = std::max(tallest, page.heightUnits());
    }
    const double width = viewport.width();
    const double height = viewport.height();
    switch (zoom.mode) {
        case Zoom::Mode::Percent:
            scale_ = zoom.percent / 100.0;
            break;
        case Zoom::Mode::PageWidth:
            scale_ = (width - 2 * kGap) / widest;
            break;
        case Zoom::Mode::WholePage:
            scale_ = std::min((width - 2 * kGap) / widest, (height - 2 * kGap) / tallest);
            break;
        case Zoom::Mode::TwoPages:
            scale_ = std::min((width - 3 * kGap) / (2.0 * widest), (height - 2 * kGap) / tallest);
            break;
    }
    // A viewport narrower than its gaps would give a negative scale; the floor also keeps cells
    // above zero size.
    scale_ = std::max(scale_, 0.05);
    perRow_ = zoom.mode == Zoom::Mode::TwoPages ? 2 : 1;
    // Rounded up, so a page, which pageRect rounds to nearest, never outgrows its cell: 535.5
    // gives 536 for both.
    cellWidth_ = std::ceil(widest * scale_);
    cellHeight_ = std::ceil(tallest * scale_);
    content_ = QSize(perRow_ * static_cast<int>(cellWidth_) + (perRow_ + 1) * kGap,
                     std::max(rows(), 1) * (static_cast<int>(cellHeight_) + kGap) + kGap);
}

QRectF PageGrid::pageRect(int page, int viewWidth) const {
    const double rowWidth = perRow_ * cellWidth_ + (perRow_ - 1) * kGap;
    const double left = std::max<double>(kGap, std::floor((viewWidth - rowWidth) / 2));
    const QSize& size = sizes_.at(static_cast<std::size_t>(page));
    return QRectF(left + (page % perRow_) * (cellWidth_ + kGap), rowTop(page / perRow_),
                  std::round(size.width() * scale_), std::round(size.height() * scale_));
}

std::pair<int, int> PageGrid::pagesIn(const QRectF& area) const {
    // A page reaches at most a cell and its shadow below its row's top; one row more either way
    // keeps rounding on the safe side.
    const double pitch = cellHeight_ + kGap;
    const double first = std::floor((area.top() - kGap - cellHeight_ - kShadow) / pitch) - 1;
    const double last = std::floor((area.bottom() - kGap) / pitch) + 1;
    // Clamped while still double, because converting a value beyond int's range is undefined.
    const int firstRow = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(rows())));
    const int endRow = static_cast<int>(std::clamp(last + 1, 0.0, static_cast<double>(rows())));
    // The second number is one past the last page. Three pages, two to a row: two rows would end
    // at 4, so it becomes 3.
    return {std::min(firstRow * perRow_, pageCount()), std::min(endRow * perRow_, pageCount())};
}

int PageGrid::pageAt(double y) const {
    if (sizes_.empty()) {
        return 0;
    }
    const int lastRow = rows() - 1;
    // A first guess by division; the loops then correct it against rowTop().
    int row = static_cast<int>(
        std::clamp(std::floor((y - kGap) / (cellHeight_ + kGap)), 0.0, static_cast<double>(lastRow)));
    while (row < lastRow && rowTop(row + 1) <= y) {
        ++row;
    }
    while (row > 0 && rowTop(row) > y) {
        --row;
    }
    if (rowTop(row) > y) {
        return 0;
    }
    // The last page of the row: of three pages, two to a row, row 1 gives 2, not 3.
    return std::min(pageCount() - 1, row * perRow_ + perRow_ - 1);
}

}  // namespace qelvane::report
