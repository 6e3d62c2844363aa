#pragma once
// Taking files into the store: the files and folders named (folders searched for "*.si"), each examined
// on every core and handed to the store's writer on the calling thread, a transaction per batch. New files
// are added, changed ones updated, vanished ones marked; nothing is duplicated and no re-scan touches a
// review's status or note. Failures of the store come back as the Error of the Result.

#include "files/Result.h"
#include "panel/store/Store.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace qelvane::panel {

struct ScanSummary {
    int added = 0, updated = 0, unchanged = 0, vanished = 0, unreadable = 0, missing = 0;
    bool cancelled = false;  // stopped early; nothing was then marked vanished
    // Folders that could not be read: their files were neither added nor marked vanished.
    QStringList unreadFolders;
};

struct ScanOptions {
    unsigned threads = 0;  // 0: one per core
    int batchSize = 500;   // files per transaction
    std::function<void(std::size_t total)> started;
    std::function<void()> fileDone;
    // Asked before each file is written; true stops the scan, keeping the files written so far.
    std::function<bool()> cancelled;
};

class Intake {
  public:
    explicit Intake(Store& store) : store_(store) {}

    Result<ScanSummary> addFiles(const std::vector<std::filesystem::path>& paths,
                                 const ScanOptions& options = {});

  private:
    Store& store_;
};

}  // namespace qelvane::panel
