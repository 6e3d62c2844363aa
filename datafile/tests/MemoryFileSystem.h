#pragma once
// Files held in memory for the tests, with failures on demand.

#include "datafile/FileSystem.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelvane::testing {

class MemoryFileSystem : public FileSystem {
  public:
    std::map<std::filesystem::path, std::string> files;
    std::vector<std::filesystem::path> reads;   // every path asked for, in order
    std::vector<std::filesystem::path> writes;  // every path written (or tried), in order
    // When set, writing fails with this message and leaves the files as they were.
    std::optional<Text> writeFailure;

    std::string read(const std::filesystem::path& path) override {
        reads.push_back(path);
        const auto found = files.find(path);
        if (found == files.end()) {
            throw FileError(Text("cannot open ") + displayPath(path));
        }
        return found->second;
    }
    void replace(const std::filesystem::path& path, std::string_view bytes) override {
        writes.push_back(path);
        if (writeFailure) {
            throw FileError(*writeFailure);
        }
        files[path] = std::string(bytes);
    }
    bool isFile(const std::filesystem::path& path) override { return files.count(path) != 0; }
};

}  // namespace qelvane::testing
