#include "panel/Cells.h"
#include "panel/Parallel.h"
#include "panel/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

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
