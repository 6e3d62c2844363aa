#include "files/FileSystem.h"

#include "files/Failure.h"
#include "files/Native.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qelvane {

using files::Descriptor;
using files::failure;
using files::kCannotCreate;
using files::kCannotOpen;
using files::kCannotWrite;

namespace {

// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;

// The name a write lands on: links are followed one by one, so that the file a link names gets the
// new content and the link stays, and a dangling link creates the file it names.
Result<std::filesystem::path> followLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int depth = 0; depth <= kMostLinks; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) {
            return failure(kCannotCreate, path, length < 0 ? errno : ENAMETOOLONG);
        }
        const std::filesystem::path next(std::string(target, static_cast<std::size_t>(length)));
        current = next.is_absolute() ? next : files::folderOf(current) / next;
    }
    return failure(kCannotCreate, path, ELOOP);
}

bool mayWrite(const std::filesystem::path& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

Result<> FileSystem::replace(const std::filesystem::path& path, std::string_view bytes) {
    Result<std::unique_ptr<FileWriter>> writer = write(path);
    if (!writer) {
        return writer.error();
    }
    if (Result<> written = writer.value()->write(bytes); !written) {
        return written;
    }
    return writer.value()->commit();
}

Result<std::string> NativeFileSystem::read(const std::filesystem::path& path, std::uint64_t limit) {
    // Opened without waiting, so that a pipe or device under a file's name cannot stall the program;
    // only a regular file is read.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        return failure(kCannotOpen, path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return failure(kCannotOpen, path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return failure(kCannotOpen, path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return failure(kCannotOpen, path, files::notARegularFile());
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) {
        return failure(kCannotOpen, path, files::tooLarge(limit));
    }
    // What the file held when it was opened, and not a byte more: a file that grows meanwhile cannot
    // make the reading go on until memory runs out.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const long n = readSome(file.get(), bytes.data() + got, bytes.size() - got);
        if (n == 0) {
            bytes.resize(got);
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failure(kCannotOpen, path, errno);
        }
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

Result<std::unique_ptr<FileWriter>> NativeFileSystem::write(const std::filesystem::path& path) {
    Result<std::filesystem::path> followed = followLinks(path);
    if (!followed) {
        return followed.error();
    }
    const std::filesystem::path& target = followed.value();
    files::removeStaleTemporaries(target);
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            return failure(kCannotCreate, path, errno);
        }
        return files::startAtomic(*this, path, target, nullptr);
    }
    if (S_ISDIR(existing.st_mode)) {
        return failure(kCannotCreate, path, EISDIR);
    }
    if (!S_ISREG(existing.st_mode)) {
        return failure(kCannotCreate, path, files::notARegularFile());
    }
    // A file without any write permission is refused for every user: root could otherwise replace it.
    if ((existing.st_mode & 0222) == 0) {
        return failure(kCannotWrite, path, files::readOnlyFile());
    }
    if (!mayWrite(target, W_OK)) {
        return failure(kCannotWrite, path, errno);
    }
    // Renaming a new file over the old one would part it from its other names, or fail where the
    // folder may not be written.
    if (existing.st_nlink == 1 && mayWrite(files::folderOf(target), W_OK | X_OK)) {
        Result<std::unique_ptr<FileWriter>> atomic = files::startAtomic(*this, path, target, &existing);
        if (!atomic || atomic.value()) {
            return atomic;
        }
    }
    return files::startInPlace(*this, path, target);
}

bool NativeFileSystem::isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

long NativeFileSystem::readSome(int fd, char* data, std::size_t size) {
    return ::read(fd, data, size);
}

long NativeFileSystem::writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

int NativeFileSystem::flushToDisk(int fd) {
    return ::fsync(fd);
}

NativeFileSystem& nativeFileSystem() {
    static NativeFileSystem files;
    return files;
}

std::filesystem::path stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::filesystem::path(state) / "qelvane";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / ".local/state/qelvane";
}

Text displayPath(const std::filesystem::path& path) {
    return fromUtf8Lossy(path.native());
}

namespace files {

std::filesystem::path folderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

int writeAll(NativeFileSystem& files, int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long n = files.writeSome(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace files
}  // namespace qelvane
