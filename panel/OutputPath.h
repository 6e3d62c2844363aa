#pragma once
// Where the panel may write its table or booklet: a file with the kind's extension, and never the review
// store itself, its write-ahead log, its shared-memory index or its journal, also when a link or a second
// hard link leads there. The command line and the window both ask here before writing anything.

#include "files/Result.h"

#include <filesystem>
#include <string_view>

namespace qelvane::panel {

enum class OutputKind {
    Table,    // .xlsx or .csv
    Booklet,  // .pdf
};

// Nothing when `output` may be written; else why not, in words for the person. `storeLocation` is the
// store's location as the store was opened (a file name, or a server's address, which names no file).
Result<> checkOutputPath(const std::filesystem::path& output, OutputKind kind,
                         std::string_view storeLocation);

}  // namespace qelvane::panel
