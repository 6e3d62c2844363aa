#include "panel/store/Store.h"

#include "panel/Fields.h"
#include "panel/store/Address.h"
#include "panel/store/Failure.h"
#include "panel/store/Schema.h"
#include "panel/store/Sql.h"
#include "text/qt/QtText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return u"qelvane-panel-store-%1"_s.arg(counter++);
}

// The seconds a connection to a server may take before the server counts as not there.
constexpr int kConnectTimeoutSeconds = 10;
// How long an SQLite writer waits for another writer's transaction to end.
constexpr int kBusyTimeoutMs = 30000;

QSqlDatabase connectServer(const ServerAddress& server, const QString& name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
    db.setHostName(server.host);
    if (server.port != 0) {
        db.setPort(server.port);
    }
    db.setUserName(server.user);
    db.setPassword(server.password);
    db.setDatabaseName(server.database);
    QStringList options = {u"connect_timeout=%1"_s.arg(server.connectTimeout > 0 ? server.connectTimeout
                                                                                 : kConnectTimeoutSeconds)};
    if (!server.sslMode.isEmpty()) {
        options << u"sslmode="_s + server.sslMode;
    }
    db.setConnectOptions(options.join(u';'));
    return db;
}

// For the program's effective user, as the file system will judge its writes.
bool writable(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// Opens the SQLite file. A store that is there but may not be written is opened read-only, so that it
// can still be read: another user's store, or one in a folder that is only for reading.
QSqlDatabase connectFile(const QString& file, const QString& name, bool create, bool& readOnly) {
    const QFileInfo info(file);
    const QString shown = info.absoluteFilePath();
    if (info.isDir()) {
        throw StoreError(u"“%1”是一个文件夹，不是评审库。请给出评审库的文件名，如 %2/panel.sqlite。"_s.arg(
            shown, info.filePath()));
    }
    if (!info.exists()) {
        if (!create) {
            throw StoreError(
                u"评审库“%1”不存在；请检查 --db 给出的文件名，或先用 qelvane-panel add 加入文件。"_s.arg(
                    shown));
        }
        if (!QDir().mkpath(info.absolutePath())) {
            throw StoreError(
                u"无法创建评审库所在的文件夹“%1”。请检查路径和权限。"_s.arg(info.absolutePath()));
        }
    }
    readOnly = info.exists() && (!writable(shown) || !writable(info.absolutePath()));
    if (readOnly && create) {
        throw StoreError(
            u"评审库“%1”是只读的，不能加入文件。请检查文件和所在文件夹的写权限，或请有写权限的人来做。"_s.arg(
                shown));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(file);
    QString options = u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(kBusyTimeoutMs);
    if (readOnly) {
        options += u";QSQLITE_OPEN_READONLY"_s;
    }
    db.setConnectOptions(options);
    return db;
}

const QString kRowColumns =
    u"f.id, f.path, f.size, f.modified_ns, f.content_hash, f.verdict, f.error, f.fault_count, f.first_fault, "
    "f.locked, f.expert_key, f.newest, f.vanished, f.status, f.note, f.added_at, f.updated_at, "
    "CASE WHEN f.expert_key IS NULL THEN 1 - f.vanished ELSE "
    "(SELECT COUNT(*) FROM expert_file d WHERE d.expert_key = f.expert_key AND d.vanished = 0) END, "
    "(SELECT x.field FROM fault x WHERE x.file_id = f.id AND x.position = 0), "
    "f.source, f.source_label, f.received_at"_s;
constexpr int kFixedColumns = 22;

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
    row.firstFaultField = q.value(18).toString();
    row.source = q.value(19).toString();
    row.sourceLabel = q.value(20).toString();
    row.receivedAt = q.value(21).toString();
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
            // Texts only: a number column holds no words to find (and PostgreSQL has no LOWER of one).
            if (knownColumn(column) && column != u"verdict"_s && column != u"modified_ns"_s) {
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

QString contentHash(std::string_view bytes) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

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
    return shownStoreAddress(location);
}

std::unique_ptr<Store> Store::open(const QString& location) {
    return openAt(location, true);
}

std::unique_ptr<Store> Store::openExisting(const QString& location) {
    return openAt(location, false);
}

std::unique_ptr<Store> Store::openAt(const QString& location, bool create) {
    const StoreAddress address = parseStoreAddress(location);
    const QString name = nextConnectionName();
    bool readOnly = false;
    std::unique_ptr<Store> store;
    {
        QSqlDatabase db = address.server ? connectServer(*address.server, name)
                                         : connectFile(address.file, name, create, readOnly);
        if (!db.open()) {
            const QString reason = address.server ? failureText(db.lastError(), db.driver()->dbmsType())
                                                  : openFailureText(db.lastError(), address.file);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw StoreError(u"无法打开评审库 %1：%2"_s.arg(shownLocation(location), reason));
        }
        store.reset(new Store(db, name, readOnly));
    }
    try {
        store->prepare(create);
    } catch (const StoreError& e) {
        throw StoreError(u"无法打开评审库 %1：%2"_s.arg(shownLocation(location), e.message()));
    }
    return store;
}

Store::Store(const QSqlDatabase& db, QString connectionName, bool readOnly)
    : db_(db), connectionName_(std::move(connectionName)), readOnly_(readOnly) {}

Store::~Store() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

QString Store::driverName() const {
    return db_.driverName();
}

bool Store::readOnly() const {
    return readOnly_;
}

int Store::schemaVersion() {
    QSqlQuery q = sql::exec(db_, u"SELECT version FROM schema_info"_s);
    if (!q.next()) {
        sql::checkEnded(q);
        return 0;
    }
    return q.value(0).toInt();
}

void Store::prepare(bool create) {
    if (db_.driverName() == u"QPSQL"_s) {
        // The server's notices ("… does not exist, skipping") would reach the terminal through the
        // driver; its errors come back as errors anyway.
        sql::exec(db_, u"SET client_min_messages = error"_s);
    }
    if (db_.driverName() == u"QSQLITE"_s) {
        // Set for this connection only; nothing is written to the file.
        sql::exec(db_, u"PRAGMA synchronous = NORMAL"_s);
        sql::exec(db_, u"PRAGMA foreign_keys = ON"_s);
        // Rows read from the page cache through a mapping instead of copied by every read.
        sql::exec(db_, u"PRAGMA mmap_size = 1073741824"_s);
        // Pages held by the connection: every page a batch of added files changes stays until the
        // commit (in SQLite's default 2 MB, the pages of an index an expert's rows go into, anywhere in
        // it, were written out again and again within one batch), and so do an index's inner pages.
        sql::exec(db_, u"PRAGMA cache_size = -8192"_s);
    }
    if (db_.driverName() == u"QSQLITE"_s && !readOnly_) {
        useWriteAheadLog();
    }
    const int version = storedVersion(create);
    const std::vector<QStringList> steps = schema::migrations(schema::dialectOf(db_));
    if (version > static_cast<int>(steps.size())) {
        throw StoreError(
            u"评审库的版本（%1）比本程序新（%2），请使用新版程序打开。"_s.arg(version).arg(steps.size()));
    }
    if (version < static_cast<int>(steps.size())) {
        if (readOnly_) {
            throw StoreError(
                u"评审库是旧版本的，要先更新才能打开，但它是只读的。请有写权限的人用本程序打开它一次。"_s);
        }
        migrate();
    }
}

// Write-ahead logging: a crash at any moment leaves the last committed state, and readers never wait
// for a writer. Set once, the file keeps it. Until then two programs opening a new store at once may
// each hold the lock the other waits for, which SQLite answers at once with "busy": tried again.
void Store::useWriteAheadLog() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        QSqlQuery mode(db_);
        if (mode.exec(u"PRAGMA journal_mode"_s) && mode.next() &&
            mode.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) == 0) {
            return;
        }
        mode.finish();
        if (mode.exec(u"PRAGMA journal_mode = WAL"_s) && mode.next() &&
            mode.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) == 0) {
            return;
        }
        const QSqlError error = mode.lastError();
        const int code = error.nativeErrorCode().toInt();
        const bool busy = code == 5 || code == 6;
        if (!busy || std::chrono::steady_clock::now() > deadline) {
            throw StoreError(error.isValid()
                                 ? failureText(error, QSqlDriver::SQLite)
                                 : u"评审库无法改用预写日志（WAL）模式。请把它放在本机的磁盘上。"_s);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The tables of the store's schema; unlike QSqlDatabase::tables(), a failure is reported, not an empty list.
QStringList Store::tableNames() {
    QSqlQuery q = sql::exec(db_, db_.driverName() == u"QSQLITE"_s
                                     ? u"SELECT name FROM sqlite_master WHERE type = 'table'"_s
                                     : u"SELECT table_name FROM information_schema.tables "
                                       "WHERE table_schema = current_schema()"_s);
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
    }
    sql::checkEnded(q);
    return names;
}

