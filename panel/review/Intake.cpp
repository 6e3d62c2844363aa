#include "panel/review/Intake.h"

#include "panel/Discover.h"
#include "panel/Fields.h"
#include "panel/Parallel.h"
#include "panel/store/KnownFiles.h"
#include "panel/store/Writer.h"
#include "text/qt/QtText.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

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

// The store's record of an examined file under the key `path`.
FileRecord recordOf(const Examination& e, const QString& path, const QString& hash) {
    FileRecord r;
    r.path = path;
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

// A file read and examined, its row ready to be written; the lease holds its share of the bytes in
// flight until the row has been written.
struct Examined {
    ByteBudget::Lease lease;
    bool readable = false;
    bool changing = false;
    QString hash, expertKey;
    EncodedRow row;
};

// Thrown from the writing side when the scan is cancelled; stops the pool.
struct Cancelled {};

class Scan {
  public:
    Scan(Store& store, FileSystem& files, const ScanOptions& options)
        : store_(store), files_(files), options_(options) {}

    ScanSummary run(const std::vector<std::filesystem::path>& paths) {
        // The search needs nothing of the store: it runs while this thread, the connection's, reads what
        // is stored.
        std::future<Discovery> search = std::async(
            std::launch::async, [&] { return discover(paths, FileTimes::Read, options_.threads); });
        // Scans that wrote rows and did not get to mark them (killed), or are writing now.
        const int pendingBefore = scanMarksPending(store_);
        // Another add of this store ends first; what it wrote is then known here.
        const Store::AddingTurn turn = store_.takeAddingTurn();
        stored_ = knownFiles(store_);
        byPath_.reserve(stored_.files.size());
        for (std::size_t k = 0; k < stored_.files.size(); ++k) {
            byPath_.emplace(stored_.files[k].path, k);
            storedPresent_ += stored_.files[k].vanished ? 0 : 1;
        }
        seen_.assign(stored_.files.size(), 0);
        found_ = search.get();
        for (const UnreadFolder& folder : found_.unread) {
            summary_.unreadFolders << toQString(folder.error);
        }
        if (options_.started) {
            options_.started(found_.files.size());
        }
        std::vector<std::size_t> toRead;
        std::vector<std::size_t> reappearing;
        bool writes = false;  // whether this scan writes rows (and so leaves the marks to be made)
        try {
            settleUnchanged(toRead, reappearing);
            writes = !toRead.empty() || !reappearing.empty();
            if (writes) {
                beginScanMarks(store_);
                readIdentities(toRead);
                write(toRead, reappearing);
            }
            // Asked once more before the marks: a scan cancelled by now leaves everything as it was.
            throwIfCancelled();
        } catch (const Cancelled&) {
            summary_.cancelled = true;
        }
        ScanMarks marks;
        // A cancelled scan has not seen every file, so it calls none vanished.
        if (!summary_.cancelled) {
            marks = marksOfGoneFiles();
        }
        summary_.vanished = static_cast<int>(marks.vanished.size());
        summary_.moved = static_cast<int>(marks.carried.size());
        // A scan that changed nothing leaves the marks as they are, unless a scan before it wrote rows and
        // did not get to mark them (it was killed).
        if (writes || !marks.vanished.empty() || !marks.carried.empty() || pendingBefore > 0) {
            markAfterScan(store_, marks, (writes ? 1 : 0) + pendingBefore);
        }
        return summary_;
    }

  private:
    struct NewRow {
        std::size_t written;  // the writer's number of the write, for its id once the writer is done
        std::int64_t id;
        std::filesystem::path path;
        QString hash, expertKey;
    };

    void throwIfCancelled() const {
        if (options_.cancelled && options_.cancelled()) {
            throw Cancelled{};
        }
    }

    // The stored file of a path. A path of ASCII alone is its own text (pathText), and is looked up
    // without making that text anew.
    auto findStored(const std::filesystem::path& path) const {
        const std::string& bytes = path.native();
        if (std::all_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return byPath_.find(std::string_view(bytes));
        }
        return byPath_.find(pathText(path));
    }

    // Settles, from the listing alone, every file whose size and time are those stored and every named
    // file that is not there: on every core a share of the files at a time, the shares taken in order
    // on this thread. `toRead` gets the files left to read, as indices into the found files;
    // `reappearing` the stored files seen again unchanged after they had vanished.
    void settleUnchanged(std::vector<std::size_t>& toRead, std::vector<std::size_t>& reappearing) {
        struct Share {
            std::vector<std::size_t> toRead, reappearing;
            QStringList missing;
            std::size_t unchanged = 0, unreadable = 0, seenPresent = 0;
        };
        constexpr std::size_t kShare = 1024;
        const std::size_t files = found_.files.size();
        const unsigned threads = options_.threads > 0 ? options_.threads : defaultThreadCount();
        std::size_t settled = 0;
        throwIfCancelled();
        orderedParallel(
            (files + kShare - 1) / kShare, threads, std::size_t{threads} * 2,
            [&](std::size_t part) {
                Share share;
                for (std::size_t i = part * kShare; i < std::min(files, (part + 1) * kShare); ++i) {
                    const FoundFile& file = found_.files[i];
                    if (!file.exists) {
                        share.missing << pathKey(file.path);
                        continue;
                    }
                    const auto known = file.regular ? findStored(file.path) : byPath_.end();
                    if (known == byPath_.end() || stored_.files[known->second].size != file.size ||
                        stored_.files[known->second].modifiedNs != file.modifiedNs) {
                        share.toRead.push_back(i);
                        continue;
                    }
                    const std::size_t k = known->second;
                    // Found once at most, as no two paths have one text: no other share writes its mark.
                    seen_[k] = 1;
                    ++share.unchanged;
                    share.unreadable += stored_.files[k].unreadable ? 1 : 0;
                    if (stored_.files[k].vanished) {
                        share.reappearing.push_back(k);
                    } else {
                        ++share.seenPresent;
                    }
                }
                return share;
            },
            [&](std::size_t, Share&& share) {
                throwIfCancelled();
                toRead.insert(toRead.end(), share.toRead.begin(), share.toRead.end());
                reappearing.insert(reappearing.end(), share.reappearing.begin(), share.reappearing.end());
                summary_.missingFiles << share.missing;
                summary_.unchanged += static_cast<int>(share.unchanged);
                summary_.unreadable += static_cast<int>(share.unreadable);
                seenPresent_ += share.seenPresent;
                settled += share.unchanged + static_cast<std::size_t>(share.missing.size());
            });
        if (settled > 0 && options_.filesDone) {
            options_.filesDone(settled);
        }
    }

    // What the writing needs of the stored rows: of every row when a file to read is not stored yet (its
    // review may come from a gone row of the same content or expert), else the content hashes of the
    // rows read again, which tell whether their bytes changed; of a few files, looked up alone.
    void readIdentities(const std::vector<std::size_t>& toRead) {
        std::vector<std::size_t> places;
        for (const std::size_t i : toRead) {
            const auto known = findStored(found_.files[i].path);
            if (known == byPath_.end()) {
                knownIdentities(store_, stored_);
                return;
            }
            places.push_back(known->second);
        }
        if (places.size() * 4 > stored_.files.size()) {
            knownIdentities(store_, stored_);
        } else if (!places.empty()) {
            knownHashes(store_, stored_, places);
        }
    }

    // Writes the files to read and the reappearing ones, a batch at a time; a scan cancelled meanwhile
    // keeps what it wrote.
    void write(const std::vector<std::size_t>& toRead, const std::vector<std::size_t>& reappearing) {
        RowWriter writer(store_, options_.batchSize);
        try {
            for (const std::size_t k : reappearing) {
                const std::string_view path = stored_.files[k].path;
                writer.reappear(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
                writer.countFile();
            }
            readAndWrite(toRead, writer);
        } catch (const Cancelled&) {
            summary_.cancelled = true;
        }
        // The last batch is committed before the marks over the whole table; on a shared server the
        // marks then take the table's lock before any row's, so two secretaries' scans never deadlock.
        writer.finish();
        for (NewRow& row : added_) {
            row.id = writer.idOf(row.written);
        }
    }

    // Examines the files on as many threads as the writer takes files from (unless the threads were
    // given), and writes them on this thread. More threads would only wait for the writer, keeping cores
    // from other programs for nothing.
    void readAndWrite(const std::vector<std::size_t>& toRead, RowWriter& writer) {
        const unsigned threads = options_.threads > 0 ? options_.threads : defaultThreadCount();
        WorkersForTheTaker examiners(threads);
        ByteBudget budget(kBatchBytesInFlight);
        using Clock = std::chrono::steady_clock;
        orderedParallel(
            toRead.size(), threads, std::size_t{threads} * 4,
            [&](std::size_t j) {
                const FoundFile& file = found_.files[toRead[j]];
                Examined examined;
                examined.lease =
                    budget.take(j, static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0)));
                const Clock::time_point started = Clock::now();
                Examination e = examineFile(file.path, files_);
                examined.readable = e.readable();
                examined.changing = e.changing;
                if (!e.changing) {
                    // No bytes (unreadable or empty): no hash, so such files are never taken for one another.
                    examined.hash = e.bytes.empty() ? QString() : contentHash(e.bytes);
                    FileRecord record = recordOf(e, pathKey(file.path), examined.hash);
                    // Its bytes and values are in the record now: a large file is held as few times
                    // at once as can be.
                    e = Examination();
                    examined.expertKey = record.expertKey;
                    examined.row = writer.encode(record);
                }
                examiners.worked(Clock::now() - started);
                return examined;
            },
            [&](std::size_t j, Examined&& examined) {
                throwIfCancelled();
                const Clock::time_point started = Clock::now();
                const std::filesystem::path& path = found_.files[toRead[j]].path;
                take(path, std::move(examined), writer);
                examiners.took(Clock::now() - started);
                if (options_.filesDone) {
                    options_.filesDone(1);
                }
            },
            &budget, options_.threads > 0 ? nullptr : &examiners.working());
    }

    void take(const std::filesystem::path& path, Examined&& examined, RowWriter& writer) {
        const auto known = findStored(path);
        const KnownFile* before = known != byPath_.end() ? &stored_.files[known->second] : nullptr;
        if (before != nullptr) {
            seen_[known->second] = 1;
            seenPresent_ += before->vanished ? 0 : 1;
        }
        if (examined.changing) {
            summary_.changingFiles << pathKey(path);
            return;
        }
        const std::size_t written = writer.write(examined.row);
        writer.countFile();
        summary_.unreadable += examined.readable ? 0 : 1;
        if (before == nullptr) {
            ++summary_.added;
            if (examined.readable) {
                added_.push_back({written, 0, path, examined.hash, examined.expertKey});
            }
        } else if (stored_.identities[known->second].contentHash == examined.hash && !before->vanished) {
            ++summary_.unchanged;
        } else {
            ++summary_.updated;
        }
    }

    static std::string folderPrefix(const std::filesystem::path& folder) {
        std::string prefix = pathText(folder);
        if (!prefix.ends_with('/')) {
            prefix += '/';
        }
        return prefix;
    }

    ScanMarks marksOfGoneFiles() {
        ScanMarks marks;
        std::vector<bool> gone(stored_.files.size(), false);
        // Only files not seen that were there before can be gone; most re-scans have none.
        if (seenPresent_ < storedPresent_) {
            std::unordered_set<std::string> named;
            for (const FoundFile& file : found_.files) {
                named.insert(pathText(file.path));
            }
            std::vector<std::string> unread, searched;
            for (const UnreadFolder& folder : found_.unread) {
                unread.push_back(folderPrefix(folder.path));
            }
            for (const std::filesystem::path& folder : found_.folders) {
                searched.push_back(folderPrefix(folder));
            }
            // A file named, or below a folder searched, unless below one that could not be read: what
            // that folder holds is unknown, and its files are not gone.
            auto inScope = [&](std::string_view path) {
                const auto below = [&](const std::string& prefix) { return path.starts_with(prefix); };
                return named.contains(std::string(path)) ||
                       (std::none_of(unread.begin(), unread.end(), below) &&
                        std::any_of(searched.begin(), searched.end(), below));
            };
            for (std::size_t k = 0; k < stored_.files.size(); ++k) {
                const KnownFile& file = stored_.files[k];
                if (!seen_[k] && !file.vanished && inScope(file.path)) {
                    marks.vanished.push_back(file.id);
                    gone[k] = true;
                }
            }
        }
        carryReviews(marks, gone);
        return marks;
    }

    // A new file takes the review of a stored file that is gone: the one of the same content, else the
    // one of the same expert; of several, the one of the same name, then the latest. While a file of the
    // same content (or expert) is still there, the new one is a copy (or another file of the expert) and
    // takes nothing. A gone file outside the folders searched (the folder was moved away) is marked
    // vanished with it.
    void carryReviews(ScanMarks& marks, std::vector<bool>& gone) {
        if (added_.empty() || stored_.files.empty()) {
            return;
        }
        std::unordered_multimap<QString, std::size_t> byHash, byExpert;
        for (std::size_t k = 0; k < stored_.files.size(); ++k) {
            if (!stored_.identities[k].contentHash.isEmpty()) {
                byHash.emplace(stored_.identities[k].contentHash, k);
            }
            if (!stored_.identities[k].expertKey.isEmpty()) {
                byExpert.emplace(stored_.identities[k].expertKey, k);
            }
        }
        std::vector<bool> taken(stored_.files.size(), false);
        std::vector<signed char> onDisk(stored_.files.size(), -1);  // not yet looked at
        auto present = [&](std::size_t k) {
            if (seen_[k]) {
                return true;
            }
            if (stored_.files[k].vanished || gone[k]) {
                return false;
            }
            if (onDisk[k] < 0) {
                struct stat info {};
                onDisk[k] =
                    ::lstat(pathFromText(stored_.files[k].path).c_str(), &info) == 0 || errno != ENOENT ? 1
                                                                                                        : 0;
            }
            return onDisk[k] == 1;
        };
        // The gone file of the best rank among those of `value`; none while one of them is still there.
        auto bestGone = [&](const std::unordered_multimap<QString, std::size_t>& index, const QString& value,
                            const NewRow& row) -> std::optional<std::size_t> {
            std::optional<std::size_t> best;
            auto rank = [&](std::size_t k) {
                return std::pair(pathFromText(stored_.files[k].path).filename() == row.path.filename(),
                                 stored_.files[k].modifiedNs);
            };
            const auto [first, last] = index.equal_range(value);
            for (auto it = first; it != last; ++it) {
                const std::size_t k = it->second;
                if (stored_.files[k].id == row.id) {
                    continue;
                }
                if (present(k)) {
                    return std::nullopt;
                }
                if (!taken[k] && (!best || rank(k) > rank(*best))) {
                    best = k;
                }
            }
            return best;
        };
        for (const NewRow& row : added_) {
            std::optional<std::size_t> from = bestGone(byHash, row.hash, row);
            if (!from && !row.expertKey.isEmpty()) {
                from = bestGone(byExpert, row.expertKey, row);
            }
            if (!from) {
                continue;
            }
            taken[*from] = true;
            marks.carried.emplace_back(stored_.files[*from].id, row.id);
            if (!stored_.files[*from].vanished && !gone[*from]) {
                marks.vanished.push_back(stored_.files[*from].id);
                gone[*from] = true;
            }
        }
    }

    Store& store_;
    FileSystem& files_;
    const ScanOptions& options_;
    Discovery found_;
    KnownFiles stored_;
    boost::unordered_flat_map<std::string_view, std::size_t> byPath_;  // into stored_, which stays as read
    std::vector<unsigned char> seen_;  // bytes, not bits: the shares of the listing mark them at once
    std::size_t storedPresent_ = 0, seenPresent_ = 0;  // stored files not vanished; of them, seen
    std::vector<NewRow> added_;
    ScanSummary summary_;
};

}  // namespace

