#pragma once
// The stored files as a re-scan compares them with the folder listing: what decides whether a file is
// unchanged, read for every file, and the content hash and expert key, read only when files are to be
// read again and rows to be matched.

#include "panel/store/Store.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qelvane::panel {

struct KnownFile {
    std::int64_t id = 0;
    // The row's key as its UTF-8 bytes, the text of the file's path (pathText); held by the KnownFiles.
    std::string_view path;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool vanished = false;
    bool unreadable = false;  // the stored verdict
};

struct KnownIdentity {
    QString contentHash;  // null for a file that could not be read
    QString expertKey;    // null when the file names nobody
};

// Every stored file, vanished ones included. The bytes of their paths are held here in a few large
// blocks rather than in a string each, so that tens of thousands cost a few allocations.
class KnownFiles {
  public:
    std::vector<KnownFile> files;
    // Of each file, in the same order, once knownIdentities has read them; empty until then.
    std::vector<KnownIdentity> identities;

  private:
    friend KnownFiles knownFiles(Store& store);
    // A copy of the bytes, held as long as this is.
    std::string_view keep(std::string_view bytes);

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0, capacity_ = 0;  // of the last block
};

// Every stored file, without its content hash and expert key.
KnownFiles knownFiles(Store& store);
// Reads the content hash and expert key of the known files.
void knownIdentities(Store& store, KnownFiles& known);
// Reads the content hash alone of the known files at these places: each is looked up by its id, which
// for a few files costs less than reading every row.
void knownHashes(Store& store, KnownFiles& known, const std::vector<std::size_t>& places);

}  // namespace qelvane::panel
