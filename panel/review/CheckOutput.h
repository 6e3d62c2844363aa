#pragma once
// What `qelvane-panel check` prints for each file: a readable table, one JSON object per line, or CSV
// rows with one row per fault. Texts are UTF-8.

#include "panel/Examine.h"
#include "panel/review/Words.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace qelvane::panel {

enum class CheckFormat { Table, Json, Csv };
std::optional<CheckFormat> parseCheckFormat(std::string_view name);

// A file's lines as `CheckWriter::write` puts them out, made ahead on any thread.
struct CheckLines {
    Verdict verdict = Verdict::Passed;
    std::string text;
};

class CheckWriter {
  public:
    CheckWriter(std::ostream& out, CheckFormat format);
    // Only reads the format: safe on any thread while the writer is in use.
    CheckLines linesOf(const Examination& file) const;
    void write(const CheckLines& lines);
    void write(const Examination& file) { write(linesOf(file)); }
    // A folder that could not be read: listed like a file that could not be, counted apart.
    void writeUnreadFolder(const std::filesystem::path& folder, const Text& error);
    // The closing line of counts, "共 3 个文件：通过 1，有问题 1，无法读取 1。"
    std::string summary() const;
    int status() const {
        return batchStatus(counts_.unreadable > 0 || counts_.unreadFolders > 0, counts_.faulty > 0);
    }

  private:
    // A folder's line says in JSON that it is a folder ("folder" where a file has "file").
    std::string text(const Examination& file, bool folder) const;

    std::ostream& out_;
    CheckFormat format_;
    CheckCounts counts_;
};

}  // namespace qelvane::panel
