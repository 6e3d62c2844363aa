#pragma once
// Where the preview puts its pages for a zoom and a viewport: the scale, the cell every page takes and
// each page's rectangle, worked out once per zoom or viewport change and shared by painting, scrolling
// and the current page, so that each costs only the pages it touches.

#include "report/Prepare.h"
#include "report/Report.h"

#include <QRectF>
#include <QSize>

#include <vector>

namespace qelvane::report {

class PageGrid {
  public:
    static constexpr int kGap = 10;    // pixels around and between pages
    static constexpr int kShadow = 3;  // the page's shadow, right and below

    PageGrid() = default;
    PageGrid(const std::vector<PreparedPage>& pages, Zoom zoom, QSize viewport);

    // Screen pixels per report unit.
    double scale() const { return scale_; }
    // The smallest size of the view that holds every page.
    QSize contentSize() const { return content_; }
    // Where a page lies in a view of the given width, which centres the pages.
    QRectF pageRect(int page, int viewWidth) const;
    // The pages, first and one past the last, whose rectangle or shadow may meet the area; the pages
    // outside this span surely do not.
    std::pair<int, int> pagesIn(const QRectF& area) const;
    // The last page whose top lies at or above y; 0 when none does.
    int pageAt(double y) const;

  private:
    double rowTop(int row) const { return kGap + row * (cellHeight_ + kGap); }
    int rows() const { return (pageCount() + perRow_ - 1) / perRow_; }
    int pageCount() const { return static_cast<int>(sizes_.size()); }

    std::vector<QSize> sizes_;  // each page in report units
    int perRow_ = 1;
    double scale_ = 1.0;
    double cellWidth_ = 0;
    double cellHeight_ = 0;
    QSize content_;
};

}  // namespace qelvane::report
