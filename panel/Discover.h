#pragma once
// The data files named on a command line: files as given, folders searched through for "*.si" files.

#include "text/Text.h"

#include <filesystem>
#include <vector>

namespace qelvane::panel {

struct UnreadFolder {
    std::filesystem::path path;
    Text error;  // "无法打开文件夹“…”。" and the reason
};

struct Discovery {
    std::vector<std::filesystem::path> files;    // sorted, each once
    std::vector<std::filesystem::path> folders;  // the folders searched, as absolute paths
    // Folders met in the search that could not be read (wholly or part way): what they hold is unknown.
    std::vector<UnreadFolder> unread;
};

// A named path that is no folder is taken as a file, also when it is missing (its examination then
// says so). Folders are searched recursively for regular files whose name ends in ".si" in any letter
// case; links to folders are not followed, so a loop of links cannot hang the search. A folder that
// cannot be read is listed in `unread` and the search goes on with the others. Paths are made absolute.
Discovery discover(const std::vector<std::filesystem::path>& paths);

}  // namespace qelvane::panel
