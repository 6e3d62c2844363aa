#include "panel/store/Store.h"

#include "panel/Fields.h"
#include "panel/store/Schema.h"
#include "panel/store/Sql.h"
#include "text/qt/QtText.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <unordered_map>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return u"qelvane-panel-store-%1"_s.arg(counter++);
}

// A server named as postgresql://user:password@host:port/database?host=/socket/folder
void configureServer(QSqlDatabase& db, const QUrl& url) {
    db.setHostName(url.host());
    if (url.port() > 0) {
        db.setPort(url.port());
    }
    db.setUserName(url.userName());
    db.setPassword(url.password());
    db.setDatabaseName(url.path().mid(1));
    const QUrlQuery query(url);
    if (query.hasQueryItem(u"host"_s)) {
        db.setHostName(query.queryItemValue(u"host"_s, QUrl::FullyDecoded));
    }
}

QSqlDatabase connect(const QString& location, const QString& name) {
    const qsizetype schemeEnd = location.indexOf(u"://"_s);
    if (schemeEnd > 0) {
        const QUrl url(location);
        if (url.scheme() != u"postgresql"_s && url.scheme() != u"postgres"_s) {
            throw StoreError(u"不支持的数据库地址：%1"_s.arg(Store::shownLocation(location)));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        configureServer(db, url);
        return db;
    }
    const QFileInfo info(location);
    if (!QDir().mkpath(info.absolutePath())) {
        throw StoreError(u"无法创建数据库所在的文件夹：%1"_s.arg(info.absolutePath()));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(location);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    return db;
}

const QString kRowColumns =
    u"f.id, f.path, f.size, f.modified_ns, f.content_hash, f.verdict, f.error, f.fault_count, f.first_fault, "
    "f.locked, f.expert_key, f.newest, f.vanished, f.status, f.note, f.added_at, f.updated_at, "
    "CASE WHEN f.expert_key IS NULL THEN 1 - f.vanished ELSE "
    "(SELECT COUNT(*) FROM expert_file d WHERE d.expert_key = f.expert_key AND d.vanished = 0) END"_s;
constexpr int kFixedColumns = 18;

FileRow rowFrom(const QSqlQuery& q) {
    FileRow row;
    row.id = q.value(0).toLongLong();
    row.path = q.value(1).toString();
    row.size = q.value(2).toLongLong();
    row.modifiedNs = q.value(3).toLongLong();
    row.contentHash = q.value(4).toString();
    row.verdict = static_cast<Verdict>(q.value(5).toInt());
    row.error = q.value(6).toString();
    row.faultCount = q.value(7).toInt();
    row.firstFault = q.value(8).toString();
    row.locked = q.value(9).toInt() != 0;
    row.expertKey = q.value(10).toString();
    row.newest = q.value(11).toInt() != 0;
    row.vanished = q.value(12).toInt() != 0;
    row.status = parseStatus(q.value(13).toString()).value_or(ReviewStatus::Pending);
    row.note = q.value(14).toString();
    row.addedAt = q.value(15).toString();
    row.updatedAt = q.value(16).toString();
    row.filesOfExpert = q.value(17).toInt();
    if (row.verdict != Verdict::Unreadable) {
        for (int i = 0; i < schema::valueColumns().size(); ++i) {
            row.values << q.value(kFixedColumns + i).toString();
        }
    }
    return row;
}

// The WHERE clause of a query and the values it binds, in order.
struct Condition {
    QString where;
    QVariantList values;
};

// Whether a name is a column of expert_file that a query may search or order by.
bool knownColumn(const QString& name) {
    static const QStringList fixed = {u"path"_s,        u"verdict"_s,    u"error"_s,
                                      u"first_fault"_s, u"status"_s,     u"note"_s,
                                      u"added_at"_s,    u"updated_at"_s, u"modified_ns"_s};
    return fixed.contains(name) || schema::valueColumns().contains(name);
}

// The ORDER BY clause: the column asked for (a missing value as an empty text, so that SQLite and
// PostgreSQL agree), then the path, which is unique.
QString orderOf(const RowQuery& query) {
    const QString direction = query.descending ? u" DESC"_s : QString();
    if (query.orderBy.isEmpty() || query.orderBy == u"path"_s || !knownColumn(query.orderBy)) {
        return u" ORDER BY f.path"_s + direction;
    }
    const bool nullable = schema::valueColumns().contains(query.orderBy) || query.orderBy == u"error"_s ||
                          query.orderBy == u"first_fault"_s;
    const QString key = nullable ? u"COALESCE(f.%1, '')"_s.arg(query.orderBy) : u"f."_s + query.orderBy;
    return u" ORDER BY "_s + key + direction + u", f.path"_s + direction;
}

QString likePattern(const QString& text) {
    QString escaped = text;
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + escaped + u"%"_s;
}

Condition conditionOf(const RowQuery& query) {
    QStringList parts;
    Condition c;
    if (!query.includeVanished) {
        parts << u"f.vanished = 0"_s;
    }
    if (query.newestOnly) {
        parts << u"f.newest = 1"_s;
    }
    if (query.passingOnly) {
        parts << u"f.verdict = 0"_s;
    }
    if (query.status) {
        parts << u"f.status = ?"_s;
        c.values << statusText(*query.status);
    }
    if (query.verdict) {
        parts << u"f.verdict = ?"_s;
        c.values << static_cast<int>(*query.verdict);
    }
    if (!query.province.isEmpty()) {
        parts << u"f.combobox9 = ?"_s;
        c.values << query.province;
    }
    if (!query.search.isEmpty()) {
        QStringList matches;
        const QString pattern = likePattern(query.search);
        for (const QString& column : query.searchColumns.isEmpty()
                                         ? QStringList{u"path"_s, u"edit1"_s, u"edit4"_s}
                                         : query.searchColumns) {
            if (knownColumn(column)) {
                // Letter case aside on both servers (SQLite's LIKE ignores it, PostgreSQL's does not).
                matches << u"LOWER(f.%1) LIKE LOWER(?) ESCAPE '\\'"_s.arg(column);
                c.values << pattern;
            }
        }
        parts << (matches.isEmpty() ? u"1 = 0"_s : u"("_s + matches.join(u" OR "_s) + u")"_s);
    }
    c.where = parts.isEmpty() ? QString() : u" WHERE "_s + parts.join(u" AND "_s);
    return c;
}

QSqlQuery runQuery(QSqlDatabase& db, const QString& statement, const QVariantList& values) {
    QSqlQuery q = sql::prepare(db, statement);
    for (int i = 0; i < values.size(); ++i) {
        q.bindValue(i, values[i]);
    }
    sql::run(q);
    return q;
}

}  // namespace

QString statusText(ReviewStatus status) {
    switch (status) {
        case ReviewStatus::Pending:
            return u"待审"_s;
        case ReviewStatus::Approved:
            return u"通过"_s;
        case ReviewStatus::Returned:
            return u"退回"_s;
    }
    return u"待审"_s;
}

std::optional<ReviewStatus> parseStatus(const QString& text) {
    for (ReviewStatus s : {ReviewStatus::Pending, ReviewStatus::Approved, ReviewStatus::Returned}) {
        if (text == statusText(s)) {
            return s;
        }
    }
    return std::nullopt;
}

QString Store::defaultLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/qelvane/panel.sqlite"_s;
}

