// Adding files to the store: examined on every core, written on the calling thread, a transaction per
// batch so that a crash loses at most the batch being written and never leaves half a file behind.

#include "panel/Discover.h"
#include "panel/Fields.h"
#include "panel/Parallel.h"
#include "panel/store/Schema.h"
#include "panel/store/Sql.h"
#include "panel/store/Store.h"
#include "text/qt/QtText.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <sys/stat.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

struct Known {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    QString hash;
    bool vanished = false;
    bool unreadable = false;  // the stored verdict
};

// A file's row as the upsert binds it, its columns in upsertStatement()'s order, and its fault rows
// (field, message). Made on the thread that examined the file, so that the writing thread only binds.
struct Row {
    std::vector<QVariant> values;
    std::vector<std::pair<QString, QString>> faults;
};

struct Scanned {
    enum class Kind { Unchanged, Missing, Examined } kind = Kind::Examined;
    Examination examination;  // without its bytes, values and faults, which are in the row
    QString hash;
    Row row;
};

QString pathKey(const std::filesystem::path& path) {
    return fromPath(path);
}

// Same name, birth month and mobile number: the same expert. Nothing when the file names nobody.
QVariant expertKey(const Examination& e) {
    if (!e.readable()) {
        return QVariant();
    }
    auto value = [&](int index) {
        return toQString(trim(e.values[static_cast<std::size_t>(storedPosition(index))]));
    };
    const QString name = value(idx::edit1);
    if (name.isEmpty()) {
        return QVariant();
    }
    return QVariant(name + u"|"_s + value(idx::edit2) + u"|"_s + value(idx::edit26));
}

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

Row rowOf(const Scanned& s, const QString& now, bool utf8) {
    auto text = [utf8](const QString& t) { return textValue(t, utf8); };
    const Examination& e = s.examination;
    const Verdict verdict = !e.readable()      ? Verdict::Unreadable
                            : e.faults.empty() ? Verdict::Passed
                                               : Verdict::Faults;
    const QVariant nothing;
    Row row;
    auto bind = [&](const QVariant& v) { row.values.push_back(v); };
    bind(text(pathKey(e.path)));
    bind(QVariant::fromValue(static_cast<qint64>(e.size)));
    bind(QVariant::fromValue(static_cast<qint64>(e.modifiedNs)));
    bind(s.hash.isEmpty() ? nothing : text(s.hash));
    bind(e.readable() ? QVariant(QByteArray(e.bytes.data(), static_cast<qsizetype>(e.bytes.size())))
                      : nothing);
    bind(e.locked ? 1 : 0);
    bind(static_cast<int>(verdict));
    bind(e.error ? text(toQString(*e.error)) : nothing);
    bind(static_cast<int>(e.faults.size()));
    bind(e.faults.empty() ? nothing : text(toQString(e.faults.front().message)));
    const QVariant key = expertKey(e);
    bind(text(key.toString()));
    // Newest of its group until the groups are marked at the end of the scan; most experts send
    // one file, so that the marking then rewrites few rows. A readable file that names nobody is
    // an expert of its own.
    bind(e.readable() ? 1 : 0);
    bind(0);
    bind(text(now));
    bind(text(now));
    for (std::size_t i = 0; i < storedFields().size(); ++i) {
        bind(e.readable() ? text(toQString(e.values[i])) : nothing);
    }
    for (const Fault& fault : e.faults) {
        const int at = storedPosition(fault.index);
        row.faults.emplace_back(
            at >= 0 ? QString::fromLatin1(storedFields()[static_cast<std::size_t>(at)].name.data())
                    : QString::number(fault.index),
            toQString(fault.message));
    }
    return row;
}

Scanned scanOne(const std::filesystem::path& path, const std::unordered_map<QString, Known>& known,
                const QString& now, bool utf8) {
    Scanned scanned;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        scanned.kind = Scanned::Kind::Missing;
        return scanned;
    }
    const std::int64_t modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    const auto it = known.find(pathKey(path));
    if (it != known.end() && S_ISREG(info.st_mode) && it->second.size == info.st_size &&
        it->second.modifiedNs == modifiedNs) {
        scanned.kind = Scanned::Kind::Unchanged;
        return scanned;
    }
    scanned.examination = examineFile(path, nativeFileSystem());
    if (!scanned.examination.bytes.empty()) {
        scanned.hash = QString::fromLatin1(
            QCryptographicHash::hash(QByteArrayView(scanned.examination.bytes), QCryptographicHash::Sha256)
                .toHex());
    }
    scanned.row = rowOf(scanned, now, utf8);
    Examination& e = scanned.examination;
    e.bytes = std::string();
    e.values = {};
    e.faults = {};
    return scanned;
}

class Writer {
  public:
    Writer(QSqlDatabase& db, bool utf8)
        : upsert_(sql::prepare(db, upsertStatement(utf8))),
          clearFaults_(sql::prepare(db, u"DELETE FROM fault WHERE file_id = ?"_s)),
          addFault_(sql::prepare(
              db, u"INSERT INTO fault (file_id, position, field, message) VALUES (?, ?, ?, ?)"_s)),
          reappear_(sql::prepare(db, u"UPDATE expert_file SET vanished = 0 WHERE path = ?"_s)) {
        for (qsizetype i = 0; i < upsertColumns().size(); ++i) {
            placeholders_.push_back(placeholder(i));
        }
    }

