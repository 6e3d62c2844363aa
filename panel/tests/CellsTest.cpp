#include "panel/Cells.h"
#include "panel/Parallel.h"
#include "panel/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qelvane::panel {
namespace {

TEST(Cells, FormulaLikeTextsAreDefused) {
    for (const char* cell : {"=1+1", "+1", "-2", "@SUM(A1)", "\tx", "\rx", "=HYPERLINK(\"http://x\")"}) {
        SCOPED_TRACE(cell);
        EXPECT_TRUE(looksLikeFormula(cell));
        EXPECT_EQ(defusedCell(cell), std::string("'") + cell);
    }
    for (const char* cell : {"", "张三", "1975年06月", "a=b", " =1", "'quoted"}) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(defusedCell(cell), cell);
    }
}

TEST(Cells, CsvLinesQuotedByRfc4180) {
    EXPECT_EQ(csvLine({"a", "b c", ""}), "a,b c,\r\n");
    EXPECT_EQ(csvLine({"x,y", "say \"hi\"", "two\r\nlines"}),
              "\"x,y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n");
    EXPECT_EQ(csvLine({"=cmd|' /C calc'!A0"}), "'=cmd|' /C calc'!A0\r\n");
    EXPECT_EQ(csvLine({"-1,2"}), "\"'-1,2\"\r\n");
}

