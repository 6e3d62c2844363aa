#include "panel/store/Writer.h"

#include "panel/store/Failure.h"
#include "panel/store/Schema.h"
#include "panel/store/Sql.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <unordered_map>
#include <unordered_set>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// The upsert's columns, in the order a row binds them.
QStringList upsertColumns() {
    const QStringList fixed = {u"path"_s,        u"size"_s,        u"modified_ns"_s, u"content_hash"_s,
                               u"raw"_s,         u"locked"_s,      u"verdict"_s,     u"error"_s,
                               u"fault_count"_s, u"first_fault"_s, u"expert_key"_s,  u"newest"_s,
                               u"vanished"_s,    u"added_at"_s,    u"updated_at"_s};
    return fixed + schema::valueColumns();
}

// A new row, `values` as "(?1, ?2, …)" in upsertColumns() order. OR FAIL: a failing statement keeps
// what it changed, so that SQLite copies no page aside before changing it (which ABORT and an UPSERT do,
// for each row). Nothing needs undoing: the one constraint an insert can break is the path's, found
// before anything is written, and any other failure rolls the writer's whole transaction back.
QString insertStatement(const QString& values) {
    return u"INSERT OR FAIL INTO expert_file ("_s + upsertColumns().join(u", "_s) + u") VALUES "_s + values +
           u" RETURNING id"_s;
}

// The row of a path already stored, updated: the same values.
QString upsertStatement(const QString& values) {
    const QStringList all = upsertColumns();
    QStringList updates;
    for (const QString& column : all) {
        if (column != u"path"_s && column != u"added_at"_s) {
            updates << column + u" = excluded."_s + column;
        }
    }
    return u"INSERT INTO expert_file ("_s + all.join(u", "_s) + u") VALUES "_s + values +
           u" ON CONFLICT (path) DO UPDATE SET "_s + updates.join(u", "_s) + u" RETURNING id"_s;
}

constexpr const char16_t* kClearFaults = u"DELETE FROM fault WHERE file_id = ?";
constexpr const char16_t* kAddFault =
    u"INSERT INTO fault (file_id, position, field, message) VALUES (?, ?, ?, ?)";
constexpr const char16_t* kReappear = u"UPDATE expert_file SET vanished = 0 WHERE path = ?";

EncodedValue integer(std::int64_t value) {
    return {EncodedValue::Kind::Integer, value, {}};
}

EncodedValue text(const QString& value) {
    return value.isNull() ? EncodedValue{} : EncodedValue{EncodedValue::Kind::Text, 0, value.toUtf8()};
}

// Whether a row is the newest file of its expert's group, among the files still there; a readable file
// without a name is alone in its group. Updates set it only where it changes: a row holds the file's
// bytes, and rewriting every row would copy them all.
QString newestMark() {
    return u"CASE WHEN vanished = 0 AND verdict <> %1 AND (expert_key IS NULL OR id = "
           "(SELECT d.id FROM expert_file d WHERE d.expert_key = expert_file.expert_key AND d.vanished = 0 "
           "ORDER BY d.modified_ns DESC, d.id DESC LIMIT 1)) THEN 1 ELSE 0 END"_s.arg(
               static_cast<int>(Verdict::Unreadable));
}

}  // namespace

// The statements of a writer, prepared once.
class RowWriter::Statements {
  public:
    virtual ~Statements() = default;
    // Inserts the row or updates the one of its path, replacing its faults, and puts its id into `id`;
    // perhaps only once the rows held back are sent (send()), until which `id` must stay.
    virtual void write(const EncodedRow& row, std::int64_t& id) = 0;
    virtual void reappear(const QByteArray& path) = 0;
    // Sends the rows held back; before a commit.
    virtual void send() {}
    // Once the last batch is committed.
    virtual void finished() {}
};

