#include "panel/store/Writer.h"

#include "panel/store/Schema.h"
#include "panel/store/Sql.h"

#include <QDateTime>

#include <algorithm>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// How the upsert takes text. SQLite takes UTF-8 bytes that the statement casts to text, so that the
// examining threads encode the text, not SQLite on the writing thread; other servers take the QString.
// A null string stays NULL.
QVariant textValue(const QString& text, bool utf8) {
    if (text.isNull()) {
        return QVariant();
    }
    return utf8 ? QVariant(text.toUtf8()) : QVariant(text);
}

// The upsert's columns, in the order a row binds them.
QStringList upsertColumns() {
    const QStringList fixed = {u"path"_s,        u"size"_s,        u"modified_ns"_s, u"content_hash"_s,
                               u"raw"_s,         u"locked"_s,      u"verdict"_s,     u"error"_s,
                               u"fault_count"_s, u"first_fault"_s, u"expert_key"_s,  u"newest"_s,
                               u"vanished"_s,    u"added_at"_s,    u"updated_at"_s};
    return fixed + schema::valueColumns();
}

// The placeholder of the upsert's column at `position`. Named: Qt turns a positional placeholder
// into a name on every bind, a new string and a lookup for each value on the writing thread.
QString placeholder(qsizetype position) {
    return u":v%1"_s.arg(position);
}

QString upsertStatement(bool utf8) {
    const QStringList& values = schema::valueColumns();
    const QStringList all = upsertColumns();
    QStringList updates;
    for (const QString& column : all) {
        if (column != u"path"_s && column != u"added_at"_s) {
            updates << column + u" = excluded."_s + column;
        }
    }
    const QStringList fixedText = {u"path"_s,       u"content_hash"_s, u"error"_s,     u"first_fault"_s,
                                   u"expert_key"_s, u"added_at"_s,     u"updated_at"_s};
    QStringList marks;
    for (const QString& column : all) {
        const bool text = fixedText.contains(column) || values.contains(column);
        const QString mark = placeholder(marks.size());
        marks << (utf8 && text ? u"CAST(%1 AS TEXT)"_s.arg(mark) : mark);
    }
    return u"INSERT INTO expert_file ("_s + all.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) +
           u") ON CONFLICT (path) DO UPDATE SET "_s + updates.join(u", "_s) + u" RETURNING id"_s;
}

}  // namespace

RowWriter::RowWriter(Store& store, int batchSize)
    : db_(store.database()),
      utf8_(db_.driverName() == u"QSQLITE"_s),
      batchSize_(std::max(batchSize, 1)),
      stamp_(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
      transaction_(std::make_unique<sql::Transaction>(db_)),
      upsert_(sql::prepare(db_, upsertStatement(utf8_))),
      clearFaults_(sql::prepare(db_, u"DELETE FROM fault WHERE file_id = ?"_s)),
      addFault_(
          sql::prepare(db_, u"INSERT INTO fault (file_id, position, field, message) VALUES (?, ?, ?, ?)"_s)),
      reappear_(sql::prepare(db_, u"UPDATE expert_file SET vanished = 0 WHERE path = ?"_s)) {
    for (qsizetype i = 0; i < upsertColumns().size(); ++i) {
        placeholders_.push_back(placeholder(i));
    }
}

RowWriter::~RowWriter() = default;

EncodedRow RowWriter::encode(const FileRecord& r) const {
    auto text = [this](const QString& t) { return textValue(t, utf8_); };
    const bool readable = r.verdict != Verdict::Unreadable;
    const QVariant nothing;
    EncodedRow row;
    row.values.reserve(placeholders_.size());
    auto bind = [&](const QVariant& v) { row.values.push_back(v); };
    bind(text(r.path));
    bind(QVariant::fromValue(static_cast<qint64>(r.size)));
    bind(QVariant::fromValue(static_cast<qint64>(r.modifiedNs)));
    bind(r.contentHash.isEmpty() ? nothing : text(r.contentHash));
    bind(readable ? QVariant(r.raw) : nothing);
    bind(r.locked ? 1 : 0);
    bind(static_cast<int>(r.verdict));
    bind(text(r.error));
    bind(static_cast<int>(r.faults.size()));
    bind(r.faults.empty() ? nothing : text(r.faults.front().second));
    bind(text(r.expertKey));
    // Newest of its group until the groups are marked at the end of the scan; most experts send
    // one file, so that the marking then rewrites few rows. A readable file that names nobody is
    // an expert of its own.
    bind(readable ? 1 : 0);
    bind(0);
    bind(text(stamp_));
    bind(text(stamp_));
    const auto columns = static_cast<std::size_t>(schema::valueColumns().size());
    for (std::size_t i = 0; i < columns; ++i) {
        bind(readable && i < r.values.size() ? text(r.values[i]) : nothing);
    }
    row.faults = r.faults;
    return row;
}

std::int64_t RowWriter::write(const EncodedRow& row) {
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        upsert_.bindValue(placeholders_[i], row.values[i]);
    }
    sql::run(upsert_);
    if (!upsert_.next()) {
        throw StoreError(u"数据库没有返回新行的编号。"_s);
    }
    const QVariant id = upsert_.value(0);
    upsert_.finish();
    sql::run(clearFaults_, {id});
    for (std::size_t k = 0; k < row.faults.size(); ++k) {
        sql::run(addFault_, {id, static_cast<int>(k), row.faults[k].first, row.faults[k].second});
    }
    return id.toLongLong();
}

