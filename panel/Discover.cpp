#include "panel/Discover.h"

#include "files/Failure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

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

// An entry of a folder that the search takes: a folder to search, or a file found (without its path).
struct Entry {
    std::string name;
    bool folder = false;
    FoundFile file;
};

// The entries of `folder` that the search takes, sorted by name. A folder that cannot be read (wholly
// or part way) is listed in `found.unread`.
std::vector<Entry> listFolder(const fs::path& folder, FileTimes times, Discovery& found) {
    std::vector<Entry> entries;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    std::unique_ptr<DIR, DirectoryCloser> listing(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (!listing) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        found.unread.push_back({folder, files::failure("无法打开文件夹", folder, error).message()});
        return entries;
    }
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                found.unread.push_back({folder, files::failure("无法打开文件夹", folder, errno).message()});
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The entry's kind as the listing gave it: no call for each file unless it is a link or the
        // file system does not say.
        unsigned char type = entry->d_type;
        struct stat info {};
        bool stated = false;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone meanwhile
            }
            stated = true;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            entries.push_back({std::string(name), true, {}});
            continue;
        }
        if (!hasDataFileExtension(name)) {
            continue;
        }
        Entry file{std::string(name), false, {}};
        if (type == DT_LNK) {
            if (::fstatat(fd, entry->d_name, &info, 0) != 0) {
                file.file.exists = true;  // a link that leads nowhere: there, and unreadable
                entries.push_back(std::move(file));
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                continue;  // links to folders are not followed
            }
            stated = true;
        } else if (!stated && (type != DT_REG || times == FileTimes::Read)) {
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            stated = true;
        }
        if (stated) {
            takeState(file.file, info);
        } else {
            file.file.exists = true;
            file.file.regular = true;
        }
        entries.push_back(std::move(file));
    }
    // By name, as bytes: a folder's files then come out in the order of their whole paths, a folder's
    // own files at its name's place, without comparing whole paths.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// Adds the data files below `root` to `found`, in the order of their paths, one folder at a time.
void search(const fs::path& root, FileTimes times, Discovery& found) {
    struct Frame {
        fs::path folder;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    std::vector<Frame> open;
    open.push_back({root, listFolder(root, times, found)});
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.next == frame.entries.size()) {
            open.pop_back();
            continue;
        }
        Entry& entry = frame.entries[frame.next++];
        fs::path path = frame.folder / entry.name;
        if (entry.folder) {
            std::vector<Entry> inside = listFolder(path, times, found);
            open.push_back({std::move(path), std::move(inside)});  // `frame` is not used after this
            continue;
        }
        entry.file.path = std::move(path);
        found.files.push_back(std::move(entry.file));
    }
}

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

Discovery discover(const std::vector<fs::path>& paths, FileTimes times) {
    Discovery found;
    for (const fs::path& given : paths) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(given, ec);
        char resolved[PATH_MAX];
        struct stat info {};
        if (::stat(absolute.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            ::realpath(absolute.c_str(), resolved) != nullptr) {
            found.folders.emplace_back(resolved);
            search(found.folders.back(), times, found);
            continue;
        }
        FoundFile file{physical(absolute)};
        if (::lstat(file.path.c_str(), &info) == 0) {
            file.exists = true;
            if (::stat(file.path.c_str(), &info) == 0) {
                takeState(file, info);
            }
        }
        found.files.push_back(std::move(file));
    }
    // One folder's search comes out sorted; several paths named are sorted together.
    const auto before = [](const FoundFile& a, const FoundFile& b) { return pathBefore(a.path, b.path); };
    if (!std::is_sorted(found.files.begin(), found.files.end(), before)) {
        std::sort(found.files.begin(), found.files.end(), before);
    }
    found.files.erase(std::unique(found.files.begin(), found.files.end(),
                                  [](const FoundFile& a, const FoundFile& b) {
                                      return a.path.native() == b.path.native();
                                  }),
                      found.files.end());
    return found;
}

}  // namespace qelvane::panel