namespace {

// The log copied into the store on a thread of its own, over a connection of its own, while the writer
// goes on writing: a copy waits for the disk twice (for the log, then for the store), and every file
// being added would wait with the writer. Once the log is long, the writer copies what is left itself,
// little as the thread keeps up, so that the whole log is in the store and the next batch writes the log
// from its start again: a log that only grew would slow down every page looked up in it.
class LogCopier {
  public:
    // Null when the store cannot be opened a second time; SQLite then copies as it does by itself.
    static std::unique_ptr<LogCopier> start(sqlite3* writer) {
        sqlite3* own = nullptr;
        const char* file = sqlite3_db_filename(writer, "main");
        if (file == nullptr || *file == '\0' ||
            sqlite3_open_v2(file, &own, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK || !logged(own)) {
            sqlite3_close(own);
            return nullptr;
        }
        try {
            return std::unique_ptr<LogCopier>(new LogCopier(writer, own));
        } catch (const std::system_error&) {  // no thread to be had
            sqlite3_close(own);
            return nullptr;
        }
    }
    // Waits for the copy under way.
    ~LogCopier() {
        sqlite3_wal_hook(writer_, nullptr, nullptr);
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        sqlite3_close(own_);
    }
    LogCopier(const LogCopier&) = delete;
    LogCopier& operator=(const LogCopier&) = delete;

  private:
    // The thread copies the log whenever this many pages (of 4 KB) are new in it…
    static constexpr int kStep = 1024;
    // …and the writer the few left once the log holds this many, so that the next batch writes the log
    // from its start again…
    static constexpr int kBeginAgainAt = 16384;
    // …after waiting for the thread if the log holds this many: the disk is slower than the writer, and
    // the log would grow without end.
    static constexpr int kLongest = 65536;

    // Whether the connection writes through the log; it then knows the log, which a connection that
    // has read nothing yet does not.
    static bool logged(sqlite3* connection) {
        sqlite3_stmt* mode = nullptr;
        const bool logs =
            sqlite3_prepare_v2(connection, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
            sqlite3_step(mode) == SQLITE_ROW &&
            sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
        sqlite3_finalize(mode);
        return logs;
    }

    LogCopier(sqlite3* writer, sqlite3* own) : writer_(writer), own_(own), thread_([this] { run(); }) {
        sqlite3_wal_hook(writer_, &LogCopier::afterCommit, this);
    }

    // After each commit of the writer, on its thread: `frames` pages are in the log.
    static int afterCommit(void* self, sqlite3* writer, const char*, int frames) {
        static_cast<LogCopier*>(self)->committed(writer, frames);
        return SQLITE_OK;
    }

    void committed(sqlite3* writer, int frames) {
        std::unique_lock lock(mutex_);
        if (copying_) {
            if (frames < kLongest) {
                return;
            }
            copied_.wait(lock, [this] { return !copying_; });
        }
        if (frames < copiedFrames_) {
            copiedFrames_ = 0;  // the log was begun again
        }
        if (frames >= kBeginAgainAt) {
            lock.unlock();
            const int copied = copy(writer);
            lock.lock();
            copiedFrames_ = copied;
        } else if (frames - copiedFrames_ >= kStep) {
            copying_ = true;
            wake_.notify_one();
        }
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return copying_ || stopping_; });
            if (stopping_) {
                return;
            }
            lock.unlock();
            const int copied = copy(own_);
            lock.lock();
            copiedFrames_ = copied;
            copying_ = false;
            copied_.notify_all();
        }
    }

    // Copies what no reader still needs from the log; the pages of the log copied so far. A failure is
    // left to the next copy: what is in the log is as safe as what is in the store.
    static int copy(sqlite3* connection) {
        int frames = 0;
        int copied = 0;
        return sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) ==
                       SQLITE_OK
                   ? copied
                   : 0;
    }

    sqlite3* writer_;
    sqlite3* own_;
    std::mutex mutex_;
    std::condition_variable wake_, copied_;
    bool copying_ = false;
    bool stopping_ = false;
    int copiedFrames_ = 0;  // of the log as it is, as far as is known
    std::thread thread_;    // last: it starts once the rest is there
};

