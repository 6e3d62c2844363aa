/*
 * Walks the pages in ascending order, keeps those in the chosen range and repeats them if the
 * printer makes no copies itself.
 */
#include "report/PrintChoice.h"

#include <algorithm>

namespace qelvane::report {

namespace {

bool chosen(const PrintChoice& choice, int page) {
    switch (choice.range) {
        case PrintRange::All:
            return true;
        case PrintRange::CurrentPage:
            return page == choice.currentPage;
        case PrintRange::Pages:
            // Spans count from 1, page from 0. Pages are tested against spans, so overlapping
            // spans give a page once.
            return std::any_of(choice.spans.begin(), choice.spans.end(),
                               [page](const PageSpan& s) { return s.from <= page + 1 && page + 1 <= s.to; });
    }
    return false;
}

}  // namespace

std::vector<int> pagesToPrint(const PrintChoice& choice) {
    std::vector<int> pages;
    for (int p = 0; p < choice.pageCount; ++p) {
        if (chosen(choice, p)) {
            pages.push_back(p);
        }
    }
    if (choice.printerMakesCopies) {
        return pages;
    }
    // Zero or negative copies count as one.
    const int copies = std::max(choice.copies, 1);
    std::vector<int> job;
    job.reserve(pages.size() * static_cast<std::size_t>(copies));
    // Pages 0 and 1 twice: 0, 1, 0, 1 when collated, else 0, 0, 1, 1.
    if (choice.collate) {
        for (int c = 0; c < copies; ++c) {
            job.insert(job.end(), pages.begin(), pages.end());
        }
    } else {
        for (int p : pages) {
            job.insert(job.end(), static_cast<std::size_t>(copies), p);
        }
    }
    return job;
}

}  // namespace qelvane::report