Source Source::file(std::filesystem::path path, std::int64_t modifiedNs) {
    Source source;
    source.path = std::move(path);
    source.modifiedNs = modifiedNs;
    return source;
}

Source Source::web(QString label, QDateTime received) {
    Source source;
    source.fromWeb = true;
    source.label = std::move(label);
    source.received = std::move(received);
    return source;
}

Result<Intook> Intake::addBytes(std::string bytes, const Source& source) {
    Intook intook;
    intook.contentHash = contentHash(bytes);
    // A submission's row is named by its intake and its bytes: the same bytes again find it.
    const QString key = source.fromWeb
                            ? kSourceWeb + u"/"_s + source.label + u"/"_s + intook.contentHash + u".si"_s
                            : pathKey(source.path);
    Examination& e = intook.examination;
    e = examineBytes(source.fromWeb ? toPath(key) : source.path, std::move(bytes));
    e.modifiedNs = source.fromWeb ? source.received.toMSecsSinceEpoch() * 1'000'000 : source.modifiedNs;
    if (source.fromWeb && !e.readable()) {
        return intook;
    }
    try {
        const QString hash = e.readable() ? intook.contentHash : QString();
        RowWriter writer(store_, 1);
        const QString expert = expertKey(e);
        lockSubmission(store_, key, expert);
        if (source.fromWeb) {
            if (const std::optional<std::int64_t> id = storedId(store_, key)) {
                writer.finish();
                intook.id = *id;
                intook.alreadyStored = true;
                e.bytes = std::string();
                return intook;
            }
        }
        const std::size_t written = writer.write(writer.encode(recordOf(e, key, hash)));
        writer.send();
        intook.id = writer.idOf(written);
        if (source.fromWeb) {
            // A new row of its own: only its expert's group can change.
            markReceived(store_, intook.id, source.label,
                         source.received.toUTC().toString(Qt::ISODateWithMs));
            markNewestOfGroup(store_, intook.id, expert);
            writer.finish();
        } else {
            // The row of a path may have held another expert: every group is marked again.
            writer.finish();
            markAfterScan(store_, {});
        }
    } catch (const StoreError& error) {
        return Error(fromUtf8Lossy(error.message().toStdString()));
    }
    e.bytes = std::string();
    return intook;
}

Result<ScanSummary> Intake::addFiles(const std::vector<std::filesystem::path>& paths,
                                     const ScanOptions& options) {
    try {
        return Scan(store_, files_, options).run(paths);
    } catch (const StoreError& e) {
        return Error(fromUtf8Lossy(e.message().toStdString()));
    }
}

}  // namespace qelvane::panel