// SQLite through its own interface, on the connection Qt opened: Qt's binding copies every value into
// a variant and looks its placeholder up by name, more work than SQLite's writing itself.
class SqliteStatements : public RowWriter::Statements {
  public:
    // `batches`: the writer commits many rows at a time (a scan), rather than one (a submission, after
    // which SQLite checkpoints as it does by itself: a checkpoint after every row would copy the log
    // again and again while the server's other connections hold it).
    SqliteStatements(QSqlDatabase& db, bool batches)
        : db_(db), handle_(sql::sqliteHandle(db)), batches_(batches) {
        QStringList marks;
        for (qsizetype i = 1; i <= upsertColumns().size(); ++i) {
            marks << u"?%1"_s.arg(i);
        }
        const QString values = u"("_s + marks.join(u", "_s) + u")"_s;
        insert_ = prepare(insertStatement(values));
        upsert_ = prepare(upsertStatement(values));
        clearFaults_ = prepare(QString::fromUtf16(kClearFaults));
        addFault_ = prepare(QString::fromUtf16(kAddFault));
        reappear_ = prepare(QString::fromUtf16(kReappear));
        // The log is written into the store in steps instead of after every commit, so that a page that
        // changes again is copied once, and not by the writer. Not only at the end: the log's index grows
        // with the log, and every page looked up walks it.
        if (batches_) {
            copier_ = LogCopier::start(handle_);
            if (!copier_) {
                sql::exec(db_, u"PRAGMA wal_autocheckpoint = 16384"_s);
            }
        }
    }
    ~SqliteStatements() override {
        for (sqlite3_stmt* statement : {insert_, upsert_, clearFaults_, addFault_, reappear_}) {
            sqlite3_finalize(statement);
        }
        if (batches_) {
            copier_.reset();
            QSqlQuery(db_).exec(u"PRAGMA wal_autocheckpoint = 1000"_s);
        }
    }
    SqliteStatements(const SqliteStatements&) = delete;
    SqliteStatements& operator=(const SqliteStatements&) = delete;

    void write(const EncodedRow& row, std::int64_t& written) override {
        const std::int64_t id = insertOrUpdate(row.values);
        written = id;
        clearFaults(id);
        for (std::size_t k = 0; k < row.faults.size(); ++k) {
            addFault(id, static_cast<int>(k), row.faults[k].first, row.faults[k].second);
        }
    }

    void reappear(const QByteArray& path) override {
        bindText(reappear_, 1, path);
        finish(reappear_, sqlite3_step(reappear_));
    }

    void finished() override {
        // Readers may still hold old pages: what they hold is copied later.
        if (batches_) {
            copier_.reset();
            QSqlQuery(db_).exec(u"PRAGMA wal_checkpoint(PASSIVE)"_s);
        }
    }

  private:
    // The row's id. Most rows are new: the insert is tried first, the upsert only for a path stored.
    std::int64_t insertOrUpdate(const std::vector<EncodedValue>& values) {
        const int inserted = bindAndStep(insert_, values);
        if (inserted == SQLITE_ROW) {
            return returnedId(insert_);
        }
        if (sqlite3_extended_errcode(handle_) != SQLITE_CONSTRAINT_UNIQUE) {
            fail(insert_, inserted);
        }
        sqlite3_reset(insert_);
        const int upserted = bindAndStep(upsert_, values);
        if (upserted != SQLITE_ROW) {
            fail(upsert_, upserted);
        }
        return returnedId(upsert_);
    }

