/*
 * Reads the table's rows through a Review in one of two ways. An unfiltered query in path order is
 * counted and paged by the store itself; any other query has its whole id list read once, kept in
 * sorted_ and sliced page by page. Either way page() arrives at a list of ids, fetches their rows
 * and puts them in the order of that list. count() renews the kept list, so pages of the same
 * query that follow are cut from the list that was counted. The maker at the end opens a new
 * Review for each source.
 */
#include "panel/qt/RowSource.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

class ReviewRows : public RowSource {
  public:
    explicit ReviewRows(std::unique_ptr<Review> review) : review_(std::move(review)) {}

    Result<int> count(const RowQuery& query) override {
        if (plain(query)) {
            return review_->count(query);
        }
        sorted_.reset();  // counted anew: the store may have changed since
        const Result<const std::vector<std::int64_t>*> ids = idsOf(query);
        if (!ids) {
            return ids.error();
        }
        return static_cast<int>(ids.value()->size());
    }

    Result<StoreCounts> counts() override { return review_->counts(); }

    Result<FileDetail> detail(std::int64_t id) override {
        Result<std::vector<StoredFault>> faults = review_->faults(id);
        if (!faults) {
            return faults.error();
        }
        Result<QByteArray> bytes = review_->raw(id);
        if (!bytes) {
            return bytes.error();
        }
        return FileDetail{std::move(faults).value(), std::move(bytes).value()};
    }

    Result<std::vector<FileRow>> page(const RowQuery& query, int offset, int limit) override {
        std::vector<std::int64_t> ids;
        if (plain(query)) {
            // The listing index gives a page of the plain order at once.
            RowQuery range = query;
            range.offset = offset;
            range.limit = limit;
            Result<std::vector<std::int64_t>> read = review_->ids(range);
            if (!read) {
                return read.error();
            }
            ids = std::move(read).value();
        } else {
            const Result<const std::vector<std::int64_t>*> all = idsOf(query);
            if (!all) {
                return all.error();
            }
            const std::vector<std::int64_t>& list = *all.value();
            // Cuts the asked range to the list: of 100 ids, offset 64 and limit 64 give positions
            // 64 to 99, while offset 128 is clamped to 100 and gives none.
            const auto first = static_cast<std::size_t>(std::clamp(offset, 0, static_cast<int>(list.size())));
            const std::size_t last =
                std::min(list.size(), first + static_cast<std::size_t>(std::max(0, limit)));
            ids.assign(list.begin() + static_cast<std::ptrdiff_t>(first),
                       list.begin() + static_cast<std::ptrdiff_t>(last));
        }
        // The table shows no memo; leaving it out keeps a page small however long the memos are.
        Result<std::vector<FileRow>> read = review_->rows(ids, false);
        if (!read) {
            return read.error();
        }
        std::unordered_map<std::int64_t, FileRow> byId;
        for (FileRow& row : read.value()) {
            byId.emplace(row.id, std::move(row));
        }
        // One default row per id, filled by looking the id up, so the result does not depend on
        // the order in which rows() answers. An id without a row keeps its default entry, and the
        // rows after it do not shift.
        std::vector<FileRow> rows(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (const auto found = byId.find(ids[i]); found != byId.end()) {
                rows[i] = std::move(found->second);
            }
        }
        return rows;
    }

  private:
    // The plain order of the listing index, unfiltered: its pages are read by range. Any other order or
    // filter needs the whole list sorted once, kept for the pages of the same query.
    static bool plain(const RowQuery& query) {
        return query.search.isEmpty() && !query.verdict && !query.status && query.province.isEmpty() &&
               (query.orderBy.isEmpty() || query.orderBy == u"path"_s);
    }

    Result<const std::vector<std::int64_t>*> idsOf(const RowQuery& query) {
        if (!sorted_ || sorted_->first != query) {
            // Cleared before reading, so a failure leaves no list behind and the next call reads
            // again.
            sorted_.reset();
            Result<std::vector<std::int64_t>> read = review_->ids(query);
            if (!read) {
                return read.error();
            }
            sorted_.emplace(query, std::move(read).value());
        }
        // Points into sorted_ and holds only until the list is next replaced or cleared; the
        // callers use it at once.
        return &sorted_->second;
    }

    std::unique_ptr<Review> review_;
    std::optional<std::pair<RowQuery, std::vector<std::int64_t>>> sorted_;
};

}  // namespace

RowSourceMaker reviewRows(const QString& location) {
    // The location is captured by value because the maker is called later and perhaps repeatedly;
    // each call opens a Review of its own.
    return [location]() -> Result<std::unique_ptr<RowSource>> {
        Result<std::unique_ptr<Review>> opened = Review::open(location, Review::Access::Read);
        if (!opened) {
            return opened.error();
        }
        return std::unique_ptr<RowSource>(std::make_unique<ReviewRows>(std::move(opened).value()));
    };
}

}  // namespace qelvane::panel