QString Store::shownLocation(const QString& location) {
    if (!location.contains(u"://"_s)) {
        return location;
    }
    QUrl url(location);
    url.setPassword(QString());
    return url.toString();
}

std::unique_ptr<Store> Store::open(const QString& location) {
    const QString name = nextConnectionName();
    QSqlDatabase db = connect(location, name);
    if (!db.open()) {
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw StoreError(u"无法打开数据库 %1：%2"_s.arg(shownLocation(location), reason));
    }
    std::unique_ptr<Store> store(new Store(db, name));
    if (store->driverName() == u"QSQLITE"_s) {
        QSqlQuery pragma(store->db_);
        // Write-ahead logging: a crash at any moment leaves the last committed state.
        if (!pragma.exec(u"PRAGMA journal_mode = WAL"_s) || !pragma.next() ||
            pragma.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) != 0) {
            throw StoreError(u"数据库 %1 无法使用预写日志（WAL）模式。"_s.arg(location));
        }
        pragma.exec(u"PRAGMA synchronous = NORMAL"_s);
        pragma.exec(u"PRAGMA foreign_keys = ON"_s);
        // Rows read from the page cache through a mapping instead of copied by every read.
        pragma.exec(u"PRAGMA mmap_size = 1073741824"_s);
    }
    store->migrate();
    return store;
}

Store::Store(const QSqlDatabase& db, QString connectionName)
    : db_(db), connectionName_(std::move(connectionName)) {}

Store::~Store() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

QString Store::driverName() const {
    return db_.driverName();
}

int Store::schemaVersion() {
    QSqlQuery q = sql::exec(db_, u"SELECT version FROM schema_info"_s);
    return q.next() ? q.value(0).toInt() : 0;
}

void Store::migrate() {
    sql::Transaction transaction(db_);
    if (db_.driverName() == u"QPSQL"_s) {
        // Two secretaries opening a new shared store at once: the second waits for the first's schema.
        sql::exec(db_, u"SELECT pg_advisory_xact_lock(7423911)"_s);
    }
    if (!db_.tables().contains(u"schema_info"_s)) {
        sql::exec(db_, u"CREATE TABLE schema_info (version INTEGER NOT NULL)"_s);
        sql::exec(db_, u"INSERT INTO schema_info (version) VALUES (0)"_s);
    }
    const int version = schemaVersion();
    const std::vector<QStringList> steps = schema::migrations(schema::dialectOf(db_));
    if (version > static_cast<int>(steps.size())) {
        throw StoreError(
            u"数据库的版本（%1）比本程序新（%2），请使用新版程序打开。"_s.arg(version).arg(steps.size()));
    }
    for (std::size_t step = static_cast<std::size_t>(version); step < steps.size(); ++step) {
        for (const QString& statement : steps[step]) {
            sql::exec(db_, statement);
        }
    }
    sql::exec(db_, u"UPDATE schema_info SET version = ?"_s, {static_cast<int>(steps.size())});
    transaction.commit();
}

