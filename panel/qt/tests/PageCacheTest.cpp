// The window's page cache alone: which pages a row asks for, late answers of an older query, eviction.

#include "panel/qt/PageCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelvane::panel {
namespace {

std::vector<FileRow> pageOf(int first, int rows) {
    std::vector<FileRow> page(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        page[static_cast<std::size_t>(i)].id = first + i + 1;
    }
    return page;
}

struct AroundCase {
    int rowCount, pageSize, around, row;
    std::vector<int> pages;
};

TEST(PageCache, ARowAsksForItsPageThenTheNearestAroundIt) {
    const std::vector<AroundCase> cases = {
        {1000, 64, 1, 0, {0, 1}},             // the first page has nothing before it
        {1000, 64, 1, 130, {2, 3, 1}},        // its own, after, before
        {1000, 64, 2, 500, {7, 8, 6, 9, 5}},  // two on each side, nearest first
        {1000, 64, 1, 999, {15, 14}},         // the last page, short, has nothing after it
        {100, 64, 3, 70, {1, 0}},
        {1000, 64, 0, 64, {1}},
        {1000, 64, 1, 1000, {}},  // past the end
        {1000, 64, 1, -1, {}},
        {0, 64, 1, 0, {}},
    };
    for (const AroundCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rowCount << " rows, row " << c.row);
        PageCache cache(c.pageSize, 100, c.around);
        cache.reset();
        cache.setRowCount(c.rowCount);
        EXPECT_EQ(cache.pagesToRead(c.row), c.pages);
        // Asked for once: a second look while the answers are on their way asks for nothing more.
        EXPECT_EQ(cache.pagesToRead(c.row), std::vector<int>());
        if (!c.pages.empty()) {
            EXPECT_TRUE(cache.loading(c.row));
            EXPECT_EQ(cache.row(c.row), nullptr);
        }
    }
}

TEST(PageCache, AnswersShowTheirRowsAndAnAbandonedPageIsAskedForAgain) {
    PageCache cache(10, 100, 0);
    const std::uint64_t generation = cache.reset();
    cache.setRowCount(25);
    ASSERT_EQ(cache.pagesToRead(23), std::vector<int>{2});
    ASSERT_TRUE(cache.put(generation, 2, pageOf(20, 5)));
    EXPECT_FALSE(cache.loading(23));
    ASSERT_NE(cache.row(23), nullptr);
    EXPECT_EQ(cache.row(23)->id, 24);
    EXPECT_EQ(cache.row(20)->id, 21);
    EXPECT_EQ(cache.pagesToRead(24), std::vector<int>());  // kept: nothing to read
    EXPECT_EQ(cache.rowsOf(2), std::make_pair(20, 25));

    // A page that comes back shorter than asked (rows deleted meanwhile) shows what it has.
    ASSERT_EQ(cache.pagesToRead(5), std::vector<int>{0});
    ASSERT_TRUE(cache.put(generation, 0, pageOf(0, 3)));
    EXPECT_NE(cache.row(2), nullptr);
    EXPECT_EQ(cache.row(3), nullptr);

    ASSERT_EQ(cache.pagesToRead(15), std::vector<int>{1});
    cache.abandon(generation, 1);
    EXPECT_FALSE(cache.loading(15));
    EXPECT_EQ(cache.pagesToRead(15), std::vector<int>{1});
    // An answer nobody asked for is not taken.
    PageCache other(10, 100, 0);
    other.setRowCount(25);
    EXPECT_FALSE(other.put(other.generation(), 1, pageOf(10, 10)));
    EXPECT_EQ(other.row(15), nullptr);
}

TEST(PageCache, AnswersOfAnOlderGenerationAreDropped) {
    PageCache cache(10, 100, 0);
    const std::uint64_t first = cache.reset();
    cache.setRowCount(100);
    ASSERT_EQ(cache.pagesToRead(55), std::vector<int>{5});
    ASSERT_TRUE(cache.put(first, 5, pageOf(50, 10)));

    // Another query: what was kept is gone, and the late answer to the old one is not shown.
    const std::uint64_t second = cache.reset();
    EXPECT_NE(first, second);
    cache.setRowCount(100);
    EXPECT_EQ(cache.row(55), nullptr);
    ASSERT_EQ(cache.pagesToRead(65), std::vector<int>{6});
    EXPECT_FALSE(cache.put(first, 6, pageOf(60, 10)));
    EXPECT_EQ(cache.row(65), nullptr);
    EXPECT_TRUE(cache.loading(65));  // still waiting for the answer of its own generation
    cache.abandon(first, 6);         // an old generation's abandonment changes nothing either
    EXPECT_TRUE(cache.loading(65));
    ASSERT_TRUE(cache.put(second, 6, pageOf(600, 10)));
    EXPECT_EQ(cache.row(65)->id, 606);
}

TEST(PageCache, KeepsTheLastUsedPagesWithinItsBound) {
    PageCache cache(10, 3, 0);
    const std::uint64_t generation = cache.reset();
    cache.setRowCount(1000);
    for (int page : {0, 1, 2}) {
        ASSERT_EQ(cache.pagesToRead(page * 10), std::vector<int>{page});
        ASSERT_TRUE(cache.put(generation, page, pageOf(page * 10, 10)));
    }
    ASSERT_NE(cache.row(5), nullptr);  // page 0 used: now page 1 is the one used longest ago
    ASSERT_EQ(cache.pagesToRead(35), std::vector<int>{3});
    ASSERT_TRUE(cache.put(generation, 3, pageOf(30, 10)));
    EXPECT_EQ(cache.pagesHeld(), 3U);
    EXPECT_NE(cache.row(5), nullptr);
    EXPECT_NE(cache.row(25), nullptr);
    EXPECT_NE(cache.row(35), nullptr);
    EXPECT_EQ(cache.row(15), nullptr);
    EXPECT_EQ(cache.pagesToRead(15), std::vector<int>{1});  // evicted pages are read again
}

}  // namespace
}  // namespace qelvane::panel