    static int bindAndStep(sqlite3_stmt* statement, const std::vector<EncodedValue>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            bind(statement, static_cast<int>(i) + 1, values[i]);
        }
        return sqlite3_step(statement);
    }

    // The id a statement returned in its one row; the statement is then reset.
    std::int64_t returnedId(sqlite3_stmt* statement) {
        const std::int64_t id = sqlite3_column_int64(statement, 0);
        finish(statement, sqlite3_step(statement));
        return id;
    }

    void clearFaults(std::int64_t id) {
        sqlite3_bind_int64(clearFaults_, 1, id);
        finish(clearFaults_, sqlite3_step(clearFaults_));
    }

    void addFault(std::int64_t id, int position, const QByteArray& field, const QByteArray& message) {
        sqlite3_bind_int64(addFault_, 1, id);
        sqlite3_bind_int(addFault_, 2, position);
        bindText(addFault_, 3, field);
        bindText(addFault_, 4, message);
        finish(addFault_, sqlite3_step(addFault_));
    }

    sqlite3_stmt* prepare(const QString& statement) {
        const QByteArray utf8 = statement.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        const int result = sqlite3_prepare_v3(handle_, utf8.constData(), static_cast<int>(utf8.size()),
                                              SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        if (result != SQLITE_OK) {
            fail(nullptr, result);
        }
        return prepared;
    }

    static void bindText(sqlite3_stmt* statement, int position, const QByteArray& utf8) {
        sqlite3_bind_text(statement, position, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_STATIC);
    }

    static void bind(sqlite3_stmt* statement, int position, const EncodedValue& value) {
        switch (value.kind) {
            case EncodedValue::Kind::Null:
                sqlite3_bind_null(statement, position);
                break;
            case EncodedValue::Kind::Integer:
                sqlite3_bind_int64(statement, position, value.integer);
                break;
            case EncodedValue::Kind::Text:
                bindText(statement, position, value.bytes);
                break;
            case EncodedValue::Kind::Bytes:
                sqlite3_bind_blob(statement, position, value.bytes.constData(),
                                  static_cast<int>(value.bytes.size()), SQLITE_STATIC);
                break;
        }
    }

    // Resets the statement after its last step; throws when that step failed.
    void finish(sqlite3_stmt* statement, int stepped) {
        if (stepped != SQLITE_DONE) {
            fail(statement, stepped);
        }
        sqlite3_reset(statement);
    }

    [[noreturn]] void fail(sqlite3_stmt* statement, int result) {
        const QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(handle_)),
                              QSqlError::StatementError, QString::number(result));
        if (statement) {
            sqlite3_reset(statement);
        }
        throw StoreError(failureText(error, QSqlDriver::SQLite));
    }

    QSqlDatabase& db_;
    sqlite3* handle_;
    bool batches_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* clearFaults_ = nullptr;
    sqlite3_stmt* addFault_ = nullptr;
    sqlite3_stmt* reappear_ = nullptr;
    std::unique_ptr<LogCopier> copier_;
};

