#pragma once
// The table of the panel's window: one row per file in the store, fetched lazily. Opening, sorting or
// filtering reads only the ordered row ids (an index scan for the default order); the rows themselves
// are read a page at a time as the view shows them, and only a bounded number of pages is kept.

#include "panel/review/Review.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qelvane::panel {

class ExpertModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        VerdictColumn,
        StatusColumn,
        NoteColumn,
        NameColumn,
        SexColumn,
        BirthColumn,
        EmployerColumn,
        TitleColumn,
        FirstSpecialityColumn,
        SecondSpecialityColumn,
        ProvinceColumn,
        MobileColumn,
        EmailColumn,
        AgreementColumn,
        FileColumn,
        ColumnCount
    };
    static constexpr int kPageSize = 64;
    static constexpr std::size_t kPagesKept = 128;
    static constexpr int kIdChunk = 4096;

    // Empty until the first refresh, so that the filters and the order can be set before rows are read.
    explicit ExpertModel(Review& review, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The status (by its text) and the note are written to the store at once.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    // Filters: an empty search, no verdict, no status or an empty province let every row through.
    void setFilter(const QString& search, std::optional<Verdict> verdict, std::optional<ReviewStatus> status,
                   const QString& province);
    // Reads the row ids again, after files were added or another secretary changed the store.
    void refresh();
    // Files in the store, whatever the filters.
    int totalCount() const { return total_; }
    // The row's file, read from the store if need be (without its memo); nothing when the store
    // cannot be read.
    std::optional<FileRow> fileAt(int row) const;
    std::optional<std::int64_t> idAt(int row) const;
    // The order used from the next refresh on.
    void setSortKey(int column, Qt::SortOrder order);
    // Edits are refused while the store is out of reach.
    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }

    // A column's width in the table until the person sets it, in pixels.
    static int defaultWidth(int column);
    // The text of a verdict as the table shows it: "通过", the first fault, or why the file is unreadable.
    static QString verdictText(const FileRow& row);

  signals:
    // A read or a write of the store failed; the message says why, in Chinese.
    void storeFailed(const QString& message) const;

  private:
    const FileRow* rowAt(int row) const;
    // Reads the chunk of ids that holds the row's, if need be; false when it cannot be read.
    bool ensureIds(int row) const;
    void reload();
    void failed(const Error& error) const;

    Review& review_;
    RowQuery query_;
    // The rows' ids in the table's order; 0 where not read yet.
    mutable std::vector<std::int64_t> ids_;
    int total_ = 0;
    bool readOnly_ = false;
    // Pages of rows read so far, the most recently used first.
    mutable std::list<std::pair<int, std::vector<FileRow>>> pages_;
    mutable std::unordered_map<int, decltype(pages_)::iterator> pageIndex_;
};

}  // namespace qelvane::panel