// The schema's version as stored, 0 for an empty database. A database that holds other tables but no
// store's is refused: the store's tables are never written into someone else's database.
int Store::storedVersion(bool create) {
    const QStringList tables = tableNames();
    if (tables.contains(u"schema_info"_s)) {
        return schemaVersion();
    }
    if (!tables.isEmpty()) {
        throw StoreError(u"这不是评审库：数据库中有别的表，却没有评审库的表。请检查 --db 给出的位置。"_s);
    }
    if (!create) {
        throw StoreError(u"这个数据库中还没有评审库的内容。请先用 qelvane-panel add 加入文件。"_s);
    }
    return 0;
}

void Store::migrate() {
    const bool sqlite = db_.driverName() == u"QSQLITE"_s;
    if (sqlite) {
        // A step may rebuild a table: the rows that refer to it must not go with the old one.
        // (Takes effect outside a transaction only.)
        sql::exec(db_, u"PRAGMA foreign_keys = OFF"_s);
    }
    {
        sql::Transaction transaction(db_);
        if (!sqlite) {
            // Two secretaries opening a new shared store at once: the second waits for the first's schema.
            sql::exec(db_, u"SELECT pg_advisory_xact_lock(7423911)"_s);
        }
        // Another program may have migrated the store while this one waited for the lock.
        if (!tableNames().contains(u"schema_info"_s)) {
            sql::exec(db_, u"CREATE TABLE schema_info (version INTEGER NOT NULL)"_s);
            sql::exec(db_, u"INSERT INTO schema_info (version) VALUES (0)"_s);
        }
        const int version = schemaVersion();
        const std::vector<QStringList> steps = schema::migrations(schema::dialectOf(db_));
        for (std::size_t step = static_cast<std::size_t>(version); step < steps.size(); ++step) {
            for (const QString& statement : steps[step]) {
                sql::exec(db_, statement);
            }
        }
        if (version < static_cast<int>(steps.size())) {
            sql::exec(db_, u"UPDATE schema_info SET version = ?"_s, {static_cast<int>(steps.size())});
        }
        if (sqlite) {
            QSqlQuery broken = sql::exec(db_, u"PRAGMA foreign_key_check"_s);
            if (broken.next()) {
                throw StoreError(u"更新评审库时发现问题行与文件不对应；评审库未改动。"_s);
            }
        }
        transaction.commit();
    }
    if (sqlite) {
        sql::exec(db_, u"PRAGMA foreign_keys = ON"_s);
    }
}

