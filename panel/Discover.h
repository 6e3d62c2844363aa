#pragma once
// The data files named on a command line: files as given, folders searched through for "*.si" files.

#include <filesystem>
#include <vector>

namespace qelvane::panel {

struct Discovery {
    std::vector<std::filesystem::path> files;    // sorted, each once
    std::vector<std::filesystem::path> folders;  // the folders searched, as absolute paths
};

// A named path that is no folder is taken as a file, also when it is missing (its examination then
// says so). Folders are searched recursively for regular files whose name ends in ".si" in any letter
// case; links to folders are not followed, so a loop of links cannot hang the search, and folders that
// cannot be opened are passed over. Paths are made absolute.
Discovery discover(const std::vector<std::filesystem::path>& paths);

}  // namespace qelvane::panel
