#pragma once
// The data files named on a command line: files as given, folders searched through for "*.si" files.

#include "text/Text.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qelvane::panel {

struct UnreadFolder {
    std::filesystem::path path;
    Text error;  // "无法打开文件夹“…”。" and the reason
};

// A file found, with what the folder listing said of it.
struct FoundFile {
    std::filesystem::path path;
    bool exists = false;   // false for a named file that is not there (a dangling link is there)
    bool regular = false;  // a regular file, or a link to one
    // Of a regular file, when asked for: its size and modification time (nanoseconds since 1970).
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FoundFile&, const FoundFile&) = default;
};

struct Discovery {
    std::vector<FoundFile> files;                // sorted by path, each once
    std::vector<std::filesystem::path> folders;  // the folders searched, as physical paths
    // Folders met in the search that could not be read (wholly or part way): what they hold is unknown.
    std::vector<UnreadFolder> unread;
};

enum class FileTimes { Skip, Read };

// A named path that is no folder is taken as a file, also when it is missing (its examination then
// says so). Folders are searched recursively for entries whose name ends in ".si" in any letter case
// that are no folders: regular files, and also pipes, sockets, devices and links that lead nowhere,
// which are found so that their examination says why they cannot be read. Links to folders are not
// followed, so a loop of links cannot hang the search. A folder that cannot be read is listed in
// `unread` and the search goes on with the others.
// Paths are made physical, as the system resolves them: the folders in a path with their links and
// "..", the file's own name as it is (a link among the files stays a file of its own). "L/../x.si"
// with L a link is the "x.si" beside the folder L leads to, as for the system.
// With FileTimes::Read the size and modification time of each regular file come from the folder's own
// listing (one fstatat for each, as `find -printf` does).
// The search runs on up to `threads` threads at once (0: one per core).
Discovery discover(const std::vector<std::filesystem::path>& paths, FileTimes times = FileTimes::Skip,
                   unsigned threads = 0);

}  // namespace qelvane::panel
