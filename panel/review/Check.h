#pragma once
// `check` without a store: the files named and the ".si" files of the folders named, examined on
// every core and written out in path order as they come; folders that cannot be read first.

#include "panel/review/CheckOutput.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace qelvane::panel {

struct CheckProgress {
    std::function<void(std::size_t total)> started;
    std::function<void()> fileDone;
};

// Writes every file's lines to `writer`; its summary and status tell the outcome.
void checkPaths(const std::vector<std::filesystem::path>& paths, unsigned threads, CheckWriter& writer,
                const CheckProgress& progress = {});

}  // namespace qelvane::panel
