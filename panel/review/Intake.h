#pragma once
// Taking files into the store: the files and folders named (folders searched for "*.si"), each examined
// on every core and handed to the store's writer on the calling thread, a transaction per batch. New files
// are added, changed ones updated, vanished ones marked; nothing is duplicated and no re-scan touches a
// review's status or note. Failures of the store come back as the Error of the Result.
//
// Which files changed is decided from the folder listing: a file whose size and modification time are
// those stored is not read again, and such files are settled together on the calling thread, without a
// hand-off between threads for each. The files read are held in memory up to kBatchBytesInFlight bytes
// of content at once, however large they are. A file that reappears at another path (a folder moved or
// renamed) takes its review with it: its status and note come from the row of the same content, or else of
// the same expert, whose file is gone, and that row is marked vanished.

#include "files/FileSystem.h"
#include "files/Result.h"
#include "panel/store/Store.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace qelvane::panel {

// What adding did (ScanSummary) and how it goes (ScanOptions) are records of the store, Records.h.
class Intake {
  public:
    explicit Intake(Store& store, FileSystem& files = nativeFileSystem()) : store_(store), files_(files) {}

    Result<ScanSummary> addFiles(const std::vector<std::filesystem::path>& paths,
                                 const ScanOptions& options = {});

  private:
    Store& store_;
    FileSystem& files_;
};

}  // namespace qelvane::panel
