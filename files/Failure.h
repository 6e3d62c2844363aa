#pragma once
// The error texts of the file layer: what failed, the path and the reason, in the program's language.

#include "files/Result.h"
#include "text/Text.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qelvane::files {

constexpr std::string_view kCannotOpen = "无法打开文件";
constexpr std::string_view kCannotCreate = "无法创建文件";
constexpr std::string_view kCannotWrite = "无法写入文件";

// The system's reason for errno `error`, in the program's language where we know the case.
Text reasonFor(int error);
// "无法…文件“path”。reason"
Error failure(std::string_view what, const std::filesystem::path& path, const Text& reason);
Error failure(std::string_view what, const std::filesystem::path& path, int error);

// A temporary file in `folder` could not be made or written (the folder is full, missing or not
// writable): the folder is named, with the reason and what to do, so that the output is not blamed.
Error temporaryFolderFailure(const std::filesystem::path& folder, const Text& reason);
Error temporaryFolderFailure(const std::filesystem::path& folder, int error);

// Reasons that have no errno of their own.
Text notARegularFile();
Text danglingLink();
Text readOnlyFile();
Text tooLarge(std::uint64_t limit);

}  // namespace qelvane::files
