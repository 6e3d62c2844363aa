/*
 * Keeps pages in a list ordered by use, with index_ pointing to each page's place in it and asked_
 * holding the pages still awaited. pagesToRead() adds to asked_, and put() or abandon() takes away
 * from it. pages_ and index_ have to change together, or index_ would hold iterators to erased
 * pages.
 */
#include "panel/qt/PageCache.h"

#include <algorithm>

namespace qelvane::panel {

PageCache::PageCache(int pageSize, std::size_t pagesKept, int pagesAround)
    : pageSize_(std::max(1, pageSize)),
      pagesKept_(std::max<std::size_t>(1, pagesKept)),
      pagesAround_(std::max(0, pagesAround)) {}

std::uint64_t PageCache::reset() {
    pages_.clear();
    index_.clear();
    asked_.clear();
    rowCount_ = 0;
    return ++generation_;
}

PageCache::Pages::iterator PageCache::find(int page) {
    const auto found = index_.find(page);
    if (found == index_.end()) {
        return pages_.end();
    }
    // splice() moves the list node without copying it, so the iterator stored in index_ stays
    // valid.
    pages_.splice(pages_.begin(), pages_, found->second);
    return found->second;
}

FileRow* PageCache::editableRow(int row) {
    if (row < 0 || row >= rowCount_) {
        return nullptr;
    }
    const auto page = find(row / pageSize_);
    if (page == pages_.end()) {
        return nullptr;
    }
    const auto at = static_cast<std::size_t>(row % pageSize_);
    // A page may have come back with fewer rows than its place in the count promises; such a row
    // gives null.
    return at < page->second.size() ? &page->second[at] : nullptr;
}

const FileRow* PageCache::row(int row) {
    return editableRow(row);
}

bool PageCache::loading(int row) const {
    return row >= 0 && row < rowCount_ && asked_.contains(row / pageSize_);
}

std::pair<int, int> PageCache::rowsOf(int page) const {
    return {page * pageSize_, std::min(rowCount_, (page + 1) * pageSize_)};
}

std::vector<int> PageCache::pagesToRead(int row) {
    std::vector<int> pages;
    if (row < 0 || row >= rowCount_) {
        return pages;
    }
    const int last = (rowCount_ - 1) / pageSize_;
    const int middle = row / pageSize_;
    const auto wanted = [&](int page) {
        // With 64 rows a page and two pages around, row 200 lies on page 3 and gives 3, 4, 2, 5,
        // 1, less those past either end, kept or already asked for.
        if (page >= 0 && page <= last && !index_.contains(page) && asked_.insert(page).second) {
            pages.push_back(page);
        }
    };
    wanted(middle);
    for (int distance = 1; distance <= pagesAround_; ++distance) {
        wanted(middle + distance);
        wanted(middle - distance);
    }
    return pages;
}

bool PageCache::put(std::uint64_t generation, int page, std::vector<FileRow> rows) {
    // An answer that nobody is waiting for is refused too, even in the current generation.
    if (generation != generation_ || !asked_.erase(page)) {
        return false;
    }
    if (const auto found = index_.find(page); found != index_.end()) {
        pages_.erase(found->second);
        index_.erase(found);
    }
    pages_.emplace_front(page, std::move(rows));
    index_.emplace(page, pages_.begin());
    // The new page stands at the front and at least one page is kept, so it is not the one
    // evicted.
    while (pages_.size() > pagesKept_) {
        index_.erase(pages_.back().first);
        pages_.pop_back();
    }
    return true;
}

void PageCache::abandon(std::uint64_t generation, int page) {
    if (generation == generation_) {
        asked_.erase(page);
    }
}

}  // namespace qelvane::panel