int Store::count(const RowQuery& query) {
    const Condition c = conditionOf(query);
    QSqlQuery q = runQuery(db_, u"SELECT COUNT(*) FROM expert_file f"_s + c.where, c.values);
    return q.next() ? q.value(0).toInt() : 0;
}

void Store::forEach(const RowQuery& query, const std::function<void(const FileRow&)>& visit) {
    const Condition c = conditionOf(query);
    QString statement = u"SELECT "_s + kRowColumns + u", f."_s + schema::valueColumns().join(u", f."_s) +
                        u" FROM expert_file f"_s + c.where + orderOf(query);
    if (query.limit >= 0 || query.offset > 0) {
        statement += u" LIMIT %1 OFFSET %2"_s.arg(query.limit >= 0 ? query.limit : INT_MAX).arg(query.offset);
    }
    QSqlQuery q = runQuery(db_, statement, c.values);
    while (q.next()) {
        visit(rowFrom(q));
    }
}

std::vector<std::int64_t> Store::ids(const RowQuery& query) {
    const Condition c = conditionOf(query);
    QString statement = u"SELECT f.id FROM expert_file f"_s + c.where + orderOf(query);
    if (query.limit >= 0 || query.offset > 0) {
        statement += u" LIMIT %1 OFFSET %2"_s.arg(query.limit >= 0 ? query.limit : INT_MAX).arg(query.offset);
    }
    QSqlQuery q = runQuery(db_, statement, c.values);
    std::vector<std::int64_t> result;
    while (q.next()) {
        result.push_back(q.value(0).toLongLong());
    }
    return result;
}

std::vector<FileRow> Store::rowsWithIds(const std::vector<std::int64_t>& ids, bool withMemo) {
    if (ids.empty()) {
        return {};
    }
    QStringList list;
    for (std::int64_t id : ids) {
        list << QString::number(id);
    }
    QStringList values;
    for (const QString& column : schema::valueColumns()) {
        values << (withMemo || column != u"memo1"_s ? u"f."_s + column : u"''"_s);
    }
    QSqlQuery q = sql::exec(db_, u"SELECT "_s + kRowColumns + u", "_s + values.join(u", "_s) +
                                     u" FROM expert_file f WHERE f.id IN ("_s + list.join(u","_s) + u")"_s);
    std::unordered_map<std::int64_t, FileRow> byId;
    while (q.next()) {
        FileRow row = rowFrom(q);
        byId.emplace(row.id, std::move(row));
    }
    std::vector<FileRow> result;
    for (std::int64_t id : ids) {
        if (auto found = byId.find(id); found != byId.end()) {
            result.push_back(std::move(found->second));
        }
    }
    return result;
}

bool Store::reachable() {
    QSqlQuery q(db_);
    return q.exec(u"SELECT 1"_s) && q.next();
}

bool Store::reconnect() {
    db_.close();
    return db_.open() && reachable();
}

std::vector<FileRow> Store::rows(const RowQuery& query) {
    std::vector<FileRow> result;
    forEach(query, [&](const FileRow& row) { result.push_back(row); });
    return result;
}

std::optional<FileRow> Store::file(std::int64_t id) {
    QSqlQuery q = sql::exec(db_,
                            u"SELECT "_s + kRowColumns + u", f."_s + schema::valueColumns().join(u", f."_s) +
                                u" FROM expert_file f WHERE f.id = ?"_s,
                            {QVariant::fromValue(id)});
    if (!q.next()) {
        return std::nullopt;
    }
    return rowFrom(q);
}

QByteArray Store::raw(std::int64_t id) {
    QSqlQuery q = sql::exec(db_, u"SELECT raw FROM expert_file WHERE id = ?"_s, {QVariant::fromValue(id)});
    return q.next() ? q.value(0).toByteArray() : QByteArray();
}

std::vector<StoredFault> Store::faults(std::int64_t id) {
    QSqlQuery q = sql::exec(db_, u"SELECT field, message FROM fault WHERE file_id = ? ORDER BY position"_s,
                            {QVariant::fromValue(id)});
    std::vector<StoredFault> result;
    while (q.next()) {
        StoredFault fault{q.value(0).toString(), QString(), q.value(1).toString()};
        for (const StoredField& field : storedFields()) {
            if (fault.field ==
                QLatin1StringView(field.name.data(), static_cast<qsizetype>(field.name.size()))) {
                fault.label = toQString(field.label);
            }
        }
        result.push_back(fault);
    }
    return result;
}

void Store::setStatus(std::int64_t id, ReviewStatus status) {
    sql::exec(db_, u"UPDATE expert_file SET status = ? WHERE id = ?"_s,
              {statusText(status), QVariant::fromValue(id)});
}

void Store::setNote(std::int64_t id, const QString& note) {
    sql::exec(db_, u"UPDATE expert_file SET note = ? WHERE id = ?"_s, {note, QVariant::fromValue(id)});
}

}  // namespace qelvane::panel
