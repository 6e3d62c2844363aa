/*
 * Serves the rows of the store to a table view without waiting for reads. refresh() empties the
 * cache, which starts a new generation, and asks loader_ for a count; countRead() inserts that
 * many rows, and rowAt() then requests pages as data() meets rows that are not kept. Count and
 * page answers carry their generation, which is compared with the cache's before they change the
 * table. Edits go through review_ first and reach the cached row only once written. While
 * readOnly_ is set, counts, page requests and edits stop, and the rows already read stay visible.
 */
#include "panel/qt/ExpertModel.h"

#include "form/Catalogue.h"
#include "panel/Fields.h"
#include "text/qt/QtText.h"

#include <QColor>
#include <QDateTime>
#include <QFileInfo>

#include <array>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// Describes one table column; orderBy is both the key the query sorts by and the name under which
// the search looks at the column.
struct ColumnSpec {
    QString header;
    int field;  // entry-panel index of the stored control shown, -1 for the panel's own columns
    QString orderBy;
    int width;
};

// The entries must stand in the order of ExpertModel::Column, because the enum's values index this
// array: NoteColumn is 2 and so takes the third entry. A column added to one has to be added at
// the same place in the other.
const std::array<ColumnSpec, ExpertModel::ColumnCount>& columns() {
    static const std::array<ColumnSpec, ExpertModel::ColumnCount> specs = {{
        {u"结论"_s, -1, u"verdict"_s, 220},
        {u"审核状态"_s, -1, u"status"_s, 72},
        {u"备注"_s, -1, u"note"_s, 140},
        {u"姓名"_s, idx::edit1, u"edit1"_s, 72},
        {u"性别"_s, idx::comboBox1, u"combobox1"_s, 44},
        {u"出生年月"_s, idx::edit2, u"edit2"_s, 92},
        {u"工作单位"_s, idx::edit4, u"edit4"_s, 180},
        {u"技术职称"_s, idx::edit6, u"edit6"_s, 90},
        {u"一级专业"_s, idx::comboBox6, u"combobox6"_s, 100},
        {u"二级专业"_s, idx::comboBox7, u"combobox7"_s, 120},
        {u"省份"_s, idx::ComboBox9, u"combobox9"_s, 70},
        {u"手机"_s, idx::edit26, u"edit26"_s, 100},
        {u"电子邮箱"_s, idx::edit27, u"edit27"_s, 160},
        {u"单位同意"_s, idx::comboBox8, u"combobox8"_s, 64},
        {u"文件"_s, -1, u"path"_s, 160},
        {u"同一专家"_s, -1, u"newest"_s, 100},
    }};
    return specs;
}

// Translates the entry-panel index into a position in row.values. A field that is not stored, or a
// row with fewer values, gives an empty string instead of reading out of range.
QString fieldValue(const FileRow& row, int field) {
    const int position = storedPosition(field);
    return position >= 0 && position < row.values.size() ? row.values[position].trimmed() : QString();
}

// The label of the field in the form window, for a header's tool tip.
QString fieldLabel(int field) {
    const int position = storedPosition(field);
    return position < 0 ? QString() : toQString(storedFields()[static_cast<std::size_t>(position)].label);
}

}  // namespace

ExpertModel::ExpertModel(Review& review, RowSourceMaker rows, QObject* parent)
    : QAbstractTableModel(parent),
      review_(review),
      cache_(kPageSize, kPagesKept, kPagesAround),
      loader_(std::make_unique<RowLoader>(std::move(rows))) {
    // The search looks at every column shown that holds text.
    for (const ColumnSpec& spec : columns()) {
        if (spec.orderBy != u"newest"_s) {
            query_.searchColumns << spec.orderBy;
        }
    }
    // The verdict column shows a fault or the reason a file is unreadable instead of a bare
    // verdict, so these two are searched as well although no column is ordered by them.
    query_.searchColumns << u"first_fault"_s << u"error"_s;
    connect(loader_.get(), &RowLoader::counted, this, &ExpertModel::countRead);
    connect(loader_.get(), &RowLoader::pageRead, this, &ExpertModel::pageRead);
    connect(loader_.get(), &RowLoader::pageDropped, this, &ExpertModel::pageDropped);
    connect(loader_.get(), &RowLoader::failed, this, &ExpertModel::readFailed);
    connect(loader_.get(), &RowLoader::detailRead, this, &ExpertModel::detailRead);
    // The file's id is dropped here, and each failed detail is told, unlike failed reads of a
    // query, which readFailed() tells once per generation.
    connect(loader_.get(), &RowLoader::detailFailed, this,
            [this](std::int64_t, const QString& message) { emit storeFailed(message); });
}

ExpertModel::~ExpertModel() = default;

int ExpertModel::defaultWidth(int column) {
    return column >= 0 && column < ColumnCount ? columns()[static_cast<std::size_t>(column)].width : 100;
}