void RowWriter::reappear(const QString& path) {
    sql::run(reappear_, {path});
}

void RowWriter::countFile() {
    if (++inBatch_ >= batchSize_ && transaction_) {
        transaction_->commit();
        transaction_ = std::make_unique<sql::Transaction>(db_);
        inBatch_ = 0;
    }
}

void RowWriter::finish() {
    transaction_->commit();
    transaction_.reset();
}

std::vector<KnownFile> knownFiles(Store& store) {
    QSqlQuery q = sql::exec(
        store.database(),
        u"SELECT id, path, size, modified_ns, content_hash, expert_key, vanished, verdict FROM expert_file"_s);
    std::vector<KnownFile> known;
    while (q.next()) {
        known.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(),
                         q.value(3).toLongLong(), q.value(4).toString(), q.value(5).toString(),
                         q.value(6).toInt() != 0,
                         q.value(7).toInt() == static_cast<int>(Verdict::Unreadable)});
    }
    return known;
}

void markVanishedAndNewest(Store& store, const std::vector<std::int64_t>& vanished) {
    QSqlDatabase& db = store.database();
    sql::Transaction transaction(db);
    if (db.driverName() == u"QPSQL"_s) {
        sql::exec(db, u"LOCK TABLE expert_file IN SHARE ROW EXCLUSIVE MODE"_s);
    }
    QSqlQuery vanish = sql::prepare(db, u"UPDATE expert_file SET vanished = 1 WHERE id = ?"_s);
    for (const std::int64_t id : vanished) {
        sql::run(vanish, {QVariant::fromValue(id)});
    }
    // The newest file of each expert's group, among the files still there; a readable file without a
    // name is alone in its group. Only the rows whose mark changes are written: a row holds the file's
    // bytes, and rewriting every row would copy them all.
    const QString newest =
        u"CASE WHEN vanished = 0 AND verdict <> %1 AND (expert_key IS NULL OR id = "
        "(SELECT d.id FROM expert_file d WHERE d.expert_key = expert_file.expert_key AND d.vanished = 0 "
        "ORDER BY d.modified_ns DESC, d.id DESC LIMIT 1)) THEN 1 ELSE 0 END"_s.arg(
            static_cast<int>(Verdict::Unreadable));
    sql::exec(db, u"UPDATE expert_file SET newest = %1 WHERE newest <> %1"_s.arg(newest));
    transaction.commit();
}

}  // namespace qelvane::panel
