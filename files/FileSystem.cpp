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

Result<FileContent> FileSystem::readStable(const std::filesystem::path& path, std::uint64_t limit,
                                           const BeforeReading& beforeReading) {
    Result<std::string> bytes = read(path, limit);
    if (!bytes) {
        return bytes.error();
    }
    if (beforeReading) {
        beforeReading(bytes.value().size());
    }
    FileContent content;
    content.bytes = std::move(bytes).value();
    return content;
}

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

namespace {

std::int64_t modifiedNsOf(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Opens a regular file (or a link to one) for reading, `info` then its state. A device is refused before
// it is opened, as opening some has an effect (a tape rewinds); the file is opened without waiting, so
// that a pipe cannot stall the program, and looked at again through its descriptor, in case it was
// exchanged meanwhile.
Result<int> openRegular(const std::filesystem::path& path, std::uint64_t limit, struct stat& info) {
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return failure(kCannotOpen, path, files::danglingLink());
        }
        return failure(kCannotOpen, path, error);
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return failure(kCannotOpen, path, files::notARegularFile());
    }
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        return failure(kCannotOpen, path, errno);
    }
    if (::fstat(file.get(), &info) != 0) {
        return failure(kCannotOpen, path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return failure(kCannotOpen, path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return failure(kCannotOpen, path, files::notARegularFile());
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        return failure(kCannotOpen, path, files::tooLarge(limit));
    }
    return file.release();
}

}  // namespace

// What the file held when it was opened, and not a byte more: a file that grows meanwhile cannot make
// the reading go on until memory runs out. 0, or the errno of the failure.
int NativeFileSystem::readOpened(int fd, std::size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const long n = readSome(fd, bytes.data() + got, bytes.size() - got);
        if (n == 0) {
            bytes.resize(got);
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

Result<std::string> NativeFileSystem::read(const std::filesystem::path& path, std::uint64_t limit) {
    struct stat info {};
    Result<int> opened = openRegular(path, limit, info);
    if (!opened) {
        return opened.error();
    }
    const Descriptor file(opened.value());
    std::string bytes;
    if (const int error = readOpened(file.get(), static_cast<std::size_t>(info.st_size), bytes); error != 0) {
        return failure(kCannotOpen, path, error);
    }
    return bytes;
}

Result<FileContent> NativeFileSystem::readStable(const std::filesystem::path& path, std::uint64_t limit,
                                                 const BeforeReading& beforeReading) {
    struct stat before {};
    Result<int> opened = openRegular(path, limit, before);
    if (!opened) {
        return opened.error();
    }
    const Descriptor file(opened.value());
    if (beforeReading) {
        beforeReading(static_cast<std::uint64_t>(before.st_size));
    }
    // The size and time before and after the reading, both through the descriptor: a file replaced by
    // a rename meanwhile is still the one opened, and its own time is kept with its bytes; a file
    // written in place meanwhile shows another time or size, and is read again.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (static_cast<std::uint64_t>(before.st_size) > limit) {
            return failure(kCannotOpen, path, files::tooLarge(limit));
        }
        FileContent content;
        if (::lseek(file.get(), 0, SEEK_SET) != 0) {
            return failure(kCannotOpen, path, errno);
        }
        if (const int error = readOpened(file.get(), static_cast<std::size_t>(before.st_size), content.bytes);
            error != 0) {
            return failure(kCannotOpen, path, error);
        }
        struct stat after {};
        if (::fstat(file.get(), &after) != 0) {
            return failure(kCannotOpen, path, errno);
        }
        if (after.st_size == before.st_size && modifiedNsOf(after) == modifiedNsOf(before) &&
            content.bytes.size() == static_cast<std::size_t>(after.st_size)) {
            content.modifiedNs = modifiedNsOf(after);
            return content;
        }
        before = after;
    }
    FileContent unsettled;
    unsettled.settled = false;
    return unsettled;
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

namespace {

constexpr std::string_view kStandIn = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at the start of `bytes`, or 0.
std::size_t characterLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto continuation = [&](std::size_t i) { return i < bytes.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!continuation(i)) {
            return 0;
        }
    }
    return length;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string pathText(const std::filesystem::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string_view bytes = path.native();
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = characterLength(bytes.substr(i));
        if (length > 0 && bytes.substr(i, length) != kStandIn) {
            text.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text.append(kStandIn);
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0xF]);
        ++i;
    }
    return text;
}

std::filesystem::path pathFromText(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kStandIn.size()) == kStandIn && i + kStandIn.size() + 2 <= text.size()) {
            const int high = hexDigit(text[i + kStandIn.size()]);
            const int low = hexDigit(text[i + kStandIn.size() + 1]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += kStandIn.size() + 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
        ++i;
    }
    return std::filesystem::path(std::move(bytes));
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