    void write(const Row& row) {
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
    }

    void reappear(const QString& path) { sql::run(reappear_, {path}); }

  private:
    QSqlQuery upsert_, clearFaults_, addFault_, reappear_;
    std::vector<QString> placeholders_;
};

// Thrown from the writing side when the scan is cancelled; stops the pool.
struct Cancelled {};

bool inScope(const QString& path, const Discovery& found, const std::unordered_set<QString>& named) {
    if (named.contains(path)) {
        return true;
    }
    // What an unread folder holds is unknown; its files are not gone.
    for (const UnreadFolder& folder : found.unread) {
        if (path.startsWith(pathKey(folder.path) + u"/"_s)) {
            return false;
        }
    }
    for (const std::filesystem::path& folder : found.folders) {
        const QString prefix = pathKey(folder) + u"/"_s;
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ScanSummary Store::add(const std::vector<std::filesystem::path>& paths, const ScanOptions& options) {
    const Discovery found = discover(paths);
    std::unordered_map<QString, Known> known;
    {
        QSqlQuery q = sql::exec(
            db_, u"SELECT path, size, modified_ns, content_hash, vanished, verdict FROM expert_file"_s);
        while (q.next()) {
            known[q.value(0).toString()] = {q.value(1).toLongLong(), q.value(2).toLongLong(),
                                            q.value(3).toString(), q.value(4).toInt() != 0,
                                            q.value(5).toInt() == static_cast<int>(Verdict::Unreadable)};
        }
    }
    if (options.started) {
        options.started(found.files.size());
    }
    ScanSummary summary;
    for (const UnreadFolder& folder : found.unread) {
        summary.unreadFolders << toQString(folder.error);
    }
    std::unordered_set<QString> seen;
    const bool utf8 = db_.driverName() == u"QSQLITE"_s;
    Writer writer(db_, utf8);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    auto transaction = std::make_unique<sql::Transaction>(db_);
    int inBatch = 0;
    const unsigned threads = options.threads > 0 ? options.threads : defaultThreadCount();
    try {
        orderedParallel(
            found.files.size(), threads, std::size_t{threads} * 4,
            [&](std::size_t i) { return scanOne(found.files[i], known, now, utf8); },
            [&](std::size_t i, Scanned&& s) {
                if (options.cancelled && options.cancelled()) {
                    throw Cancelled{};
                }
                const QString path = pathKey(found.files[i]);
                const auto before = known.find(path);
                switch (s.kind) {
                    case Scanned::Kind::Missing:
                        ++summary.missing;
                        break;
                    case Scanned::Kind::Unchanged:
                        seen.insert(path);
                        ++summary.unchanged;
                        summary.unreadable += before->second.unreadable ? 1 : 0;
                        if (before->second.vanished) {
                            writer.reappear(path);
                        }
                        break;
                    case Scanned::Kind::Examined:
                        seen.insert(path);
                        writer.write(s.row);
                        summary.unreadable += s.examination.readable() ? 0 : 1;
                        if (before == known.end()) {
                            ++summary.added;
                        } else if (before->second.hash == s.hash && !before->second.vanished) {
                            ++summary.unchanged;
                        } else {
                            ++summary.updated;
                        }
                        break;
                }
                if (++inBatch >= options.batchSize) {
                    transaction->commit();
                    transaction = std::make_unique<sql::Transaction>(db_);
                    inBatch = 0;
                }
                if (options.fileDone) {
                    options.fileDone();
                }
            });
    } catch (const Cancelled&) {
        summary.cancelled = true;
    }
    // The last batch is committed before the marks over the whole table; on a shared server the
    // marks then take the table's lock before any row's, so two secretaries' scans never deadlock.
    transaction->commit();
    transaction = std::make_unique<sql::Transaction>(db_);
    if (db_.driverName() == u"QPSQL"_s) {
        sql::exec(db_, u"LOCK TABLE expert_file IN SHARE ROW EXCLUSIVE MODE"_s);
    }
    std::unordered_set<QString> named;
    for (const std::filesystem::path& file : found.files) {
        named.insert(pathKey(file));
    }
    QSqlQuery vanish = sql::prepare(db_, u"UPDATE expert_file SET vanished = 1 WHERE path = ?"_s);
    for (const auto& [path, row] : known) {
        // A cancelled scan has not seen every file, so it calls none vanished.
        if (!summary.cancelled && !row.vanished && !seen.contains(path) && inScope(path, found, named)) {
            sql::run(vanish, {path});
            ++summary.vanished;
        }
    }
    // The newest file of each expert's group, among the files still there; a readable file without a
    // name is alone in its group. Only the rows whose mark changes are written: a row holds the file's
    // bytes, and rewriting every row would copy them all.
    const QString newest =
        u"CASE WHEN vanished = 0 AND verdict <> %1 AND (expert_key IS NULL OR id = "
        "(SELECT d.id FROM expert_file d WHERE d.expert_key = expert_file.expert_key AND d.vanished = 0 "
        "ORDER BY d.modified_ns DESC, d.id DESC LIMIT 1)) THEN 1 ELSE 0 END"_s.arg(
            static_cast<int>(Verdict::Unreadable));
    sql::exec(db_, u"UPDATE expert_file SET newest = %1 WHERE newest <> %1"_s.arg(newest));
    transaction->commit();
    return summary;
}

}  // namespace qelvane::panel
