#pragma once
// The stored files as a re-scan compares them with the folder listing: what decides whether a file is
// unchanged, read for every file, and the content hash and expert key, read only when files are to be
// read again and rows to be matched.

#include "panel/store/Store.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace qelvane::panel {

struct KnownFile {
    std::int64_t id = 0;
    std::string path;  // the row's key as its UTF-8 bytes: the text of the file's path (pathText)
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    QString contentHash;
    QString expertKey;  // null when the file names nobody
    bool vanished = false;
    bool unreadable = false;  // the stored verdict
};

// Every stored file, vanished ones included, without its content hash and expert key.
std::vector<KnownFile> knownFiles(Store& store);
// Fills in the content hash and expert key of the known files.
void knownIdentities(Store& store, std::vector<KnownFile>& known);

}  // namespace qelvane::panel
