/*
 * Checks which pages are sent to the printer, and in what order, for the choices made in the print
 * dialog. Each case in the table pairs a choice with the full list pagesToPrint must return, so
 * order and repeats count too.
 */
#include "report/PrintChoice.h"

#include <gtest/gtest.h>

namespace qelvane::report {
namespace {

// The expected pages and the current page count from 0, while the spans count from 1 as a user
// types them: of 6 pages, 5 to 9 gives 4 and 5.
struct PrintCase {
    const char* name;
    PrintChoice choice;
    std::vector<int> pages;
};

// Takes the values in the order of PrintChoice's members, which the braces below rely on; the two
// flags at the end are easily swapped.
PrintChoice choice(int pageCount, PrintRange range, int current, std::vector<PageSpan> spans, int copies,
                   bool collate, bool printerMakesCopies) {
    return PrintChoice{pageCount, range, current, std::move(spans), copies, collate, printerMakesCopies};
}

const PrintCase kCases[] = {
    {"all pages", choice(3, PrintRange::All, 1, {}, 1, true, true), {0, 1, 2}},
    {"the current page", choice(3, PrintRange::CurrentPage, 1, {}, 1, true, true), {1}},
    {"listed pages and ranges, in page order, out-of-range numbers ignored",
     choice(6, PrintRange::Pages, 0, {{5, 9}, {1, 1}, {2, 3}}, 1, true, true),
     {0, 1, 2, 4, 5}},
    {"overlapping ranges print a page once",
     choice(4, PrintRange::Pages, 0, {{1, 3}, {2, 4}}, 1, true, true),
     {0, 1, 2, 3}},
    {"a range past the last page prints nothing",
     choice(2, PrintRange::Pages, 0, {{3, 5}}, 1, true, true),
     {}},
    {"the printer makes the copies itself", choice(2, PrintRange::All, 0, {}, 3, true, true), {0, 1}},
    {"collated copies as repeated sets",
     choice(2, PrintRange::All, 0, {}, 3, true, false),
     {0, 1, 0, 1, 0, 1}},
    {"uncollated copies as repeated pages", choice(2, PrintRange::All, 0, {}, 2, false, false), {0, 0, 1, 1}},
    {"copies of the current page", choice(3, PrintRange::CurrentPage, 2, {}, 2, false, false), {2, 2}},
    {"no copy count still prints once", choice(1, PrintRange::All, 0, {}, 0, true, false), {0}},
    {"an empty report prints nothing", choice(0, PrintRange::All, 0, {}, 2, true, false), {}},
};

TEST(PagesToPrint, FollowTheDialogsChoices) {
    for (const PrintCase& c : kCases) {
        EXPECT_EQ(pagesToPrint(c.choice), c.pages) << c.name;
    }
}

}  // namespace
}  // namespace qelvane::report
