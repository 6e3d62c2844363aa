#pragma once
// The one place where the data files meet the disk. Readers and writers work on bytes in memory and go
// through this interface, so that tests can feed any bytes and any failure.

#include "text/Text.h"

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qelvane {

// A file that could not be read or written. The message names the path and the system's reason.
class FileError : public std::runtime_error {
  public:
    explicit FileError(Text message) : std::runtime_error(toUtf8(message)), message_(std::move(message)) {}
    // The message in code page 936, for the error box.
    const Text& message() const noexcept { return message_; }

  private:
    Text message_;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // The whole content of a file; throws FileError when it cannot be read.
    virtual std::string read(const std::filesystem::path& path) = 0;
    // Creates the file or replaces its whole content. Either the new content is in place afterwards or
    // FileError is thrown and an existing file is left exactly as it was.
    virtual void replace(const std::filesystem::path& path, std::string_view bytes) = 0;
    // True when a file (not a folder) of this name exists.
    virtual bool isFile(const std::filesystem::path& path) = 0;
};

// The platform's files. A file is replaced atomically: the bytes go into a temporary file in the same
// folder, are flushed to the disk and the temporary file is then renamed over the target.
class NativeFileSystem : public FileSystem {
  public:
    std::string read(const std::filesystem::path& path) override;
    void replace(const std::filesystem::path& path, std::string_view bytes) override;
    bool isFile(const std::filesystem::path& path) override;

  protected:
    // The system calls that carry the bytes to the disk; a test puts in ones that fail. Both return -1
    // and set errno on failure, like write(2) and fsync(2).
    virtual long writeSome(int fd, const char* data, std::size_t size);
    virtual int flushToDisk(int fd);
};

// The file system the program itself uses.
NativeFileSystem& nativeFileSystem();

// A native path as code page 936 text for messages; characters the code page cannot hold become "?".
Text displayPath(const std::filesystem::path& path);

}  // namespace qelvane
