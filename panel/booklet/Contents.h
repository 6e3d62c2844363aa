#pragma once
// The booklet's contents: a table of the experts (name, employer, province, verdict, page number) over
// as many A4 pages as it needs, laid out as report pages so that the report's own code draws them.

#include "report/Prepare.h"
#include "text/Text.h"

#include <vector>

namespace qelvane::panel {

struct ContentsEntry {
    Text name, employer, province, verdict;
    int page = 0;  // 1-based page number in the booklet
};

// Rows of the table on one page.
constexpr int kContentsRowsPerPage = 36;

// Pages the contents of `entries` experts take.
int contentsPageCount(std::size_t entries);

// The contents pages, on the paper of `paper`.
std::vector<report::PreparedPage> contentsPages(const std::vector<ContentsEntry>& entries,
                                                const report::PreparedPage& paper);

}  // namespace qelvane::panel
