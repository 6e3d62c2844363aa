#pragma once
// The table of the panel's window: one row per file in the store, read on a thread of its own so that
// a slow or distant store never holds the window up. A new query (opening, sorting, filtering) is
// counted first, with the experts and files in the store; the rows come a page at a time as the view
// shows them, around the row asked for, and a row whose page is on its way says that it is loading.
// Late answers to an older query are dropped; only a bounded number of pages is kept.

#include "panel/qt/PageCache.h"
#include "panel/qt/RowLoader.h"
#include "panel/review/Review.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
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
        VersionColumn,
        ColumnCount
    };
    static constexpr int kPageSize = 64;
    static constexpr std::size_t kPagesKept = 128;
    static constexpr int kPagesAround = 2;

    // Rows are read from the source `rows` makes, on the model's reading thread; the review's status
    // and note are written through `review`. Empty until the first refresh, so that the filters and
    // the order can be set before rows are read.
    ExpertModel(Review& review, RowSourceMaker rows, QObject* parent = nullptr);
    ~ExpertModel() override;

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
    // Reads the query again, after files were added or another secretary changed the store; while the
    // store is out of reach what was read stays.
    void refresh();
    // True from a refresh until its count has come.
    bool counting() const { return counting_; }
    // The experts and the files in the store, whatever the filters; nothing until counted.
    const std::optional<StoreCounts>& storeCounts() const { return counts_; }
    const RowQuery& query() const { return query_; }
    // The row's file when its page has been read (without its memo); nothing while it is loading.
    std::optional<FileRow> fileAt(int row) const;
    std::optional<std::int64_t> idAt(int row) const;
    // Reads a file's faults and bytes on the reading thread; detailRead tells them.
    void readDetail(std::int64_t id) const;
    // The order used from the next refresh on.
    void setSortKey(int column, Qt::SortOrder order);
    // Edits and reads are left alone while the store is out of reach.
    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }

    // A column's width in the table until the person sets it, in pixels.
    static int defaultWidth(int column);
    // The text of a verdict as the table shows it: "通过", the first fault, or why the file is unreadable.
    static QString verdictText(const FileRow& row);
    // Which file of its expert a file is: "最新（共 2 个）", "较旧（共 2 个）", or "唯一" for an expert of
    // one file.
    static QString versionText(const FileRow& row);

  signals:
    // A read or a write of the store failed; the message says why, in Chinese.
    void storeFailed(const QString& message) const;
    // The count of the current query has come: the rows are there, to be read as they are shown.
    void counted();
    void detailRead(std::int64_t id, const FileDetail& detail);

  private:
    const FileRow* rowAt(int row) const;
    void tell(const QString& message) const;
    void countRead(std::uint64_t generation, int rows, const StoreCounts& counts);
    void pageRead(std::uint64_t generation, int page, const std::vector<FileRow>& rows);
    void pageDropped(std::uint64_t generation, int page);
    void readFailed(std::uint64_t generation, const QString& message);
    void pageChanged(int page);

    Review& review_;
    RowQuery query_;
    std::optional<StoreCounts> counts_;
    bool counting_ = false;
    bool readOnly_ = false;
    std::uint64_t failureTold_ = 0;  // the generation whose first failed read was told
    mutable PageCache cache_;
    std::unique_ptr<RowLoader> loader_;
};

}  // namespace qelvane::panel