// Appends a value in the text form of COPY: \N for nothing, text with its backslash, tab, line feed
// and carriage return escaped, bytes as hexadecimal.
void appendCopied(QByteArray& out, const EncodedValue& value) {
    switch (value.kind) {
        case EncodedValue::Kind::Null:
            out += "\\N";
            return;
        case EncodedValue::Kind::Integer:
            out += QByteArray::number(static_cast<qlonglong>(value.integer));
            return;
        case EncodedValue::Kind::Bytes:
            out += "\\\\x";
            out += value.bytes.toHex();
            return;
        case EncodedValue::Kind::Text:
            break;
    }
    for (const char c : value.bytes) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

// A server: the rows of a batch copied into a table of this session's own, then upserted from it in one
// statement, and their faults alike. A statement per row would wait for the server's answer to every
// row, and Qt sends the values of a statement as text to be parsed again.
class ServerStatements : public RowWriter::Statements {
  public:
    explicit ServerStatements(QSqlDatabase& db)
        : db_(db), connection_(connectionOf(db)), reappear_(sql::prepare(db, QString::fromUtf16(kReappear))) {
        const QString columns = upsertColumns().join(u", "_s);
        sql::exec(db_,
                  u"CREATE TEMPORARY TABLE IF NOT EXISTS incoming_file AS SELECT %1 FROM expert_file "
                  "WITH NO DATA"_s.arg(columns));
        sql::exec(
            db_,
            u"CREATE TEMPORARY TABLE IF NOT EXISTS incoming_fault "
            "(path TEXT NOT NULL, position INTEGER NOT NULL, field TEXT NOT NULL, message TEXT NOT NULL)"_s);
        sql::exec(db_, u"TRUNCATE incoming_file, incoming_fault"_s);
        copyFiles_ = u"COPY incoming_file (%1) FROM STDIN"_s.arg(columns).toUtf8();
        QStringList updates;
        for (const QString& column : upsertColumns()) {
            if (column != u"path"_s && column != u"added_at"_s) {
                updates << column + u" = excluded."_s + column;
            }
        }
        // In the order of the paths, as every writer takes the rows' locks: two never wait for each other.
        upsert_ =
            u"INSERT INTO expert_file (%1) SELECT %1 FROM incoming_file ORDER BY path "
            "ON CONFLICT (path) DO UPDATE SET %2 RETURNING id, path"_s.arg(columns, updates.join(u", "_s));
    }

    void write(const EncodedRow& row, std::int64_t& id) override {
        // One statement may not write a row twice.
        if (pendingPaths_.contains(row.values.front().bytes)) {
            send();
        }
        pendingPaths_.insert(row.values.front().bytes);
        for (std::size_t c = 0; c < row.values.size(); ++c) {
            if (c > 0) {
                files_ += '\t';
            }
            appendCopied(files_, row.values[c]);
        }
        files_ += '\n';
        const EncodedValue path = row.values.front();
        for (std::size_t k = 0; k < row.faults.size(); ++k) {
            appendCopied(faults_, path);
            faults_ += '\t' + QByteArray::number(static_cast<qulonglong>(k)) + '\t';
            appendCopied(faults_, {EncodedValue::Kind::Text, 0, row.faults[k].first});
            faults_ += '\t';
            appendCopied(faults_, {EncodedValue::Kind::Text, 0, row.faults[k].second});
            faults_ += '\n';
        }
        pendingIds_.emplace_back(QString::fromUtf8(path.bytes), &id);
    }

    void reappear(const QByteArray& path) override { sql::run(reappear_, {QString::fromUtf8(path)}); }

    void send() override {
        if (pendingIds_.empty()) {
            return;
        }
        copy(copyFiles_, files_);
        if (!faults_.isEmpty()) {
            copy("COPY incoming_fault (path, position, field, message) FROM STDIN", faults_);
        }
        std::unordered_map<QString, std::int64_t> ids;
        {
            QSqlQuery upsert = sql::exec(db_, upsert_);
            while (upsert.next()) {
                ids.emplace(upsert.value(1).toString(), upsert.value(0).toLongLong());
            }
            sql::checkEnded(upsert);
        }
        for (const auto& [path, id] : pendingIds_) {
            const auto found = ids.find(path);
            if (found == ids.end()) {
                throw StoreError(u"数据库没有返回新行的编号。请再做一次。"_s);
            }
            *id = found->second;
        }
        sql::exec(db_,
                  u"DELETE FROM fault WHERE file_id IN "
                  "(SELECT f.id FROM expert_file f JOIN incoming_file i ON i.path = f.path)"_s);
        if (!faults_.isEmpty()) {
            sql::exec(db_,
                      u"INSERT INTO fault (file_id, position, field, message) "
                      "SELECT f.id, i.position, i.field, i.message FROM incoming_fault i "
                      "JOIN expert_file f ON f.path = i.path"_s);
        }
        sql::exec(db_, u"TRUNCATE incoming_file, incoming_fault"_s);
        files_.clear();
        faults_.clear();
        pendingPaths_.clear();
        pendingIds_.clear();
    }

  private:
    static PGconn* connectionOf(QSqlDatabase& db) {
        const QVariant handle = db.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0) {
            throw StoreError(u"数据库服务器的连接无法使用。请重新安装本程序。"_s);
        }
        return *static_cast<PGconn* const*>(handle.constData());
    }

    // Sends the rows through COPY on the connection Qt opened, which has no statement open then.
    void copy(const QByteArray& statement, const QByteArray& rows) {
        PGresult* started = PQexec(connection_, statement.constData());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        if (!copying) {
            failWith(started);
        }
        PQclear(started);
        constexpr qsizetype kPiece = 1 << 20;
        for (qsizetype at = 0; at < rows.size(); at += kPiece) {
            const auto size = static_cast<int>(std::min(kPiece, rows.size() - at));
            if (PQputCopyData(connection_, rows.constData() + at, size) != 1) {
                break;
            }
        }
        PQputCopyEnd(connection_, nullptr);
        PGresult* ended = nullptr;
        PGresult* failed = nullptr;
        while ((ended = PQgetResult(connection_)) != nullptr) {
            if (PQresultStatus(ended) != PGRES_COMMAND_OK && failed == nullptr) {
                failed = ended;
            } else {
                PQclear(ended);
            }
        }
        if (failed != nullptr) {
            failWith(failed);
        }
    }

    [[noreturn]] void failWith(PGresult* result) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QSqlError error(QString(), QString::fromUtf8(PQerrorMessage(connection_)),
                              QSqlError::StatementError, state ? QString::fromLatin1(state) : QString());
        PQclear(result);
        // Whatever the server still sends about the failed copy.
        while (PGresult* rest = PQgetResult(connection_)) {
            PQclear(rest);
        }
        throw StoreError(failureText(error, QSqlDriver::PostgreSQL));
    }

    QSqlDatabase& db_;
    PGconn* connection_;
    QSqlQuery reappear_;
    QByteArray copyFiles_;
    QString upsert_;
    QByteArray files_, faults_;  // the rows held back, as COPY takes them
    std::unordered_set<QByteArray> pendingPaths_;
    std::vector<std::pair<QString, std::int64_t*>> pendingIds_;
};

}  // namespace

