/*
 * Writes the table as CSV through the file layer, and picks the CSV or XLSX writer by the path's
 * extension. header() has to come first, as it opens the file that row() adds to and finish()
 * commits. displayWidth() serves the XLSX writer's column widths.
 */
#include "panel/Table.h"

#include "panel/Cells.h"

#include <algorithm>
#include <cctype>

namespace qelvane::panel {
namespace {

class CsvTableWriter : public TableWriter {
  public:
    CsvTableWriter(const std::filesystem::path& path, FileSystem& files) : path_(path), files_(files) {}

    Result<> header(const std::vector<std::string>& cells) override {
        Result<std::unique_ptr<FileWriter>> writer = files_.write(path_);
        if (!writer) {
            return writer.error();
        }
        writer_ = std::move(writer).value();
        // The mark must be the file's first bytes, so it goes out before the column heads.
        if (Result<> bom = writer_->write(kUtf8ByteOrderMark); !bom) {
            return bom;
        }
        return row(cells);
    }
    Result<> row(const std::vector<std::string>& cells) override { return writer_->write(csvLine(cells)); }
    Result<> finish() override { return writer_->commit(); }

  private:
    std::filesystem::path path_;
    FileSystem& files_;
    std::unique_ptr<FileWriter> writer_;
};

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::unique_ptr<TableWriter> csvTableWriter(const std::filesystem::path& path, FileSystem& files) {
    return std::make_unique<CsvTableWriter>(path, files);
}

std::unique_ptr<TableWriter> tableWriterFor(const std::filesystem::path& path, FileSystem& files) {
    const std::string extension = lowerExtension(path);
    if (extension == ".csv") {
        return csvTableWriter(path, files);
    }
    if (extension == ".xlsx") {
        return xlsxTableWriter(path, files);
    }
    return nullptr;
}

int displayWidth(std::string_view utf8) {
    int width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the sequence length, so the text should be valid UTF-8. "姓名a"
        // steps 3, 3 and 1 bytes and gives 2 + 2 + 1 = 5. A sequence cut off at the end just ends
        // the loop.
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Three- and four-byte sequences are the CJK ranges and the full-width forms.
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

}  // namespace qelvane::panel
