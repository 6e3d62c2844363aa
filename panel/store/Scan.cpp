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

struct Scanned {
    enum class Kind { Unchanged, Missing, Examined } kind = Kind::Examined;
    Examination examination;
    QString hash;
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

QString upsertStatement() {
    const QStringList& values = schema::valueColumns();
    const QStringList fixed = {u"path"_s,        u"size"_s,        u"modified_ns"_s, u"content_hash"_s,
                               u"raw"_s,         u"locked"_s,      u"verdict"_s,     u"error"_s,
                               u"fault_count"_s, u"first_fault"_s, u"expert_key"_s,  u"newest"_s,
                               u"vanished"_s,    u"added_at"_s,    u"updated_at"_s};
    const QStringList all = fixed + values;
    QStringList updates;
    for (const QString& column : all) {
        if (column != u"path"_s && column != u"added_at"_s) {
            updates << column + u" = excluded."_s + column;
        }
    }
    QStringList marks;
    for (qsizetype i = 0; i < all.size(); ++i) {
        marks << u"?"_s;
    }
    return u"INSERT INTO expert_file ("_s + all.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) +
           u") ON CONFLICT (path) DO UPDATE SET "_s + updates.join(u", "_s) + u" RETURNING id"_s;
}

Scanned scanOne(const std::filesystem::path& path, const std::unordered_map<QString, Known>& known) {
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
    return scanned;
}

class Writer {
  public:
    explicit Writer(QSqlDatabase& db)
        : upsert_(sql::prepare(db, upsertStatement())),
          clearFaults_(sql::prepare(db, u"DELETE FROM fault WHERE file_id = ?"_s)),
          addFault_(sql::prepare(
              db, u"INSERT INTO fault (file_id, position, field, message) VALUES (?, ?, ?, ?)"_s)),
          reappear_(sql::prepare(db, u"UPDATE expert_file SET vanished = 0 WHERE path = ?"_s)) {}

    void write(const Scanned& s, const QString& now) {
        const Examination& e = s.examination;
        const Verdict verdict = !e.readable()      ? Verdict::Unreadable
                                : e.faults.empty() ? Verdict::Passed
                                                   : Verdict::Faults;
        const QVariant nothing;
        int position = 0;
        auto bind = [&](const QVariant& v) { upsert_.bindValue(position++, v); };
        bind(pathKey(e.path));
        bind(QVariant::fromValue(static_cast<qint64>(e.size)));
        bind(QVariant::fromValue(static_cast<qint64>(e.modifiedNs)));
        bind(s.hash.isEmpty() ? nothing : QVariant(s.hash));
        bind(e.readable() ? QVariant(QByteArray(e.bytes.data(), static_cast<qsizetype>(e.bytes.size())))
                          : nothing);
        bind(e.locked ? 1 : 0);
        bind(static_cast<int>(verdict));
        bind(e.error ? QVariant(toQString(*e.error)) : nothing);
        bind(static_cast<int>(e.faults.size()));
        bind(e.faults.empty() ? nothing : QVariant(toQString(e.faults.front().message)));
        const QVariant key = expertKey(e);
        bind(key);
        // Newest of its group until the groups are marked at the end of the scan; most experts send
        // one file, so that the marking then rewrites few rows. A readable file that names nobody is
        // an expert of its own.
        bind(e.readable() ? 1 : 0);
        bind(0);
        bind(now);
        bind(now);
        for (std::size_t i = 0; i < storedFields().size(); ++i) {
            bind(e.readable() ? QVariant(toQString(e.values[i])) : nothing);
        }
        sql::run(upsert_);
        if (!upsert_.next()) {
            throw StoreError(u"数据库没有返回新行的编号。"_s);
        }
        const QVariant id = upsert_.value(0);
        upsert_.finish();
        sql::run(clearFaults_, {id});
        for (std::size_t k = 0; k < e.faults.size(); ++k) {
            const int at = storedPosition(e.faults[k].index);
            const QString field =
                at >= 0 ? QString::fromLatin1(storedFields()[static_cast<std::size_t>(at)].name.data())
                        : QString::number(e.faults[k].index);
            sql::run(addFault_, {id, static_cast<int>(k), field, toQString(e.faults[k].message)});
        }
    }

    void reappear(const QString& path) { sql::run(reappear_, {path}); }

  private:
    QSqlQuery upsert_, clearFaults_, addFault_, reappear_;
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
    Writer writer(db_);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    auto transaction = std::make_unique<sql::Transaction>(db_);
    int inBatch = 0;
    const unsigned threads = options.threads > 0 ? options.threads : defaultThreadCount();
    try {
        orderedParallel(
            found.files.size(), threads, std::size_t{threads} * 4,
            [&](std::size_t i) { return scanOne(found.files[i], known); },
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
                        writer.write(s, now);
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
