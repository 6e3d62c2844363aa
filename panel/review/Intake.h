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

// What adding did (ScanSummary) and how it goes (ScanOptions) are records of the store, Records.h.
class Intake {
  public:
    explicit Intake(Store& store) : store_(store) {}

    Result<ScanSummary> addFiles(const std::vector<std::filesystem::path>& paths,
                                 const ScanOptions& options = {});

  private:
    Store& store_;
};

}  // namespace qelvane::panel
