/*
 * Stands in for the disk in tests by keeping each file's bytes in a map that a test can fill
 * beforehand and look into afterwards. Reads and writes are also logged by path. Written bytes
 * gather in a writer and enter the map on commit.
 */
#pragma once
// Files held in memory for the tests. Failures of the disk are tested on the disk (FailingDisk).

#include "files/FileSystem.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qelvane::testing {

class MemoryFileSystem : public FileSystem {
  public:
    std::map<std::filesystem::path, std::string> files;
    std::vector<std::filesystem::path> reads;   // every path asked for, in order
    std::vector<std::filesystem::path> writes;  // every path written (or tried), in order

    // The path is logged before the lookup, so failed reads appear in the list too. A file of
    // exactly the limit is still read.
    Result<std::string> read(const std::filesystem::path& path, std::uint64_t limit) override {
        reads.push_back(path);
        const auto found = files.find(path);
        if (found == files.end()) {
            return Error(Text("cannot open ") + displayPath(path));
        }
        if (found->second.size() > limit) {
            return Error(Text("too large ") + displayPath(path));
        }
        return found->second;
    }
    Result<std::unique_ptr<FileWriter>> write(const std::filesystem::path& path) override {
        writes.push_back(path);
        return std::unique_ptr<FileWriter>(std::make_unique<Writer>(*this, path));
    }
    bool isFile(const std::filesystem::path& path) override { return files.count(path) != 0; }

  private:
    class Writer : public FileWriter {
      public:
        // The writer keeps a reference to the file system, which must outlive it.
        Writer(MemoryFileSystem& owner, std::filesystem::path path) : owner_(owner), path_(std::move(path)) {}
        Result<> write(std::string_view bytes) override {
            bytes_ += bytes;
            return {};
        }
        Result<> commit() override {
            // Until this point a read still finds the old content, and a writer dropped without a
            // commit leaves the file as it was.
            owner_.files[path_] = bytes_;
            return {};
        }

      private:
        MemoryFileSystem& owner_;
        std::filesystem::path path_;
        std::string bytes_;
    };
};

}  // namespace qelvane::testing
