#include "report/qt/PageGrid.h"

#include <gtest/gtest.h>

namespace qelvane::report {
namespace {

// A4 portrait pages with an A5 and an A3 page among them, so that pages differ from their cells.
std::vector<PreparedPage> mixedPages(int count) {
    std::vector<PreparedPage> pages(static_cast<std::size_t>(count));
    pages[1].paperWidthTenthsMm = 1480;
    pages[1].paperHeightTenthsMm = 2100;
    pages[static_cast<std::size_t>(count) - 2].paperWidthTenthsMm = 2970;
    pages[static_cast<std::size_t>(count) - 2].paperHeightTenthsMm = 4200;
    return pages;
}

// Every page whose paper or shadow meets the area lies in the span pagesIn gives, the span holds at
// most two rows more than those pages, and pageAt agrees with a walk over every page.
TEST(PageGrid, VisiblePagesAndTheCurrentPageWithoutWalkingEveryPage) {
    const std::vector<PreparedPage> pages = mixedPages(41);
    const Zoom zooms[] = {{Zoom::Mode::Percent, 100},
                          {Zoom::Mode::Percent, 10},
                          {Zoom::Mode::PageWidth, 100},
                          {Zoom::Mode::WholePage, 100},
                          {Zoom::Mode::TwoPages, 100}};
    for (const Zoom& zoom : zooms) {
        for (const QSize viewport : {QSize(900, 700), QSize(300, 2000)}) {
            const PageGrid grid(pages, zoom, viewport);
            const int viewWidth = std::max(viewport.width(), grid.contentSize().width());
            const int perRow = zoom.mode == Zoom::Mode::TwoPages ? 2 : 1;
            const QRectF last = grid.pageRect(40, viewWidth);
            EXPECT_LE(last.bottom() + PageGrid::kGap, grid.contentSize().height());
            for (double top = -50; top < grid.contentSize().height() + 50; top += 97) {
                const QRectF area(0, top, viewWidth, viewport.height());
                const auto [first, end] = grid.pagesIn(area);
                int firstMet = -1;
                int lastMet = -1;
                int current = 0;
                for (int p = 0; p < 41; ++p) {
                    const QRectF paper = grid.pageRect(p, viewWidth);
                    if (paper.adjusted(0, 0, PageGrid::kShadow, PageGrid::kShadow).intersects(area)) {
                        firstMet = firstMet < 0 ? p : firstMet;
                        lastMet = p;
                    }
                    if (paper.top() <= top) {
                        current = p;
                    }
                }
                SCOPED_TRACE(::testing::Message() << "zoom " << static_cast<int>(zoom.mode) << " at " << top);
                if (firstMet >= 0) {
                    EXPECT_LE(first, firstMet);
                    EXPECT_GT(end, lastMet);
                    EXPECT_LE(end - first, lastMet - firstMet + 1 + 4 * perRow);
                }
                EXPECT_EQ(grid.pageAt(top), current);
            }
        }
    }
}

TEST(PageGrid, NoPages) {
    const PageGrid grid({}, Zoom{}, QSize(900, 700));
    EXPECT_EQ(grid.pagesIn(QRectF(0, 0, 900, 700)), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(grid.pageAt(500), 0);
    EXPECT_GT(grid.contentSize().height(), 0);
}

}  // namespace
}  // namespace qelvane::report
