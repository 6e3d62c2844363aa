#pragma once
// The one place where the programs' files meet the disk. Readers and writers work on bytes in memory
// and go through this interface, so that tests can feed any bytes and any failure.

#include "files/Result.h"
#include "text/Text.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qelvane {

// One file being written. The bytes go in with write(), in order; commit() puts them in place. A
// writer destroyed without a successful commit leaves the file as it was before.
class FileWriter {
  public:
    virtual ~FileWriter() = default;
    virtual Result<> write(std::string_view bytes) = 0;
    virtual Result<> commit() = 0;
};

// A file's bytes and the modification time they are of (nanoseconds since 1970; 0 where the file system
// keeps no times).
struct FileContent {
    std::string bytes;
    std::int64_t modifiedNs = 0;
    bool settled = true;  // false: the file changed during every reading, and nothing was kept
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // The whole content of a regular file (or a link to one), at most what it held when it was
    // opened; a file larger than `limit` bytes is refused.
    virtual Result<std::string> read(const std::filesystem::path& path, std::uint64_t limit) = 0;
    // Told the size of a file that has been opened, once, before its bytes are read: a batch over many
    // files may wait there until it has room for them.
    using BeforeReading = std::function<void(std::uint64_t size)>;
    // As read, and only bytes that the file held as a whole: a file that changes while it is read is read
    // again, and comes back unsettled when it goes on changing. Here: read, of a file system that keeps
    // no times and tells the size only once the bytes are in.
    virtual Result<FileContent> readStable(const std::filesystem::path& path, std::uint64_t limit,
                                           const BeforeReading& beforeReading = {});
    // Starts to create the file or to replace its whole content.
    virtual Result<std::unique_ptr<FileWriter>> write(const std::filesystem::path& path) = 0;
    // True when a regular file of this name exists.
    virtual bool isFile(const std::filesystem::path& path) = 0;

    // Creates the file or replaces its whole content with `bytes`: either they are in place afterwards
    // or an existing file is left exactly as it was.
    Result<> replace(const std::filesystem::path& path, std::string_view bytes);
};

// The platform's files. Reading opens without waiting and refuses anything that is not a regular
// file. Writing follows links to the file they name and refuses anything that is not a regular file.
// A file is replaced atomically (a temporary file in the same folder, synced, renamed over the
// target, the folder synced), keeping its permissions, owner, extended attributes and ACLs. Where that
// cannot be done without changing what the user relies on (several hard links, another owner, a
// folder one may not write) the file is written in place, with a copy of the old bytes in the state
// folder until the new ones are synced. A file without write permission is refused, also for root.
class NativeFileSystem : public FileSystem {
  public:
    Result<std::string> read(const std::filesystem::path& path, std::uint64_t limit) override;
    Result<FileContent> readStable(const std::filesystem::path& path, std::uint64_t limit,
                                   const BeforeReading& beforeReading = {}) override;
    Result<std::unique_ptr<FileWriter>> write(const std::filesystem::path& path) override;
    bool isFile(const std::filesystem::path& path) override;

    // The system calls that carry the bytes from and to the disk; a test puts in ones that fail. They
    // return -1 and set errno on failure, like read(2), write(2) and fsync(2).
    virtual long readSome(int fd, char* data, std::size_t size);
    virtual long writeSome(int fd, const char* data, std::size_t size);
    virtual int flushToDisk(int fd);

  private:
    int readOpened(int fd, std::size_t size, std::string& bytes);
};

// The file system the programs themselves use.
NativeFileSystem& nativeFileSystem();

// The user's state folder of the programs: $XDG_STATE_HOME/qelvane, else ~/.local/state/qelvane.
std::filesystem::path stateFolder();

// A native path as code page 936 text for messages; characters the code page cannot hold become "?".
Text displayPath(const std::filesystem::path& path);

// A native path as UTF-8 text that names it exactly, for output and for the panel's store. A byte that is
// no part of UTF-8 (a name unpacked from an archive made under another code page) shows as U+FFFD followed
// by the byte in two upper-case hexadecimal digits, "\xEF\xBF\xBD" "D5"; so does each byte of a U+FFFD that
// the name itself holds. Two paths never give one text, and pathFromText gives the path back.
std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(std::string_view text);

}  // namespace qelvane