RowWriter::RowWriter(Store& store, int batchSize)
    : db_(store.database()),
      batchSize_(std::max(batchSize, 1)),
      stamp_(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8()),
      transaction_(std::make_unique<sql::Transaction>(db_)) {
    if (db_.driverName() == u"QSQLITE"_s) {
        statements_ = std::make_unique<SqliteStatements>(db_, batchSize_ > 1);
    } else {
        statements_ = std::make_unique<ServerStatements>(db_);
    }
}

RowWriter::~RowWriter() = default;

EncodedRow RowWriter::encode(const FileRecord& r) const {
    const bool readable = r.verdict != Verdict::Unreadable;
    EncodedRow row;
    const auto columns = static_cast<std::size_t>(schema::valueColumns().size());
    row.values.reserve(15 + columns);
    row.values.push_back(text(r.path));
    row.values.push_back(integer(r.size));
    row.values.push_back(integer(r.modifiedNs));
    row.values.push_back(r.contentHash.isEmpty() ? EncodedValue{} : text(r.contentHash));
    row.values.push_back(readable ? EncodedValue{EncodedValue::Kind::Bytes, 0, r.raw} : EncodedValue{});
    row.values.push_back(integer(r.locked ? 1 : 0));
    row.values.push_back(integer(static_cast<int>(r.verdict)));
    row.values.push_back(text(r.error));
    row.values.push_back(integer(static_cast<std::int64_t>(r.faults.size())));
    row.values.push_back(r.faults.empty() ? EncodedValue{} : text(r.faults.front().second));
    row.values.push_back(text(r.expertKey));
    // Newest of its group until the groups are marked at the end of the scan; most experts send
    // one file, so that the marking then rewrites few rows. A readable file that names nobody is
    // an expert of its own.
    row.values.push_back(integer(readable ? 1 : 0));
    row.values.push_back(integer(0));
    row.values.push_back({EncodedValue::Kind::Text, 0, stamp_});
    row.values.push_back({EncodedValue::Kind::Text, 0, stamp_});
    for (std::size_t i = 0; i < columns; ++i) {
        row.values.push_back(readable && i < r.values.size() ? text(r.values[i]) : EncodedValue{});
    }
    row.faults.reserve(r.faults.size());
    for (const auto& [field, message] : r.faults) {
        row.faults.emplace_back(field.toUtf8(), message.toUtf8());
    }
    return row;
}

std::size_t RowWriter::write(const EncodedRow& row) {
    ids_.push_back(0);
    statements_->write(row, ids_.back());
    return ids_.size() - 1;
}

void RowWriter::send() {
    statements_->send();
}

std::int64_t RowWriter::idOf(std::size_t written) const {
    return ids_.at(written);
}

void RowWriter::reappear(const QString& path) {
    statements_->reappear(path.toUtf8());
}