QString ExpertModel::verdictText(const FileRow& row) {
    switch (row.verdict) {
        case Verdict::Passed:
            break;
        case Verdict::Faults:
            return firstFaultText(row);
        case Verdict::Unreadable:
            return unreadableText(row.error);
    }
    return verdictWord(row.verdict);
}

QString ExpertModel::versionText(const FileRow& row) {
    if (row.filesOfExpert <= 1) {
        return u"唯一"_s;
    }
    return (row.newest ? u"最新（共 %1 个）"_s : u"较旧（共 %1 个）"_s).arg(row.filesOfExpert);
}

int ExpertModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cache_.rowCount();
}

int ExpertModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// With this model as the context object, Qt discards the queued call if the model is destroyed
// first. The message is captured by value because the caller's string may be gone by the time it
// runs.
void ExpertModel::tell(const QString& message) const {
    // Told later: the view may be painting now, and the window answers with a box.
    QMetaObject::invokeMethod(
        const_cast<ExpertModel*>(this), [this, message] { emit storeFailed(message); }, Qt::QueuedConnection);
}

// The pointer leads into a page held by cache_ and is good only until that page is replaced,
// evicted or cleared, so callers use or copy it at once. A null result usually means that the page
// has just been requested or is on its way; its arrival is announced through dataChanged.
const FileRow* ExpertModel::rowAt(int row) const {
    if (const FileRow* file = cache_.row(row)) {
        return file->id != 0 ? file : nullptr;  // a row removed since the count stays empty
    }
    // Out of reach: show what was read before, and ask for nothing until the store is back.
    if (!readOnly_) {
        // pagesToRead() notes each page it returns as asked for, so the many cells of one repaint
        // send a single request per page.
        for (int page : cache_.pagesToRead(row)) {
            loader_->page(cache_.generation(), query_, page, kPageSize);
        }
    }
    return nullptr;
}

std::optional<std::int64_t> ExpertModel::idAt(int row) const {
    const FileRow* file = rowAt(row);
    return file ? std::optional(file->id) : std::nullopt;
}

void ExpertModel::readDetail(std::int64_t id) const {
    loader_->detail(id);
}

// Returns a copy, which stays valid after the row's page has left the cache. Like idAt(), it may
// start a read when the row is not kept.
std::optional<FileRow> ExpertModel::fileAt(int row) const {
    const FileRow* file = rowAt(row);
    return file ? std::optional<FileRow>(*file) : std::nullopt;
}

QVariant ExpertModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const FileRow* row = nullptr;
    // Only the roles that depend on the row's contents look it up, so a query for a font or an
    // alignment does not start a read.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole ||
        role == Qt::ForegroundRole) {
        row = rowAt(index.row());
    }
    if (row == nullptr) {
        if (role == Qt::DisplayRole) {
            // Asked after rowAt(), which has by then noted the page as requested, so the loading
            // text appears from the first paint. Rows removed since the count, and rows not being
            // read, show only the ellipsis.
            const bool loading = cache_.loading(index.row());
            return loading && index.column() == 0 ? QVariant(u"正在读取……"_s) : QVariant(u"…"_s);
        }
        if (role == Qt::ForegroundRole) {
            return QColor(Qt::gray);
        }
        return {};
    }
    if (role == Qt::ForegroundRole) {
        // The older files of an expert are greyed: the table and the booklet take the newest.
        return row->filesOfExpert > 1 && !row->newest ? QVariant(QColor(Qt::darkGray)) : QVariant();
    }
    const ColumnSpec& spec = columns()[static_cast<std::size_t>(index.column())];
    switch (index.column()) {
        case VerdictColumn:
            return verdictText(*row);
        case StatusColumn:
            return statusText(row->status);
        case NoteColumn:
            return row->note;
        case FileColumn:
            // The cell shows the bare file name, while the tool tip and the edit role give the
            // whole path.
            return role == Qt::DisplayRole ? QFileInfo(row->path).fileName() : row->path;
        case VersionColumn:
            return versionText(*row);
        default:
            return fieldValue(*row, spec.field);
    }
}

QVariant ExpertModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const ColumnSpec& spec = columns()[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        return spec.header;
    }
    if (role == Qt::ToolTipRole && spec.field >= 0) {
        return fieldLabel(spec.field);
    }
    if (role == Qt::ToolTipRole && section == VersionColumn) {
        return u"同一专家有几个文件时，表格和名册取最新的一个"_s;
    }
    return {};
}

