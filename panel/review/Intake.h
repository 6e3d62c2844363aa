#pragma once
// Taking files into the store: the files and folders named (folders searched for "*.si"), each examined
// on every core and handed to the store's writer on the calling thread, a transaction per batch. New files
// are added, changed ones updated, vanished ones marked; nothing is duplicated and no re-scan touches a
// review's status or note. Failures of the store come back as the Error of the Result.
//
// Which files changed is decided from the folder listing, searched while the stored sizes and times are
// read: a file whose size and modification time are those stored is not read again, and such files are
// settled on every core in parts of many files, without a hand-off between threads for each. Adding
// again when nothing changed writes nothing, unless a scan before it was killed before its marks. The
// files read are held in memory up to kBatchBytesInFlight bytes of content at once, however large they
// are. A file that reappears at another path (a folder moved or renamed) takes its review with it: its
// status and note come from the row of the same content, or else of the same expert, whose file is gone,
// and that row is marked vanished.

#include "files/FileSystem.h"
#include "files/Result.h"
#include "panel/Examine.h"
#include "panel/store/Store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qelvane::panel {

// Where bytes handed to the intake come from: a file on disk, or a submission over the web intake.
struct Source {
    // A file's bytes as read from `path`, modified at `modifiedNs`: stored as adding the file would.
    static Source file(std::filesystem::path path, std::int64_t modifiedNs);
    // A submission to the web intake named `label` (as "2027年度评审"), received at `received`: stored
    // once, however often the same bytes come to the same intake; 网上提交 with the label and the time.
    static Source web(QString label, QDateTime received);

    bool fromWeb = false;
    std::filesystem::path path;
    std::int64_t modifiedNs = 0;
    QString label;
    QDateTime received;
};

// What became of bytes handed to the intake.
struct Intook {
    std::int64_t id = 0;         // the stored row; 0 when nothing was stored
    bool alreadyStored = false;  // the same bytes were there already, and nothing was written
    QString contentHash;         // SHA-256 of the bytes, hexadecimal
    Examination examination;     // the verdict and the faults (without the bytes)
};

// What adding did (ScanSummary) and how it goes (ScanOptions) are records of the store, Records.h.
class Intake {
  public:
    explicit Intake(Store& store, FileSystem& files = nativeFileSystem()) : store_(store), files_(files) {}

    Result<ScanSummary> addFiles(const std::vector<std::filesystem::path>& paths,
                                 const ScanOptions& options = {});

    // Examines the bytes and stores them with their source. A submission that is no data file is not
    // stored: the examination says why. A submission becomes the newest of its expert's group when it is
    // the latest to come.
    Result<Intook> addBytes(std::string bytes, const Source& source);

  private:
    Store& store_;
    FileSystem& files_;
};

}  // namespace qelvane::panel
