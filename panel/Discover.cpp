#include "panel/Discover.h"

#include "files/Failure.h"
#include "panel/Parallel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

namespace qelvane::panel {
namespace {

namespace fs = std::filesystem;

bool hasDataFileExtension(std::string_view name) {
    if (name.size() < 3) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - 3);
    return end[0] == '.' && (end[1] == 's' || end[1] == 'S') && (end[2] == 'i' || end[2] == 'I');
}

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

void takeState(FoundFile& file, const struct stat& info) {
    file.exists = true;
    file.regular = S_ISREG(info.st_mode);
    if (file.regular) {
        file.size = static_cast<std::int64_t>(info.st_size);
        file.modifiedNs = nanoseconds(info.st_mtim);
    }
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// A folder of the search. Its listing gives its entries, sorted by name; its files are then looked at
// in parts, on any thread, through the folder's own descriptor, which is let go after the last part.
struct Folder {
    // An entry that the search takes: a folder to search, or a file to be found.
    struct Entry {
        std::string name;
        unsigned char type = DT_UNKNOWN;  // as the listing says
        bool stated = false;              // `info` holds what the listing had to ask for
        struct stat info {};
        Folder* inside = nullptr;       // of a folder
        std::optional<FoundFile> file;  // of a file once looked at; none when it is no file to take
    };

    fs::path path;
    std::unique_ptr<DIR, DirectoryCloser> listing;
    std::vector<Entry> entries;
    std::optional<UnreadFolder> unread;
    std::atomic<std::size_t> partsLeft{0};

    std::string pathOf(const std::string& name) const {
        std::string whole = path.native();
        if (whole.empty() || whole.back() != '/') {
            whole += '/';
        }
        return whole + name;
    }
};

// The files looked at in one part: enough that handing parts over costs little beside them.
constexpr std::size_t kFilesPerPart = 256;

// What an entry that the listing gave as a file is; none for a link to a folder (links to folders are
// not followed) and for an entry gone meanwhile.
std::optional<FoundFile> lookAt(const Folder& folder, Folder::Entry& entry, FileTimes times) {
    FoundFile file{fs::path(folder.pathOf(entry.name))};
    const int fd = ::dirfd(folder.listing.get());
    struct stat& info = entry.info;
    if (entry.type == DT_LNK) {
        if (::fstatat(fd, entry.name.c_str(), &info, 0) != 0) {
            file.exists = true;  // a link that leads nowhere: there, and unreadable
            return file;
        }
        if (S_ISDIR(info.st_mode)) {
            return std::nullopt;
        }
        takeState(file, info);
        return file;
    }
    if (!entry.stated && (entry.type != DT_REG || times == FileTimes::Read)) {
        if (::fstatat(fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        entry.stated = true;
    }
    if (entry.stated) {
        takeState(file, info);
    } else {
        file.exists = true;
        file.regular = true;
    }
    return file;
}

// Lists the folder: its entries that the search takes, sorted by name, with its descriptor kept open
// for the files. A folder that cannot be read (wholly or part way) is marked unread.
void list(Folder& folder) {
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    folder.listing.reset(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (!folder.listing) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        folder.unread =
            UnreadFolder{folder.path, files::failure("无法打开文件夹", folder.path, error).message()};
        return;
    }
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(folder.listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                folder.unread =
                    UnreadFolder{folder.path, files::failure("无法打开文件夹", folder.path, errno).message()};
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The entry's kind as the listing gave it: no call for each file unless it is a link or the
        // file system does not say.
        Folder::Entry taken;
        taken.name = name;
        taken.type = entry->d_type;
        if (taken.type == DT_UNKNOWN) {
            if (::fstatat(fd, entry->d_name, &taken.info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone meanwhile
            }
            taken.type = S_ISDIR(taken.info.st_mode) ? DT_DIR : S_ISLNK(taken.info.st_mode) ? DT_LNK : DT_REG;
            taken.stated = taken.type != DT_LNK;
        }
        if (taken.type == DT_DIR || hasDataFileExtension(name)) {
            folder.entries.push_back(std::move(taken));
        }
    }
    // By name, as bytes: a folder's files then come out in the order of their whole paths, a folder's
    // own files at its name's place, without comparing whole paths.
    std::sort(folder.entries.begin(), folder.entries.end(),
              [](const Folder::Entry& a, const Folder::Entry& b) { return a.name < b.name; });
}

// The search below the folders named, spread over threads: whichever thread is free lists the next
// folder found, or looks at the next part of a listed folder's files. Parts go before further folders,
// so that few folders are open at once.
class Search {
  public:
    Search(FileTimes times, unsigned threads) : times_(times), threads_(threads) {}

    // A folder to search below (a physical path).
    Folder& add(fs::path root) {
        Folder& folder = folders_.emplace_back();
        folder.path = std::move(root);
        toList_.push_back(&folder);
        return folder;
    }

    // Does the whole search, on this thread and on as many more as there is work for, up to the
    // threads it may use.
    void run() {
        const std::size_t most = threads_;
        std::vector<std::jthread> helpers;
        std::unique_lock lock(mutex_);
        try {
            while (failure_ == nullptr && (pending() > 0 || busy_ > 0)) {
                if (pending() == 0) {
                    ++idle_;
                    changed_.wait(lock);
                    --idle_;
                    continue;
                }
                // The work that waits beyond this thread's next piece and that no idle thread takes.
                for (std::size_t more = pending() - 1; more > idle_ && helpers.size() + 1 < most; --more) {
                    try {
                        helpers.emplace_back([this] { help(); });
                    } catch (const std::system_error&) {
                        break;  // no more threads: the ones there are do the work
                    }
                }
                doOne(lock);
            }
        } catch (...) {
            failure_ = std::current_exception();
        }
        stopped_ = true;
        changed_.notify_all();
        lock.unlock();
        helpers.clear();
        if (failure_ != nullptr) {
            std::rethrow_exception(failure_);
        }
    }

    // The files and unread folders below `folder`, in the order of their paths.
    static void collect(Folder& folder, Discovery& found) {
        if (folder.unread) {
            found.unread.push_back(std::move(*folder.unread));
        }
        for (Folder::Entry& entry : folder.entries) {
            if (entry.inside != nullptr) {
                collect(*entry.inside, found);
            } else if (entry.file) {
                found.files.push_back(std::move(*entry.file));
            }
        }
    }

  private:
    struct Part {
        Folder* folder;
        std::size_t begin, end;
    };

    std::size_t pending() const { return toLookAt_.size() + toList_.size(); }

    void help() {
        std::unique_lock lock(mutex_);
        try {
            while (!stopped_ && failure_ == nullptr) {
                if (pending() == 0) {
                    ++idle_;
                    changed_.wait(lock);
                    --idle_;
                    continue;
                }
                doOne(lock);
            }
        } catch (...) {
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    // Takes the next piece of work and does it with the lock let go.
    void doOne(std::unique_lock<std::mutex>& lock) {
        ++busy_;
        std::vector<Folder*> inside;
        std::vector<Part> parts;
        if (!toLookAt_.empty()) {
            const Part part = toLookAt_.back();
            toLookAt_.pop_back();
            lock.unlock();
            relockingOnFailure(lock, [&] { lookAtPart(part); });
        } else {
            Folder* folder = toList_.front();
            toList_.pop_front();
            lock.unlock();
            relockingOnFailure(lock, [&] {
                list(*folder);
                for (Folder::Entry& entry : folder->entries) {
                    if (entry.type == DT_DIR) {
                        inside.push_back(&newFolder(folder->pathOf(entry.name)));
                        entry.inside = inside.back();
                    }
                }
                parts = partsOf(*folder);
            });
        }
        lock.lock();
        --busy_;
        toList_.insert(toList_.end(), inside.begin(), inside.end());
        toLookAt_.insert(toLookAt_.end(), parts.begin(), parts.end());
        if (busy_ == 0 && pending() == 0) {
            changed_.notify_all();  // the search is done
        }
        // An idle thread for each piece of work added, as far as there are idle threads.
        for (std::size_t added = inside.size() + parts.size(), woken = 0; woken < std::min(added, idle_);
             ++woken) {
            changed_.notify_one();
        }
    }

    // Runs `work` with the lock let go; an exception leaves with the lock held again.
    template <typename Work>
    static void relockingOnFailure(std::unique_lock<std::mutex>& lock, Work work) {
        try {
            work();
        } catch (...) {
            lock.lock();
            throw;
        }
    }

    Folder& newFolder(std::string path) {
        std::lock_guard lock(mutex_);
        Folder& folder = folders_.emplace_back();
        folder.path = fs::path(std::move(path));
        return folder;
    }

    // The folder's files in parts of about kFilesPerPart; the folder is let go at once when it has none.
    static std::vector<Part> partsOf(Folder& folder) {
        std::vector<Part> parts;
        std::size_t begin = 0;
        while (begin < folder.entries.size()) {
            std::size_t end = begin;
            std::size_t files = 0;
            while (end < folder.entries.size() && files < kFilesPerPart) {
                files += folder.entries[end].inside == nullptr ? 1 : 0;
                ++end;
            }
            if (files > 0) {
                parts.push_back({&folder, begin, end});
            }
            begin = end;
        }
        folder.partsLeft = parts.size();
        if (parts.empty()) {
            folder.listing.reset();
        }
        return parts;
    }

    void lookAtPart(const Part& part) const {
        Folder& folder = *part.folder;
        for (std::size_t i = part.begin; i < part.end; ++i) {
            Folder::Entry& entry = folder.entries[i];
            if (entry.inside == nullptr) {
                entry.file = lookAt(folder, entry, times_);
            }
        }
        if (--folder.partsLeft == 0) {
            folder.listing.reset();
        }
    }

    FileTimes times_;
    unsigned threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Folder> folders_;  // where every folder of the search stays put
    std::deque<Folder*> toList_;
    std::vector<Part> toLookAt_;
    std::size_t busy_ = 0;
    std::size_t idle_ = 0;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

// The path as the system resolves it: the real path of its folder and its own name. Where the folder
// is not there, the path as given made absolute and shortened, as nothing on disk can then say more.
fs::path physical(const fs::path& absolute) {
    const fs::path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") {
        return absolute;
    }
    char resolved[PATH_MAX];
    if (::realpath(absolute.parent_path().c_str(), resolved) == nullptr) {
        return absolute.lexically_normal();
    }
    return fs::path(resolved) / name;
}

// The order of std::filesystem::path for the normal, absolute paths found here, by comparing the
// strings: a separator sorts before every other character. Comparing the paths themselves splits
// them into names every time, which sorting many files makes a cost.
bool pathBefore(const fs::path& a, const fs::path& b) {
    const std::string& x = a.native();
    const std::string& y = b.native();
    const auto [i, j] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (j == y.end()) {
        return false;
    }
    if (i == x.end()) {
        return true;
    }
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    return rank(*i) < rank(*j);
}

}  // namespace

Discovery discover(const std::vector<fs::path>& paths, FileTimes times, unsigned threads) {
    Discovery found;
    Search search(times, threads > 0 ? threads : defaultThreadCount());
    // Each path named: a folder to search, or a file taken as it is.
    std::vector<std::variant<Folder*, FoundFile>> named;
    for (const fs::path& given : paths) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(given, ec);
        char resolved[PATH_MAX];
        struct stat info {};
        if (::stat(absolute.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            ::realpath(absolute.c_str(), resolved) != nullptr) {
            found.folders.emplace_back(resolved);
            named.emplace_back(&search.add(found.folders.back()));
            continue;
        }
        FoundFile file{physical(absolute)};
        if (::lstat(file.path.c_str(), &info) == 0) {
            file.exists = true;
            if (::stat(file.path.c_str(), &info) == 0) {
                takeState(file, info);
            }
        }
        named.emplace_back(std::move(file));
    }
    search.run();
    for (std::variant<Folder*, FoundFile>& each : named) {
        if (Folder** folder = std::get_if<Folder*>(&each)) {
            Search::collect(**folder, found);
        } else {
            found.files.push_back(std::move(std::get<FoundFile>(each)));
        }
    }
    // One folder's search comes out sorted, each file once; several paths named are sorted together.
    if (paths.size() > 1) {
        const auto before = [](const FoundFile& a, const FoundFile& b) { return pathBefore(a.path, b.path); };
        if (!std::is_sorted(found.files.begin(), found.files.end(), before)) {
            std::sort(found.files.begin(), found.files.end(), before);
        }
        found.files.erase(std::unique(found.files.begin(), found.files.end(),
                                      [](const FoundFile& a, const FoundFile& b) {
                                          return a.path.native() == b.path.native();
                                      }),
                          found.files.end());
    }
    return found;
}

}  // namespace qelvane::panel