Qt::ItemFlags ExpertModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!readOnly_ && (index.column() == StatusColumn || index.column() == NoteColumn)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool ExpertModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || readOnly_ || !index.isValid() ||
        (index.column() != StatusColumn && index.column() != NoteColumn)) {
        return false;
    }
    // The edit needs a row that is already kept; unlike rowAt(), this does not ask for a missing
    // page. An id of 0 marks a removed row, which has nothing to write to.
    FileRow* row = cache_.editableRow(index.row());
    if (row == nullptr || row->id == 0) {
        return false;
    }
    if (index.column() == StatusColumn) {
        const std::optional<ReviewStatus> status = parseStatus(value.toString());
        if (!status) {
            return false;
        }
        // The store is written before the cached row changes, so after a failure the table still
        // shows what the store holds.
        if (const Result<> written = review_.setStatus(row->id, *status); !written) {
            tell(toQString(written.error().message()));
            return false;
        }
        row->status = *status;
    } else {
        if (const Result<> written = review_.setNote(row->id, value.toString()); !written) {
            tell(toQString(written.error().message()));
            return false;
        }
        row->note = value.toString();
    }
    // Only this cell is announced. The row keeps its place even if the new value no longer fits
    // the filter or the order, until the next refresh.
    emit dataChanged(index, index);
    return true;
}

// A column out of range leaves the earlier order in place; sort() refreshes all the same.
void ExpertModel::setSortKey(int column, Qt::SortOrder order) {
    if (column >= 0 && column < ColumnCount) {
        query_.orderBy = columns()[static_cast<std::size_t>(column)].orderBy;
        query_.descending = order == Qt::DescendingOrder;
    }
}

void ExpertModel::sort(int column, Qt::SortOrder order) {
    setSortKey(column, order);
    refresh();
}

// Replaces all four filters together, so a caller has to pass the ones it wants kept. While the
// model is read-only this only records them, since refresh() returns at once.
void ExpertModel::setFilter(const QString& search, std::optional<Verdict> verdict,
                            std::optional<ReviewStatus> status, const QString& province) {
    query_.search = search.trimmed();
    query_.verdict = verdict;
    query_.status = status;
    query_.province = province;
    refresh();
}

void ExpertModel::refresh() {
    if (readOnly_) {
        return;  // out of reach: what was read stays until the store is back
    }
    beginResetModel();
    // The cache is cleared between beginResetModel() and endResetModel(), as Qt requires when the
    // row count changes; rowCount() is 0 from here until countRead().
    const std::uint64_t generation = cache_.reset();
    loader_->forgetBefore(generation);
    // Set before the reset ends, so that a slot answering modelReset already sees counting() as
    // true. counts_ is left alone, and storeCounts() goes on giving the last totals until the new
    // ones arrive.
    counting_ = true;
    endResetModel();
    loader_->count(generation, query_);
}

void ExpertModel::countRead(std::uint64_t generation, int rows, const StoreCounts& counts) {
    if (generation != cache_.generation()) {
        return;
    }
    counts_ = counts;
    counting_ = false;
    // Qt does not accept an empty range in beginInsertRows(), so a query without matches inserts
    // nothing; counted() is emitted in either case.
    if (rows > 0) {
        beginInsertRows({}, 0, rows - 1);
        cache_.setRowCount(rows);
        endInsertRows();
    }
    emit counted();
}

// rowsOf() gives one past the last row, hence the subtraction. With 70 rows, page 1 covers 64 up
// to 70 and rows 64 to 69 are announced; a page past the end gives no rows and no signal.
void ExpertModel::pageChanged(int page) {
    const auto [first, last] = cache_.rowsOf(page);
    if (first < last) {
        emit dataChanged(index(first, 0), index(last - 1, ColumnCount - 1));
    }
}

void ExpertModel::pageRead(std::uint64_t generation, int page, const std::vector<FileRow>& rows) {
    if (cache_.put(generation, page, rows)) {
        pageChanged(page);
    }
}

void ExpertModel::pageDropped(std::uint64_t generation, int page) {
    // The page has to be released before the view is told: the repaint leads back to rowAt(),
    // which would not request a page still noted as asked for.
    cache_.abandon(generation, page);
    if (generation == cache_.generation()) {
        pageChanged(page);  // asked for again if it is still in sight
    }
}

void ExpertModel::readFailed(std::uint64_t generation, const QString& message) {
    if (generation == cache_.generation()) {
        counting_ = false;
    }
    // One box for a query, however many of its pages fail.
    if (generation != failureTold_) {
        failureTold_ = generation;
        emit storeFailed(message);
    }
}

void ExpertModel::setReadOnly(bool readOnly) {
    if (readOnly_ == readOnly) {
        return;
    }
    readOnly_ = readOnly;
    if (rowCount() > 0) {
        // flags() now answers differently for these two adjacent columns, so the view is told
        // about them in all rows. An empty table has no valid index to name.
        emit dataChanged(index(0, StatusColumn), index(rowCount() - 1, NoteColumn));
    }
}

}  // namespace qelvane::panel