TEST(Cells, JsonStringsEscapedAndValidUtf8) {
    EXPECT_EQ(jsonString("张三"), "\"张三\"");
    EXPECT_EQ(jsonString("a\"b\\c\r\n\t\x01"), "\"a\\\"b\\\\c\\r\\n\\t\\u0001\"");
    EXPECT_EQ(jsonString("bad\xC3(\xFF"), "\"bad\xEF\xBF\xBD(\xEF\xBF\xBD\"");
    EXPECT_EQ(jsonString("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");  // no surrogates
}

TEST(OrderedParallel, ResultsTakenInOrderWithBoundedWindow) {
    std::vector<std::size_t> taken;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    orderedParallel(
        500, 8, 16,
        [&](std::size_t i) {
            const int now = ++running;
            int seen = mostRunning.load();
            while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
            }
            if (i % 7 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            --running;
            return i * 2;
        },
        [&](std::size_t i, std::size_t&& r) {
            EXPECT_EQ(r, i * 2);
            taken.push_back(i);
        });
    ASSERT_EQ(taken.size(), 500u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        ASSERT_EQ(taken[i], i);
    }
    EXPECT_LE(mostRunning.load(), 8);
}

// A taker slower than the workers fills the window again and again: the workers then wait for it and
// must be woken each time, and none may run ahead of the window, whatever its size and the threads.
TEST(OrderedParallel, WorkersWaitForASlowTakerAndNeverRunAheadOfTheWindow) {
    struct Case {
        std::size_t count, window;
        unsigned threads;
    };
    for (const Case& c :
         {Case{200, 1, 4}, Case{200, 2, 8}, Case{300, 3, 15}, Case{300, 16, 8}, Case{50, 64, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " items, window " << c.window << ", " << c.threads << " threads");
        std::atomic<std::size_t> started{0};
        std::vector<std::size_t> taken;
        orderedParallel(
            c.count, c.threads, c.window,
            [&](std::size_t i) {
                ++started;
                return i + 1;
            },
            [&](std::size_t i, std::size_t&& r) {
                EXPECT_EQ(r, i + 1);
                // Items up to the window past this one may have started, no further.
                EXPECT_LE(started.load(), i + 1 + c.window);
                taken.push_back(i);
                if (i % 5 == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            });
        ASSERT_EQ(taken.size(), c.count);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            ASSERT_EQ(taken[i], i);
        }
    }
}

TEST(OrderedParallel, ExceptionOfAnItemReachesTheCaller) {
    std::size_t taken = 0;
    auto run = [&] {
        orderedParallel(
            100, 4, 8,
            [](std::size_t i) {
                if (i == 42) {
                    throw std::runtime_error("item 42");
                }
                return i;
            },
            [&](std::size_t, std::size_t&&) { ++taken; });
    };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(taken, 42u);
}

// Only as many threads work at once as the caller lets, however many there are; raised while the call
// runs, more work; a call that ends early leaves none of the threads waiting for their turn to work.
TEST(OrderedParallel, OnlyAsManyThreadsWorkAsTheCallerLets) {
    std::atomic<unsigned> working{1};
    std::atomic<bool> raised{false};
    std::atomic<int> running{0};
    std::atomic<int> mostBefore{0};
    std::atomic<int> mostAfter{0};
    const auto atMost = [](std::atomic<int>& most, int now) {
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    };
    std::vector<std::size_t> taken;
    orderedParallel(
        300, 8, 32,
        [&](std::size_t i) {
            const int now = ++running;
            atMost(raised.load() ? mostAfter : mostBefore, now);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            --running;
            return i;
        },
        [&](std::size_t i, std::size_t&& r) {
            EXPECT_EQ(r, i);
            taken.push_back(i);
            if (i == 99) {
                raised = true;
                working = 4;
                working.notify_all();
            }
        },
        nullptr, &working);
    ASSERT_EQ(taken.size(), 300u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        ASSERT_EQ(taken[i], i);
    }
    EXPECT_EQ(mostBefore.load(), 1);
    EXPECT_GE(mostAfter.load(), 2);
    EXPECT_LE(mostAfter.load(), 4);

    std::atomic<unsigned> one{1};
    auto stopped = [&] {
        orderedParallel(
            100, 8, 8, [](std::size_t i) { return i; },
            [](std::size_t i, std::size_t&&) {
                if (i == 10) {
                    throw std::runtime_error("stopped");
                }
            },
            nullptr, &one);
    };
    EXPECT_THROW(stopped(), std::runtime_error);
}

// The threads to work are matched to how fast the results are taken: as many as keep the taker busy,
// with half as many again to spare, never more than there are nor fewer than one; all of them until
// the first items are measured, and, once the times change, the new match.
TEST(WorkersForTheTaker, AsManyWorkAsTheTakerTakesResultsFrom) {
    using std::chrono::microseconds;
    struct Case {
        int work, take;  // microseconds an item takes
        unsigned most, working;
    };
    const auto measure = [](WorkersForTheTaker& workers, int work, int take, int items) {
        for (int i = 0; i < items; ++i) {
            workers.worked(microseconds(work));
            workers.took(microseconds(take));
        }
    };
    for (const Case& c : {Case{30, 10, 15, 5}, Case{20, 20, 15, 2}, Case{10, 40, 15, 1}, Case{100, 1, 8, 8},
                          Case{50, 0, 6, 6}, Case{30, 10, 1, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << "work " << c.work << " us, take " << c.take << " us, " << c.most << " threads");
        WorkersForTheTaker workers(c.most);
        measure(workers, c.work, c.take, 255);
        EXPECT_EQ(workers.working().load(), c.most);
        measure(workers, c.work, c.take, 1);
        EXPECT_EQ(workers.working().load(), c.working);
    }
    WorkersForTheTaker workers(15);
    measure(workers, 30, 10, 256);
    ASSERT_EQ(workers.working().load(), 5u);
    measure(workers, 10, 40, 256 * 40);
    EXPECT_EQ(workers.working().load(), 1u);
}

// The bytes the items hold from their work until they are taken stay within the budget, however many
// threads, and an item larger than the whole budget runs alone; a call that ends early leaves no worker
// waiting for bytes.
TEST(ByteBudget, ItemsHoldNoMoreThanTheBudgetUntilTaken) {
    struct Case {
        const char* what;
        std::uint64_t limit;
        std::vector<std::uint64_t> sizes;
        std::uint64_t mostHeld;  // the most the items may hold at once
    };
    const std::vector<Case> cases = {
        {"many small ones", 100, std::vector<std::uint64_t>(200, 10), 100},
        {"each above the budget", 64, std::vector<std::uint64_t>(20, 99), 99},
        {"mixed", 50, {10, 60, 5, 5, 40, 45, 10, 70, 1, 1, 1, 49}, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBudget budget(c.limit);
        std::atomic<std::uint64_t> most{0};
        std::vector<std::size_t> taken;
        orderedParallel(
            c.sizes.size(), 8, 32,
            [&](std::size_t i) {
                ByteBudget::Lease lease = budget.take(i, c.sizes[i]);
                const std::uint64_t held = budget.held();
                std::uint64_t seen = most.load();
                while (held > seen && !most.compare_exchange_weak(seen, held)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                return lease;
            },
            [&](std::size_t i, ByteBudget::Lease&&) { taken.push_back(i); }, &budget);
        EXPECT_LE(most.load(), c.mostHeld);
        EXPECT_EQ(taken.size(), c.sizes.size());
        EXPECT_EQ(budget.held(), 0u);
    }
    // Ended by the taking side while workers wait for bytes that only taking would free.
    ByteBudget budget(10);
    auto run = [&] {
        orderedParallel(
            100, 8, 32, [&](std::size_t i) { return budget.take(i, 6); },
            [&](std::size_t i, ByteBudget::Lease&&) {
                if (i == 3) {
                    throw std::runtime_error("stopped");
                }
            },
            &budget);
    };
    EXPECT_THROW(run(), std::runtime_error);
}

// Bytes held only during an item's own work are granted as they fit, in any order: however many
// threads, they stay within the budget, an item larger than the whole budget runs alone, and every item
// gets its turn.
TEST(ByteBudget, BytesHeldOnlyDuringTheWorkStayWithinTheBudgetInAnyOrder) {
    struct Case {
        const char* what;
        std::uint64_t limit;
        std::vector<std::uint64_t> sizes;
        std::uint64_t mostHeld;
    };
    const std::vector<Case> cases = {
        {"many small ones", 100, std::vector<std::uint64_t>(400, 10), 100},
        {"each above the budget", 64, std::vector<std::uint64_t>(20, 99), 99},
        {"mixed", 50, {10, 60, 5, 5, 40, 45, 10, 70, 1, 1, 1, 49, 0, 50, 51}, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBudget budget(c.limit);
        std::atomic<std::uint64_t> most{0};
        std::atomic<int> aboveAlone{0};  // items above the budget that ran beside another
        std::vector<std::size_t> taken;
        orderedParallel(
            c.sizes.size(), 8, 32,
            [&](std::size_t i) {
                const ByteBudget::Lease lease = budget.hold(c.sizes[i]);
                const std::uint64_t held = budget.held();
                if (c.sizes[i] > c.limit && held != c.sizes[i]) {
                    ++aboveAlone;
                }
                std::uint64_t seen = most.load();
                while (held > seen && !most.compare_exchange_weak(seen, held)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(i % 3 == 0 ? 300 : 50));
                return i;
            },
            [&](std::size_t i, std::size_t&& r) {
                EXPECT_EQ(r, i);
                taken.push_back(i);
            },
            &budget);
        EXPECT_LE(most.load(), c.mostHeld);
        EXPECT_EQ(aboveAlone.load(), 0);
        EXPECT_EQ(taken.size(), c.sizes.size());
        EXPECT_EQ(budget.held(), 0u);
    }
    // Abandoned while an item waits for bytes that another holds: the waiting one goes on at once.
    ByteBudget budget(10);
    ByteBudget::Lease first = budget.hold(8);
    std::thread waiting([&] { const ByteBudget::Lease second = budget.hold(8); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(budget.held(), 8u);
    budget.abandon();
    waiting.join();
    first.release();
    EXPECT_EQ(budget.held(), 0u);
}

TEST(ProgressBar, DrawnOnlyOnATerminal) {
    EXPECT_EQ(ProgressBar::render("检查", 5, 10, 10), "检查 [#####.....] 5/10 (50%)");
    EXPECT_EQ(ProgressBar::render("检查", 0, 0, 4), "检查 [####] 0/0 (100%)");
    std::FILE* file = std::tmpfile();
    {
        ProgressBar bar("检查", 3, file);
        bar.advance(3);
        EXPECT_FALSE(bar.shown());
    }
    EXPECT_EQ(std::ftell(file), 0L);
    std::fclose(file);
}

}  // namespace
}  // namespace qelvane::panel
