// The XLSX table through libxlsxwriter, in its constant-memory mode: each row goes to a temporary file
// as it is written, and the finished workbook is copied into place through the file layer.

#include "panel/Table.h"

#include "files/Failure.h"

#include <xlsxwriter.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qelvane::panel {
namespace {

// A spreadsheet cell holds at most 32,767 characters; longer texts are cut with a mark.
constexpr std::size_t kMostCharacters = 32000;
constexpr int kMostWidth = 60;
constexpr int kLeastWidth = 6;
constexpr std::size_t kCopyBlock = 1 << 20;

// The text at most kMostCharacters long, with the control characters that XML cannot hold as U+FFFD.
// A line break in a cell is LF alone: the CR of a CR LF goes, and a lone CR becomes LF.
std::string cellText(const std::string& utf8) {
    std::string out;
    out.reserve(std::min(utf8.size(), kMostCharacters * 3));
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (characters == kMostCharacters) {
            out += "…（已截断）";
            break;
        }
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b == '\r') {
            ++i;
            if (i < utf8.size() && utf8[i] == '\n') {
                continue;
            }
            out += '\n';
        } else if (b < 0x20 && b != '\t' && b != '\n') {
            out += "\xEF\xBF\xBD";
            i += length;
        } else {
            out.append(utf8, i, length);
            i += length;
        }
        ++characters;
    }
    return out;
}

Error xlsxFailure(const std::filesystem::path& path, lxw_error error) {
    return files::failure(files::kCannotWrite, path, fromUtf8Lossy(lxw_strerror(error)));
}

// libxlsxwriter prints its failures to standard error itself ("[ERROR] workbook_close(): …", in
// English), and cannot be told not to; the failure also comes back as its code, which the table says in
// Chinese. While it works, its lines go to a stream that keeps nothing: one that needs no file
// descriptor, as the failure may be that there are none left. (The program's own messages go through
// std::cerr, which keeps its own hold of standard error.)
class LibraryLinesOff {
  public:
    LibraryLinesOff() : saved_(stderr) {
        cookie_io_functions_t keepNothing{};
        keepNothing.write = [](void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); };
        nowhere_ = ::fopencookie(nullptr, "w", keepNothing);
        if (nowhere_ != nullptr) {
            stderr = nowhere_;
        }
    }
    ~LibraryLinesOff() {
        stderr = saved_;
        if (nowhere_ != nullptr) {
            std::fclose(nowhere_);
        }
    }
    LibraryLinesOff(const LibraryLinesOff&) = delete;
    LibraryLinesOff& operator=(const LibraryLinesOff&) = delete;

  private:
    FILE* saved_;
    FILE* nowhere_ = nullptr;
};

class XlsxTableWriter : public TableWriter {
  public:
    XlsxTableWriter(const std::filesystem::path& path, FileSystem& files) : path_(path), files_(files) {}
    ~XlsxTableWriter() override {
        if (workbook_ != nullptr) {
            const LibraryLinesOff quiet;
            workbook_close(workbook_);
        }
        if (!temporary_.empty()) {
            std::filesystem::remove(temporary_, ignored_);
        }
    }

    Result<> header(const std::vector<std::string>& cells) override {
        std::error_code noTemporaryFolder;
        folder_ = std::filesystem::temp_directory_path(noTemporaryFolder);
        if (noTemporaryFolder) {
            folder_ = "/tmp";
        }
        std::string pattern = (folder_ / "qelvane-table-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            return files::temporaryFolderFailure(folder_, errno);
        }
        ::close(fd);
        temporary_ = pattern;
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        // The rows wait in files of the same folder, not in the system's default one.
        folderName_ = folder_.string();
        options.tmpdir = folderName_.data();
        errno = 0;
        {
            const LibraryLinesOff quiet;
            workbook_ = workbook_new_opt(temporary_.c_str(), &options);
        }
        if (workbook_ == nullptr) {
            return files::temporaryFolderFailure(folder_, errno != 0 ? errno : EIO);
        }
        sheet_ = workbook_add_worksheet(workbook_, "专家");
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        worksheet_freeze_panes(sheet_, 1, 0);
        columns_ = cells.size();
        widths_.assign(columns_, kLeastWidth);
        return write(cells, bold_);
    }

