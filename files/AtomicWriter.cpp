// Replacing a file atomically: a temporary file beside it, synced, renamed over it.

#include "files/Failure.h"
#include "files/Native.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qelvane::files {
namespace {

// Hidden, and short enough to be a valid name even beside a target whose name is at the limit.
std::string temporaryStem(const std::filesystem::path& target) {
    return "." + target.filename().native().substr(0, 200) + ".";
}

bool isTemporaryName(const std::string& name, const std::string& stem) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= stem.size() + suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (std::size_t i = stem.size(); i < name.size() - suffix.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

// Creates a new, empty temporary file beside the target, locked for as long as it is open so that no
// other save takes it for a stale one; the umask applies to its mode as to any file. Each thread draws
// its own names: drafts are written on a thread of their own.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    thread_local std::minstd_rand generator(std::random_device{}());
    const std::filesystem::path folder = folderOf(target);
    const std::string stem = temporaryStem(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / (stem + std::to_string(generator()) + ".tmp");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Gives the new file the extended attributes (ACLs among them) of the old one; false when one of them
// cannot be set.
bool copyAttributes(const std::filesystem::path& from, int to) {
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) {
        return size == 0 || errno == ENOTSUP;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t listed = ::listxattr(from.c_str(), names.data(), names.size());
    if (listed < 0) {
        return false;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) {
            return false;
        }
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            return false;
        }
    }
    return true;
}

class AtomicWriter : public FileWriter {
  public:
    AtomicWriter(NativeFileSystem& files, std::filesystem::path shown, std::filesystem::path target,
                 std::filesystem::path temporary, int fd)
        : files_(files),
          shown_(std::move(shown)),
          target_(std::move(target)),
          temporary_(std::move(temporary)),
          file_(fd) {}
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    ~AtomicWriter() override {
        if (!committed_) {
            ::unlink(temporary_.c_str());
        }
    }

    Result<> write(std::string_view bytes) override {
        if (failed_) {
            return *failed_;
        }
        if (const int error = writeAll(files_, file_.get(), bytes); error != 0) {
            return fail(kCannotWrite, error);
        }
        return {};
    }

    Result<> commit() override {
        if (failed_) {
            return *failed_;
        }
        if (files_.flushToDisk(file_.get()) != 0 || !file_.close()) {
            return fail(kCannotWrite, errno);
        }
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            return fail(kCannotCreate, errno);
        }
        committed_ = true;
        // Make the rename itself durable; the content is already in place, so a failure here changes
        // nothing that could be undone.
        const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return {};
    }

  private:
    Error fail(std::string_view what, int error) {
        failed_ = failure(what, shown_, error);
        return *failed_;
    }

    NativeFileSystem& files_;
    std::filesystem::path shown_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    Descriptor file_;
    std::optional<Error> failed_;
    bool committed_ = false;
};

}  // namespace

void removeStaleTemporaries(const std::filesystem::path& target) {
    const std::string stem = temporaryStem(target);
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folderOf(target), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& candidate = it->path();
        if (!isTemporaryName(candidate.filename().native(), stem)) {
            continue;
        }
        // A temporary file that a running save holds is locked; only one nobody holds is stale.
        Descriptor file(::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        if (file.get() >= 0 && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(candidate.c_str());
        }
    }
}

Result<std::unique_ptr<FileWriter>> startAtomic(NativeFileSystem& files, const std::filesystem::path& shown,
                                                const std::filesystem::path& target,
                                                const struct stat* existing) {
    std::filesystem::path temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0) {
        return failure(kCannotCreate, shown, errno);
    }
    auto writer = std::make_unique<AtomicWriter>(files, shown, target, temporary, fd);
    if (existing != nullptr) {
        // The replacement keeps the owner, then the permissions (a change of owner clears the set-id
        // bits), then the extended attributes and ACLs of the file it replaces. Where one of them
        // cannot be kept, the file is written in place instead.
        // The new file's own owner counts, not the process's: in a set-group-id folder it takes the
        // folder's group.
        struct stat made {};
        const bool ownerKept =
            (::fstat(fd, &made) == 0 && made.st_uid == existing->st_uid && made.st_gid == existing->st_gid) ||
            ::fchown(fd, existing->st_uid, existing->st_gid) == 0;
        if (!ownerKept || ::fchmod(fd, existing->st_mode & 07777) != 0 || !copyAttributes(target, fd)) {
            return std::unique_ptr<FileWriter>();
        }
    }
    return std::unique_ptr<FileWriter>(std::move(writer));
}

}  // namespace qelvane::files
