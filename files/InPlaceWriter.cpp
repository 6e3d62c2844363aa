// Writing an existing file in place, where replacing it would change what the user relies on. The old
// bytes are copied to the state folder first and put back when the writing fails.

#include "files/Failure.h"
#include "files/Native.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

namespace qelvane::files {
namespace {

constexpr std::size_t kChunk = 1 << 16;

// Copies the whole content of `from` into `to` from its start and cuts `to` to that length; 0 or errno.
int copyContent(int from, int to) {
    char buffer[kChunk];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, static_cast<std::size_t>(n - done), offset + done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return w < 0 ? errno : EIO;
            }
            done += w;
        }
        offset += n;
    }
    if (::ftruncate(to, offset) != 0 || ::fsync(to) != 0) {
        return errno;
    }
    return 0;
}

Error cannotKeepCopy(const std::filesystem::path& shown, const std::filesystem::path& copy, int error) {
    return Error(gbk("无法写入文件“") + displayPath(shown) + gbk("”：无法在“") +
                 displayPath(copy.parent_path()) + gbk("”中保存原来内容的副本。") + reasonFor(error));
}

// A new file in the state folder for the copy of `target`'s old bytes.
int createCopy(const std::filesystem::path& target, std::filesystem::path& copy) {
    thread_local std::minstd_rand generator(
        std::random_device{}());  // drafts are saved on a thread of their own
    const std::filesystem::path folder = stateFolder();
    // Only the user may read the copies of the user's files.
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
    for (int attempt = 0; attempt < 100; ++attempt) {
        copy =
            folder / (target.filename().native().substr(0, 200) + "." + std::to_string(generator()) + ".old");
        const int fd = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

class InPlaceWriter : public FileWriter {
  public:
    InPlaceWriter(NativeFileSystem& files, std::filesystem::path shown, int fd, std::filesystem::path copy,
                  int copyFd)
        : files_(files), shown_(std::move(shown)), file_(fd), copy_(std::move(copy)), copyFile_(copyFd) {}
    InPlaceWriter(const InPlaceWriter&) = delete;
    InPlaceWriter& operator=(const InPlaceWriter&) = delete;
    ~InPlaceWriter() override {
        if (!done_) {
            restore();
        }
    }

    Result<> write(std::string_view bytes) override {
        if (failed_) {
            return *failed_;
        }
        if (const int error = writeAll(files_, file_.get(), bytes); error != 0) {
            return fail(kCannotWrite, error);
        }
        written_ += static_cast<off_t>(bytes.size());
        return {};
    }

    Result<> commit() override {
        if (failed_) {
            return *failed_;
        }
        if (::ftruncate(file_.get(), written_) != 0 || files_.flushToDisk(file_.get()) != 0) {
            return fail(kCannotWrite, errno);
        }
        done_ = true;
        ::unlink(copy_.c_str());
        return {};
    }

  private:
    // Puts the old bytes back; true when they are, and then the copy is removed.
    bool restore() {
        done_ = true;
        if (copyContent(copyFile_.get(), file_.get()) != 0) {
            return false;
        }
        ::unlink(copy_.c_str());
        return true;
    }

    Error fail(std::string_view what, int error) {
        Text reason = reasonFor(error);
        if (!restore()) {
            reason += gbk("原来的内容保存在“") + displayPath(copy_) + gbk("”。");
        }
        failed_ = failure(what, shown_, reason);
        return *failed_;
    }

    NativeFileSystem& files_;
    std::filesystem::path shown_;
    Descriptor file_;
    std::filesystem::path copy_;
    Descriptor copyFile_;
    off_t written_ = 0;
    std::optional<Error> failed_;
    bool done_ = false;
};

}  // namespace

Result<std::unique_ptr<FileWriter>> startInPlace(NativeFileSystem& files, const std::filesystem::path& shown,
                                                 const std::filesystem::path& target) {
    Descriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        return failure(kCannotWrite, shown, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return failure(kCannotWrite, shown, notARegularFile());
    }
    std::filesystem::path copy;
    Descriptor copyFile(createCopy(target, copy));
    if (copyFile.get() < 0) {
        return cannotKeepCopy(shown, copy, errno);
    }
    if (const int error = copyContent(file.get(), copyFile.get()); error != 0) {
        ::unlink(copy.c_str());
        return cannotKeepCopy(shown, copy, error);
    }
    return std::unique_ptr<FileWriter>(
        std::make_unique<InPlaceWriter>(files, shown, file.release(), copy, copyFile.release()));
}

}  // namespace qelvane::files
