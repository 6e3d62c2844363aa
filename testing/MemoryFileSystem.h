#pragma once
// Files held in memory for the tests, with failures on demand.

#include "files/FileSystem.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelvane::testing {

class MemoryFileSystem : public FileSystem {
  public:
    std::map<std::filesystem::path, std::string> files;
    std::vector<std::filesystem::path> reads;   // every path asked for, in order
    std::vector<std::filesystem::path> writes;  // every path written (or tried), in order
    // When set, writing fails with this message once bytes have been given, and the file stays as it was.
    std::optional<Text> writeFailure;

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
        Writer(MemoryFileSystem& owner, std::filesystem::path path) : owner_(owner), path_(std::move(path)) {}
        Result<> write(std::string_view bytes) override {
            if (owner_.writeFailure) {
                return Error(*owner_.writeFailure);
            }
            bytes_ += bytes;
            return {};
        }
        Result<> commit() override {
            if (owner_.writeFailure) {
                return Error(*owner_.writeFailure);
            }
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
