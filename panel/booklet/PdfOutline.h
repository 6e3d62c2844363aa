#pragma once
// Bookmarks for a finished PDF file, added as an incremental update: new objects for the outline and
// a catalog that names it are appended after the file's end, with their own cross-reference section,
// so the pages written before are never read back or rewritten.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvane::panel {

struct Bookmark {
    std::u16string title;
    int page = 0;  // 0-based
};

// Gives the file's bytes from an offset on, at least a whole small object.
using ReadAt = std::function<std::string(std::uint64_t offset)>;

// The bytes to append to a PDF of `fileSize` bytes whose last bytes are `tail` (holding at least its
// page tree, its cross-reference table and its trailer, as a PDF writer puts them at the end). The
// catalog is read where the cross-reference table says it is. Nothing, with the reason, when the file
// cannot be understood.
std::optional<std::string> outlineUpdate(std::string_view tail, std::uint64_t fileSize,
                                         const std::vector<Bookmark>& bookmarks, std::string& reason,
                                         const ReadAt& readAt);

// A PDF text string: UTF-16BE with its byte-order mark, in hexadecimal.
std::string pdfTextString(std::u16string_view text);

}  // namespace qelvane::panel
