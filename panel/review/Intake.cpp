#include "panel/review/Intake.h"

#include "panel/Discover.h"
#include "panel/Fields.h"
#include "panel/Parallel.h"
#include "panel/store/Writer.h"
#include "text/qt/QtText.h"

#include <QCryptographicHash>

#include <sys/stat.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

struct Scanned {
    enum class Kind { Unchanged, Missing, Examined } kind = Kind::Examined;
    bool readable = false;
    QString hash;
    EncodedRow row;
};

QString pathKey(const std::filesystem::path& path) {
    return fromPath(path);
}

// Same name, birth month and mobile number: the same expert. Null when the file names nobody.
QString expertKey(const Examination& e) {
    if (!e.readable()) {
        return QString();
    }
    auto value = [&](int index) {
        return toQString(trim(e.values[static_cast<std::size_t>(storedPosition(index))]));
    };
    const QString name = value(idx::edit1);
    if (name.isEmpty()) {
        return QString();
    }
    return name + u"|"_s + value(idx::edit2) + u"|"_s + value(idx::edit26);
}

// The store's record of an examined file.
FileRecord recordOf(const Examination& e, const QString& hash) {
    FileRecord r;
    r.path = pathKey(e.path);
    r.size = static_cast<std::int64_t>(e.size);
    r.modifiedNs = e.modifiedNs;
    r.contentHash = hash;
    r.locked = e.locked;
    r.verdict = !e.readable() ? Verdict::Unreadable : e.faults.empty() ? Verdict::Passed : Verdict::Faults;
    if (e.error) {
        r.error = toQString(*e.error);
        return r;
    }
    r.raw = QByteArray(e.bytes.data(), static_cast<qsizetype>(e.bytes.size()));
    r.expertKey = expertKey(e);
    r.values.reserve(e.values.size());
    for (const Text& value : e.values) {
        r.values.push_back(toQString(value));
    }
    for (const Fault& fault : e.faults) {
        const int at = storedPosition(fault.index);
        r.faults.emplace_back(
            at >= 0 ? QString::fromLatin1(storedFields()[static_cast<std::size_t>(at)].name.data())
                    : QString::number(fault.index),
            toQString(fault.message));
    }
    return r;
}

Scanned scanOne(const std::filesystem::path& path, const std::unordered_map<QString, const KnownFile*>& known,
                const RowWriter& writer) {
    Scanned scanned;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        scanned.kind = Scanned::Kind::Missing;
        return scanned;
    }
    const std::int64_t modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    const auto it = known.find(pathKey(path));
    if (it != known.end() && S_ISREG(info.st_mode) && it->second->size == info.st_size &&
        it->second->modifiedNs == modifiedNs) {
        scanned.kind = Scanned::Kind::Unchanged;
        return scanned;
    }
    const Examination examination = examineFile(path, nativeFileSystem());
    if (!examination.bytes.empty()) {
        scanned.hash = QString::fromLatin1(
            QCryptographicHash::hash(QByteArrayView(examination.bytes), QCryptographicHash::Sha256).toHex());
    }
    scanned.readable = examination.readable();
    scanned.row = writer.encode(recordOf(examination, scanned.hash));
    return scanned;
}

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

ScanSummary scan(Store& store, const std::vector<std::filesystem::path>& paths, const ScanOptions& options) {
    const Discovery found = discover(paths);
    const std::vector<KnownFile> stored = knownFiles(store);
    std::unordered_map<QString, const KnownFile*> known;
    known.reserve(stored.size());
    for (const KnownFile& file : stored) {
        known.emplace(file.path, &file);
    }
    if (options.started) {
        options.started(found.files.size());
    }
    ScanSummary summary;
    for (const UnreadFolder& folder : found.unread) {
        summary.unreadFolders << toQString(folder.error);
    }
    std::unordered_set<QString> seen;
    RowWriter writer(store, options.batchSize);
    const unsigned threads = options.threads > 0 ? options.threads : defaultThreadCount();
    try {
        orderedParallel(
            found.files.size(), threads, std::size_t{threads} * 4,
            [&](std::size_t i) { return scanOne(found.files[i], known, writer); },
            [&](std::size_t i, Scanned&& s) {
                if (options.cancelled && options.cancelled()) {
                    throw Cancelled{};
                }
                const QString path = pathKey(found.files[i]);
                const auto before = known.find(path);
                switch (s.kind) {
                    case Scanned::Kind::Missing:
                        summary.missingFiles << path;
                        break;
                    case Scanned::Kind::Unchanged:
                        seen.insert(path);
                        ++summary.unchanged;
                        summary.unreadable += before->second->unreadable ? 1 : 0;
                        if (before->second->vanished) {
                            writer.reappear(path);
                        }
                        break;
                    case Scanned::Kind::Examined:
                        seen.insert(path);
                        writer.write(s.row);
                        summary.unreadable += s.readable ? 0 : 1;
                        if (before == known.end()) {
                            ++summary.added;
                        } else if (before->second->contentHash == s.hash && !before->second->vanished) {
                            ++summary.unchanged;
                        } else {
                            ++summary.updated;
                        }
                        break;
                }
                writer.countFile();
                if (options.fileDone) {
                    options.fileDone();
                }
            });
    } catch (const Cancelled&) {
        summary.cancelled = true;
    }
    // The last batch is committed before the marks over the whole table; on a shared server the
    // marks then take the table's lock before any row's, so two secretaries' scans never deadlock.
    writer.finish();
    std::unordered_set<QString> named;
    for (const std::filesystem::path& file : found.files) {
        named.insert(pathKey(file));
    }
    std::vector<std::int64_t> vanished;
    for (const KnownFile& file : stored) {
        // A cancelled scan has not seen every file, so it calls none vanished.
        if (!summary.cancelled && !file.vanished && !seen.contains(file.path) &&
            inScope(file.path, found, named)) {
            vanished.push_back(file.id);
        }
    }
    summary.vanished = static_cast<int>(vanished.size());
    markVanishedAndNewest(store, vanished);
    return summary;
}

}  // namespace

Result<ScanSummary> Intake::addFiles(const std::vector<std::filesystem::path>& paths,
                                     const ScanOptions& options) {
    try {
        return scan(store_, paths, options);
    } catch (const StoreError& e) {
        return Error(fromUtf8Lossy(e.message().toStdString()));
    }
}

}  // namespace qelvane::panel