void RowWriter::countFile() {
    if (++inBatch_ >= batchSize_ && transaction_) {
        statements_->send();
        transaction_->commit();
        transaction_ = std::make_unique<sql::Transaction>(db_);
        inBatch_ = 0;
    }
}

void RowWriter::finish() {
    statements_->send();
    transaction_->commit();
    transaction_.reset();
    statements_->finished();
}

void beginScanMarks(Store& store) {
    sql::Transaction transaction(store.database());
    sql::exec(store.database(), u"UPDATE scan_marks SET pending = pending + 1"_s);
    transaction.commit();
}

int scanMarksPending(Store& store) {
    QSqlQuery q = sql::exec(store.database(), u"SELECT pending FROM scan_marks"_s);
    if (!q.next()) {
        sql::checkEnded(q);
        return 1;  // not known: marked to be sure
    }
    return q.value(0).toInt();
}

void markAfterScan(Store& store, const ScanMarks& marks, int settles) {
    QSqlDatabase& db = store.database();
    sql::Transaction transaction(db);
    if (db.driverName() == u"QPSQL"_s) {
        sql::exec(db, u"LOCK TABLE expert_file IN SHARE ROW EXCLUSIVE MODE"_s);
    }
    QSqlQuery vanish = sql::prepare(db, u"UPDATE expert_file SET vanished = 1 WHERE id = ?"_s);
    for (const std::int64_t id : marks.vanished) {
        sql::run(vanish, {QVariant::fromValue(id)});
    }
    QSqlQuery carry =
        sql::prepare(db,
                     u"UPDATE expert_file SET status = (SELECT f.status FROM expert_file f WHERE f.id = ?), "
                     "note = (SELECT f.note FROM expert_file f WHERE f.id = ?) WHERE id = ?"_s);
    for (const auto& [from, to] : marks.carried) {
        sql::run(carry, {QVariant::fromValue(from), QVariant::fromValue(from), QVariant::fromValue(to)});
    }
    sql::exec(db, u"UPDATE expert_file SET newest = %1 WHERE newest <> %1"_s.arg(newestMark()));
    if (settles > 0) {
        sql::exec(db, u"UPDATE scan_marks SET pending = CASE WHEN pending > ? THEN pending - ? ELSE 0 END"_s,
                  {settles, settles});
    }
    transaction.commit();
}

void lockSubmission(Store& store, const QString& path, const QString& expertKey) {
    QSqlDatabase& db = store.database();
    if (db.driverName() != u"QPSQL"_s) {
        return;  // SQLite's writer holds the whole file already
    }
    sql::exec(db, u"SELECT pg_advisory_xact_lock(7423912, hashtext(?))"_s, {path});
    if (!expertKey.isEmpty()) {
        sql::exec(db, u"SELECT pg_advisory_xact_lock(7423913, hashtext(?))"_s, {expertKey});
    }
}

std::optional<std::int64_t> storedId(Store& store, const QString& path) {
    QSqlQuery q = sql::exec(store.database(), u"SELECT id FROM expert_file WHERE path = ?"_s, {path});
    if (!q.next()) {
        sql::checkEnded(q);
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

void markReceived(Store& store, std::int64_t id, const QString& label, const QString& receivedAt) {
    sql::exec(store.database(),
              u"UPDATE expert_file SET source = ?, source_label = ?, received_at = ? WHERE id = ?"_s,
              {kSourceWeb, label, receivedAt, QVariant::fromValue(id)});
}

void markNewestOfGroup(Store& store, std::int64_t id, const QString& expertKey) {
    QSqlDatabase& db = store.database();
    if (expertKey.isEmpty()) {
        sql::exec(db, u"UPDATE expert_file SET newest = %1 WHERE id = ? AND newest <> %1"_s.arg(newestMark()),
                  {QVariant::fromValue(id)});
        return;
    }
    sql::exec(db,
              u"UPDATE expert_file SET newest = %1 WHERE expert_key = ? AND newest <> %1"_s.arg(newestMark()),
              {expertKey});
}

}  // namespace qelvane::panel
