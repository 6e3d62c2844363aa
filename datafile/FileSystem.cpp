#include "datafile/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace qelvane {
namespace {

// The system's reason for a failure, in the program's language where we know the case.
Text reasonFor(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return gbk("拒绝访问。");
        case ENOENT:
            return gbk("系统找不到指定的路径。");
        case ENOTDIR:
            return gbk("路径中有一部分不是文件夹。");
        case EISDIR:
            return gbk("这是一个文件夹，不是文件。");
        case EROFS:
            return gbk("文件系统是只读的。");
        case ENOSPC:
        case EDQUOT:
            return gbk("磁盘空间不足。");
        case ENAMETOOLONG:
            return gbk("文件名太长。");
        case EIO:
            return gbk("设备 I/O 错误。");
        default:
            break;
    }
    // Any other case in the system's own words (ASCII in the C locale).
    const std::string words = std::system_category().message(error);
    return fromUtf8(words).value_or(Text("errno " + std::to_string(error)));
}

[[noreturn]] void fail(std::string_view what, const std::filesystem::path& path, int error) {
    throw FileError(gbk(what) + gbk("“") + displayPath(path) + gbk("”。") + reasonFor(error));
}

constexpr std::string_view kCannotOpen = "无法打开文件";
constexpr std::string_view kCannotCreate = "无法创建文件";
constexpr std::string_view kCannotWrite = "无法写入文件";

// Closes a descriptor once, keeping errno of an earlier failure intact.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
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
    // Closes now and reports whether the close succeeded.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

std::filesystem::path folderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A link is followed, so that the file it points to gets the new content and the link stays.
std::filesystem::path resolvedTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) {
        return path;
    }
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? path : target;
}

// Creates a new, empty temporary file beside the target; the umask applies to its mode as to any file.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    static std::minstd_rand generator(std::random_device{}());
    const std::filesystem::path folder = folderOf(target);
    // Hidden, and short enough to be a valid name even beside a target whose name is at the limit.
    const std::string stem = "." + target.filename().native().substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / (stem + std::to_string(generator()) + ".tmp");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

std::string NativeFileSystem::read(const std::filesystem::path& path) {
    // Opened without waiting, so that a pipe or device under a data file's name cannot stall the
    // program; only a regular file is read.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        fail(kCannotOpen, path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        fail(kCannotOpen, path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        fail(kCannotOpen, path, S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
    }
    std::string bytes;
    if (info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) {
            return bytes;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(kCannotOpen, path, errno);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void NativeFileSystem::replace(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path target = resolvedTarget(path);

    // rename(2) would put the new file in place even where the old one is read-only, so a file that we
    // may not write is refused first, as opening it for writing would be.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        fail(kCannotCreate, path, EISDIR);
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        fail(kCannotCreate, path, errno);
    }

    std::filesystem::path temporary;
    Descriptor file(createTemporary(target, temporary));
    if (file.get() < 0) {
        fail(kCannotCreate, path, errno);
    }
    auto discard = [&](std::string_view what, int error) {
        ::unlink(temporary.c_str());
        fail(what, path, error);
    };

    if (exists) {
        // The replacement keeps the permissions (and, where we may, the owner) of the file it replaces.
        if (::fchmod(file.get(), existing.st_mode & 07777) != 0) {
            discard(kCannotCreate, errno);
        }
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(file.get(), existing.st_uid, existing.st_gid);
        }
    }

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long n = writeSome(file.get(), data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            discard(kCannotWrite, n < 0 ? errno : EIO);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (flushToDisk(file.get()) != 0) {
        discard(kCannotWrite, errno);
    }
    if (!file.close()) {
        discard(kCannotWrite, errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        discard(kCannotCreate, errno);
    }

    // Make the rename itself durable; the content is already in place, so a failure here changes nothing.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool NativeFileSystem::isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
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

Text displayPath(const std::filesystem::path& path) {
    return fromUtf8Lossy(path.native());
}

}  // namespace qelvane