    Result<> row(const std::vector<std::string>& cells) override { return write(cells, nullptr); }

    Result<> finish() override {
        for (std::size_t c = 0; c < columns_; ++c) {
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 widths_[c] + 2.0, nullptr);
        }
        if (columns_ > 0) {
            worksheet_autofilter(sheet_, 0, 0, rows_ - 1, static_cast<lxw_col_t>(columns_ - 1));
        }
        // libxlsxwriter does not look at its writes of the rows' file: a full folder would cut the table
        // short without a word.
        if (sheet_->optimize_tmpfile != nullptr) {
            errno = 0;
            if (std::fflush(sheet_->optimize_tmpfile) != 0 || std::ferror(sheet_->optimize_tmpfile) != 0) {
                return files::temporaryFolderFailure(folder_, errno != 0 ? errno : EIO);
            }
        }
        lxw_error closed = LXW_NO_ERROR;
        int closeError = 0;
        {
            const LibraryLinesOff quiet;
            errno = 0;
            closed = workbook_close(workbook_);
            closeError = errno;
        }
        workbook_ = nullptr;
        // The workbook is made in the temporary folder; the file asked for is not touched yet.
        if (closed != LXW_NO_ERROR) {
            return closeError != 0
                       ? files::temporaryFolderFailure(folder_, closeError)
                       : files::temporaryFolderFailure(folder_, fromUtf8Lossy(lxw_strerror(closed)));
        }
        return copyIntoPlace();
    }

  private:
    Result<> write(const std::vector<std::string>& cells, lxw_format* format) {
        for (std::size_t c = 0; c < cells.size() && c < columns_; ++c) {
            const std::string& given = cells[c];
            const bool plain =
                given.size() < kMostCharacters && std::none_of(given.begin(), given.end(), [](char ch) {
                    return static_cast<unsigned char>(ch) < 0x20 && ch != '\t';
                });
            const std::string text = plain ? std::string() : cellText(given);
            const std::string& shown = plain ? given : text;
            if (widths_[c] < kMostWidth) {
                const std::string_view firstLine = std::string_view(shown).substr(0, shown.find('\n'));
                widths_[c] = std::clamp(displayWidth(firstLine), widths_[c], kMostWidth);
            }
            const lxw_error e =
                worksheet_write_string(sheet_, rows_, static_cast<lxw_col_t>(c), shown.c_str(), format);
            if (e != LXW_NO_ERROR) {
                return xlsxFailure(path_, e);
            }
        }
        ++rows_;
        return {};
    }

    Result<> copyIntoPlace() {
        Result<std::unique_ptr<FileWriter>> writer = files_.write(path_);
        if (!writer) {
            return writer.error();
        }
        std::ifstream in(temporary_, std::ios::binary);
        std::string block(kCopyBlock, '\0');
        while (in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got == 0) {
                break;
            }
            if (Result<> written = writer.value()->write(std::string_view(block.data(), got)); !written) {
                return written;
            }
        }
        if (in.bad()) {
            return files::temporaryFolderFailure(folder_, EIO);
        }
        return writer.value()->commit();
    }

    std::filesystem::path path_;
    FileSystem& files_;
    std::filesystem::path folder_;
    std::string folderName_;  // as libxlsxwriter takes it
    std::filesystem::path temporary_;
    std::error_code ignored_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    std::size_t columns_ = 0;
    std::vector<int> widths_;
    lxw_row_t rows_ = 0;
};

}  // namespace

std::unique_ptr<TableWriter> xlsxTableWriter(const std::filesystem::path& path, FileSystem& files) {
    return std::make_unique<XlsxTableWriter>(path, files);
}

}  // namespace qelvane::panel
