#pragma once
// The rows of the window's table that have been read, a page at a time. The view asks for a row; the
// cache says which pages to read for it (its own and the pages around it, those neither kept nor asked
// for already), takes the answers of the current generation only, and keeps a bounded number of pages,
// dropping the one used longest ago. A new query starts a new generation, so that an answer to an older
// query, arriving late from the worker, is dropped instead of shown in the wrong rows.

#include "panel/review/Review.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qelvane::panel {

class PageCache {
  public:
    // Pages of `pageSize` rows; at most `pagesKept` of them kept; `pagesAround` pages on each side of
    // the row asked for are read with it.
    PageCache(int pageSize, std::size_t pagesKept, int pagesAround);

    // Forgets every page and every page asked for; answers of older generations are dropped from now.
    std::uint64_t reset();
    std::uint64_t generation() const { return generation_; }
    // Sets the rows there are: pages past the end are neither read nor kept.
    void setRowCount(int rows) { rowCount_ = rows; }
    int rowCount() const { return rowCount_; }
    int pageSize() const { return pageSize_; }

    // The row when its page is kept, else null; a kept page becomes the one used last.
    const FileRow* row(int row);
    FileRow* editableRow(int row);
    // True while the row's page has been asked for and not answered.
    bool loading(int row) const;
    // The pages to read now for the row: its own first, then those around it, nearest first; each is
    // noted as asked for.
    std::vector<int> pagesToRead(int row);
    // An answer: kept, and true, when it belongs to the current generation; dropped otherwise.
    bool put(std::uint64_t generation, int page, std::vector<FileRow> rows);
    // A page that was asked for and will not come (a failed read, a request dropped by the worker): it
    // is asked for again when a row of it is wanted.
    void abandon(std::uint64_t generation, int page);
    // The first row of a page and one past its last.
    std::pair<int, int> rowsOf(int page) const;
    std::size_t pagesHeld() const { return pages_.size(); }

  private:
    using Pages = std::list<std::pair<int, std::vector<FileRow>>>;
    Pages::iterator find(int page);

    int pageSize_;
    std::size_t pagesKept_;
    int pagesAround_;
    int rowCount_ = 0;
    std::uint64_t generation_ = 0;
    Pages pages_;  // the page used last first
    std::unordered_map<int, Pages::iterator> index_;
    std::unordered_set<int> asked_;
};

}  // namespace qelvane::panel
