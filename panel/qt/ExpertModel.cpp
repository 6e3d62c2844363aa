#include "panel/qt/ExpertModel.h"

#include "form/Catalogue.h"
#include "panel/Fields.h"
#include "text/qt/QtText.h"

#include <QDateTime>
#include <QFileInfo>

#include <array>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

struct ColumnSpec {
    QString header;
    int field;  // entry-panel index of the stored control shown, -1 for the panel's own columns
    QString orderBy;
    int width;
};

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
    }};
    return specs;
}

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

ExpertModel::ExpertModel(Review& review, QObject* parent) : QAbstractTableModel(parent), review_(review) {
    // The search looks at every column shown.
    for (const ColumnSpec& spec : columns()) {
        query_.searchColumns << spec.orderBy;
    }
    query_.searchColumns << u"first_fault"_s << u"error"_s;
}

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

int ExpertModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

bool ExpertModel::ensureIds(int row) const {
    if (ids_[static_cast<std::size_t>(row)] != 0) {
        return true;
    }
    if (readOnly_) {
        return false;
    }
    RowQuery chunk = query_;
    chunk.offset = row / kIdChunk * kIdChunk;
    chunk.limit = kIdChunk;
    if (const Result<std::vector<std::int64_t>> ids = review_.ids(chunk); ids) {
        std::copy_n(ids.value().begin(),
                    std::min(ids.value().size(), ids_.size() - static_cast<std::size_t>(chunk.offset)),
                    ids_.begin() + chunk.offset);
    } else {
        failed(ids.error());
    }
    return ids_[static_cast<std::size_t>(row)] != 0;
}

int ExpertModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

void ExpertModel::failed(const Error& error) const {
    // Told later: the view may be painting now, and the window answers with a box.
    QMetaObject::invokeMethod(
        const_cast<ExpertModel*>(this),
        [this, message = toQString(error.message())] { emit storeFailed(message); }, Qt::QueuedConnection);
}

const FileRow* ExpertModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(ids_.size())) {
        return nullptr;
    }
    const int page = row / kPageSize;
    auto found = pageIndex_.find(page);
    if (found == pageIndex_.end()) {
        // Out of reach: show what was read before, and try nothing until the store is back.
        if (readOnly_ || !ensureIds(page * kPageSize)) {
            return nullptr;
        }
        const auto first = ids_.begin() + page * kPageSize;
        const auto last =
            ids_.begin() + std::min<std::size_t>(ids_.size(), static_cast<std::size_t>(page + 1) * kPageSize);
        // The table shows no memo; leaving it out keeps a page small however long the memos are.
        Result<std::vector<FileRow>> rows = review_.rows(std::vector<std::int64_t>(first, last), false);
        if (!rows) {
            failed(rows.error());
            return nullptr;
        }
        pages_.emplace_front(page, std::move(rows).value());
        found = pageIndex_.emplace(page, pages_.begin()).first;
        if (pages_.size() > kPagesKept) {
            pageIndex_.erase(pages_.back().first);
            pages_.pop_back();
        }
    } else if (found->second != pages_.begin()) {
        pages_.splice(pages_.begin(), pages_, found->second);
    }
    const std::vector<FileRow>& rows = found->second->second;
    const std::size_t at = static_cast<std::size_t>(row % kPageSize);
    // A row deleted since the ids were read is missing from its page.
    return at < rows.size() && rows[at].id == ids_[static_cast<std::size_t>(row)] ? &rows[at] : nullptr;
}

std::optional<std::int64_t> ExpertModel::idAt(int row) const {
    return row >= 0 && row < static_cast<int>(ids_.size()) && ensureIds(row)
               ? std::optional(ids_[static_cast<std::size_t>(row)])
               : std::nullopt;
}

std::optional<FileRow> ExpertModel::fileAt(int row) const {
    const FileRow* file = rowAt(row);
    return file ? std::optional<FileRow>(*file) : std::nullopt;
}

QVariant ExpertModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const FileRow* row = rowAt(index.row());
    if (row == nullptr) {
        return role == Qt::DisplayRole ? QVariant(u"…"_s) : QVariant();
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
            return role == Qt::DisplayRole ? QFileInfo(row->path).fileName() : row->path;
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
    if (role != Qt::EditRole || readOnly_ ||
        (index.column() != StatusColumn && index.column() != NoteColumn)) {
        return false;
    }
    const FileRow* current = rowAt(index.row());
    if (current == nullptr) {
        return false;
    }
    FileRow& row = const_cast<FileRow&>(*current);
    if (index.column() == StatusColumn) {
        const std::optional<ReviewStatus> status = parseStatus(value.toString());
        if (!status) {
            return false;
        }
        if (const Result<> written = review_.setStatus(row.id, *status); !written) {
            failed(written.error());
            return false;
        }
        row.status = *status;
    } else {
        if (const Result<> written = review_.setNote(row.id, value.toString()); !written) {
            failed(written.error());
            return false;
        }
        row.note = value.toString();
    }
    emit dataChanged(index, index);
    return true;
}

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

void ExpertModel::setFilter(const QString& search, std::optional<Verdict> verdict,
                            std::optional<ReviewStatus> status, const QString& province) {
    query_.search = search.trimmed();
    query_.verdict = verdict;
    query_.status = status;
    query_.province = province;
    refresh();
}

void ExpertModel::reload() {
    // What was read stays when the store cannot be read: out of reach, the table goes on showing it.
    // In the plain order of the listing index the ids are read a chunk at a time as rows are shown;
    // any other order or filter needs the whole list sorted once, which is read at once.
    const bool plain = query_.search.isEmpty() && !query_.verdict && !query_.status &&
                       query_.province.isEmpty() && (query_.orderBy.isEmpty() || query_.orderBy == u"path"_s);
    std::vector<std::int64_t> ids;
    Result<int> total = review_.count(plain ? query_ : RowQuery{});
    if (total && plain) {
        ids.assign(static_cast<std::size_t>(total.value()), 0);
    } else if (total) {
        Result<std::vector<std::int64_t>> read = review_.ids(query_);
        if (!read) {
            failed(read.error());
            return;
        }
        ids = std::move(read).value();
    }
    if (!total) {
        failed(total.error());
        return;
    }
    ids_ = std::move(ids);
    total_ = total.value();
    pages_.clear();
    pageIndex_.clear();
}

void ExpertModel::refresh() {
    beginResetModel();
    reload();
    endResetModel();
}

void ExpertModel::setReadOnly(bool readOnly) {
    if (readOnly_ == readOnly) {
        return;
    }
    readOnly_ = readOnly;
    if (!ids_.empty()) {
        emit dataChanged(index(0, StatusColumn), index(rowCount() - 1, NoteColumn));
    }
}

}  // namespace qelvane::panel
