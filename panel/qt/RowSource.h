#pragma once
// Where the window's reading thread reads the table from: how many rows a query gives, a page of them
// in the query's order, how many experts and files the store holds, and a file's faults and bytes. The thread
// makes its source, uses it and destroys it itself: a database connection belongs to the thread that opened
// it.

#include "files/Result.h"
#include "panel/review/Review.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qelvane::panel {

// What the pane beside the table shows of a file: its faults and its bytes, for the printed page.
struct FileDetail {
    std::vector<StoredFault> faults;
    QByteArray bytes;
};

class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual Result<int> count(const RowQuery& query) = 0;
    virtual Result<StoreCounts> counts() = 0;
    // Rows `offset` to `offset + limit - 1` of the query, without the memo; a row removed since the
    // query was counted comes as a row with id 0, so that the others keep their places.
    virtual Result<std::vector<FileRow>> page(const RowQuery& query, int offset, int limit) = 0;
    virtual Result<FileDetail> detail(std::int64_t id) = 0;
};

using RowSourceMaker = std::function<Result<std::unique_ptr<RowSource>>()>;

// The rows of the store at `location` through the review layer, opened to read: a store that is not
// there is named, never made.
RowSourceMaker reviewRows(const QString& location);

}  // namespace qelvane::panel
