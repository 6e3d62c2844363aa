#pragma once
// What the writers of NativeFileSystem share: descriptors, whole writes and the two ways to write.

#include "files/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>

namespace qelvane::files {

// Closes a descriptor once, keeping errno of an earlier failure intact.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    int get() const { return fd_; }
    // Hands the descriptor over to the caller.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports whether the close succeeded.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

std::filesystem::path folderOf(const std::filesystem::path& path);

// Writes every byte through the file system's hook; 0, or the errno of the failure.
int writeAll(NativeFileSystem& files, int fd, std::string_view bytes);

// A temporary file beside `target`, renamed over it on commit. `existing` is the target's state when
// it exists; then the new file keeps its owner, permissions and extended attributes, and where one of
// them cannot be kept the result holds no writer, so that the caller writes in place instead.
Result<std::unique_ptr<FileWriter>> startAtomic(NativeFileSystem& files, const std::filesystem::path& shown,
                                                const std::filesystem::path& target,
                                                const struct stat* existing);

// The existing regular file `target` overwritten in place, its old bytes kept in the state folder until
// the new ones are synced, and put back when the writing fails.
Result<std::unique_ptr<FileWriter>> startInPlace(NativeFileSystem& files, const std::filesystem::path& shown,
                                                 const std::filesystem::path& target);

// Removes the temporary files a killed save of `target` left behind: those of its name that no
// writer holds any more.
void removeStaleTemporaries(const std::filesystem::path& target);

}  // namespace qelvane::files