int Store::count(const RowQuery& query) {
    const bool everyFile = !query.includeVanished && !query.passingOnly && !query.status && !query.verdict &&
                           query.province.isEmpty() && query.search.isEmpty();
    if (everyFile && db_.driverName() == u"QSQLITE"_s) {
        QSqlQuery kept = sql::exec(
            db_, query.newestOnly ? u"SELECT experts FROM kept_count"_s : u"SELECT files FROM kept_count"_s);
        if (!kept.next()) {
            sql::checkEnded(kept);
            return 0;
        }
        return kept.value(0).toInt();
    }
    const Condition c = conditionOf(query);
    QSqlQuery q = runQuery(db_, u"SELECT COUNT(*) FROM expert_file f"_s + c.where, c.values);
    if (!q.next()) {
        sql::checkEnded(q);
        return 0;
    }
    return q.value(0).toInt();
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
    sql::checkEnded(q);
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
    sql::checkEnded(q);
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
    sql::checkEnded(q);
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

Store::AddingTurn::~AddingTurn() {
    if (folder_ >= 0) {
        ::close(folder_);  // ends the lock
    }
}

Store::AddingTurn Store::takeAddingTurn() {
    if (db_.driverName() != u"QSQLITE"_s || readOnly_) {
        return AddingTurn();
    }
    // The folder, not the store's file: closing a descriptor of the file would end SQLite's own locks.
    const QByteArray folder = QFile::encodeName(QFileInfo(db_.databaseName()).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return AddingTurn();
    }
    int locked = 0;
    do {
        locked = ::flock(descriptor, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // A file system without such locks: the adds then wait for each other's batches only.
        ::close(descriptor);
        return AddingTurn();
    }
    return AddingTurn(descriptor);
}

bool Store::reconnect() {
    db_.close();
    if (!db_.open()) {
        return false;
    }
    if (db_.driverName() == u"QPSQL"_s) {
        QSqlQuery(db_).exec(u"SET client_min_messages = error"_s);
    }
    return reachable();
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
        sql::checkEnded(q);
        return std::nullopt;
    }
    return rowFrom(q);
}

QByteArray Store::raw(std::int64_t id) {
    QSqlQuery q = sql::exec(db_, u"SELECT raw FROM expert_file WHERE id = ?"_s, {QVariant::fromValue(id)});
    if (!q.next()) {
        sql::checkEnded(q);
        return QByteArray();
    }
    return q.value(0).toByteArray();
}

std::vector<StoredFault> Store::faults(std::int64_t id) {
    QSqlQuery q = sql::exec(db_, u"SELECT field, message FROM fault WHERE file_id = ? ORDER BY position"_s,
                            {QVariant::fromValue(id)});
    std::vector<StoredFault> result;
    while (q.next()) {
        const QString field = q.value(0).toString();
        const StoredField* stored = storedFieldNamed(field.toStdString());
        result.push_back(
            {field, stored != nullptr ? toQString(stored->label) : QString(), q.value(1).toString()});
    }
    sql::checkEnded(q);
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
