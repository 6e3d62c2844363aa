#pragma once
// The table of experts as a file: CSV (UTF-8 with a byte-order mark, RFC 4180) or XLSX (a frozen header
// row, column widths that fit the texts, an auto-filter). Rows are written as they come, so a table of
// any length needs little memory. Every text is UTF-8.
//
// Cells from outside never become formulas: CSV cells that a spreadsheet program would run get an
// apostrophe in front (defusedCell), and XLSX cells are always written as text cells, never as
// formulas, so they keep their exact text.

#include "files/FileSystem.h"
#include "files/Result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelvane::panel {

class TableWriter {
  public:
    virtual ~TableWriter() = default;
    virtual Result<> header(const std::vector<std::string>& cells) = 0;
    virtual Result<> row(const std::vector<std::string>& cells) = 0;
    // Puts the file in place; a writer dropped without finishing leaves no file behind.
    virtual Result<> finish() = 0;
};

// A writer for the file's extension, ".csv" or ".xlsx" in any letter case; nothing for another one.
std::unique_ptr<TableWriter> tableWriterFor(const std::filesystem::path& path, FileSystem& files);
std::unique_ptr<TableWriter> csvTableWriter(const std::filesystem::path& path, FileSystem& files);
std::unique_ptr<TableWriter> xlsxTableWriter(const std::filesystem::path& path, FileSystem& files);

// The width of a text in a spreadsheet's character widths: two for a wide (CJK) character, one else.
int displayWidth(std::string_view utf8);

}  // namespace qelvane::panel
