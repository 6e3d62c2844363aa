#include "app/Drafts.h"

#include "datafile/DataFile.h"
#include "files/Failure.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace qelvane {

namespace {

constexpr std::string_view kPrefix = "draft-";
constexpr std::string_view kDraftExtension = ".si";
constexpr std::string_view kLockExtension = ".lock";

std::filesystem::path lockOf(std::filesystem::path draft) {
    return draft.replace_extension(kLockExtension);
}

bool isNamed(const std::filesystem::path& path, std::string_view extension) {
    const std::string name = path.filename().string();
    return name.size() > kPrefix.size() + extension.size() && name.starts_with(kPrefix) &&
           name.ends_with(extension);
}

// An exclusive lock on the file, taken without waiting; -1 when another run holds it.
int tryLock(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void unlock(Drafts::Claim& claim, bool remove) {
    if (remove) {
        std::error_code ignored;
        std::filesystem::remove(claim.draft, ignored);
        std::filesystem::remove(lockOf(claim.draft), ignored);
    }
    if (claim.lock >= 0) {
        ::close(claim.lock);
    }
    claim = {};
}

// Held while a run looks for left drafts and takes its name, so that two runs starting at once never
// claim the same draft. A run holds it for milliseconds; one that is stopped is not waited for long.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder) {
        const std::filesystem::path file = folder / "drafts.lock";
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            fd_ = tryLock(file);
            if (fd_ < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace

Drafts::Drafts(std::filesystem::path folder, FileSystem& files) : folder_(std::move(folder)), files_(files) {}

Drafts::~Drafts() {
    unlock(own_, false);
    unlock(leftClaim_, false);
}

Result<> Drafts::start() {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        return files::failure("无法创建文件夹", folder_, error.value());
    }
    // The drafts hold what the person typed: theirs alone to read, also where the folder was made
    // before with the usual permissions.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
    const FolderLock guard(folder_);
    if (!guard.held()) {
        return files::failure(files::kCannotOpen, folder_ / "drafts.lock", EWOULDBLOCK);
    }
    std::string pattern = (folder_ / kPrefix).string() + "XXXXXX" + std::string(kLockExtension);
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(kLockExtension.size()), O_CLOEXEC);
    if (fd < 0) {
        return files::failure(files::kCannotCreate, pattern, errno);
    }
    // A new file that no other run knows of yet: the lock is free.
    ::flock(fd, LOCK_EX | LOCK_NB);
    own_ = {std::filesystem::path(pattern).replace_extension(kDraftExtension), fd};
    findLeftDraft();
    return {};
}

void Drafts::findLeftDraft() {
    std::error_code error;
    std::filesystem::file_time_type newest;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::filesystem::path& path = entry.path();
        if (isNamed(path, kLockExtension) && path != lockOf(own_.draft)) {
            // A lock without its draft: a run that ended before it had anything to keep.
            std::error_code ignored;
            Claim orphan{std::filesystem::path(path).replace_extension(kDraftExtension), tryLock(path)};
            if (orphan.lock >= 0 && !std::filesystem::exists(orphan.draft, ignored)) {
                unlock(orphan, true);
            } else {
                unlock(orphan, false);
            }
            continue;
        }
        if (!isNamed(path, kDraftExtension) || path == own_.draft || !entry.is_regular_file(error)) {
            continue;
        }
        const std::filesystem::file_time_type written = entry.last_write_time(error);
        if (leftClaim_.lock >= 0 && written <= newest) {
            continue;
        }
        Claim claim{path, tryLock(lockOf(path))};
        if (claim.lock < 0) {
            continue;  // the draft of a window that is open now
        }
        unlock(leftClaim_, false);
        leftClaim_ = std::move(claim);
        newest = written;
    }
    if (leftClaim_.lock < 0) {
        return;
    }
    Result<std::string> bytes = files_.read(leftClaim_.draft, kLargestDataFile);
    if (!bytes) {
        leftProblem_ = bytes.error();
        unlock(leftClaim_, false);
        return;
    }
    left_ = std::move(bytes).value();
}

void Drafts::discardLeftDraft() {
    unlock(leftClaim_, true);
    left_.reset();
}

Result<> Drafts::write(std::string_view bytes) {
    return files_.replace(own_.draft, bytes);
}

void Drafts::removeOwn() const {
    std::error_code ignored;
    std::filesystem::remove(own_.draft, ignored);
}

void Drafts::finish() {
    unlock(own_, true);
    unlock(leftClaim_, false);
}

}  // namespace qelvane
