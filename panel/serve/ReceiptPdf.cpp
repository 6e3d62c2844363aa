/*
 * Draws the page of a stored data file and returns it as PDF bytes without touching the disk. The
 * PDF code writes through a FileSystem, so it is handed one that keeps the content in a string.
 */
#include "panel/serve/ReceiptPdf.h"

#include "files/FileSystem.h"
#include "panel/booklet/Booklet.h"
#include "report/qt/PageRenderer.h"

namespace qelvane::panel::serve {
namespace {

// Takes the one file that savePdf writes and keeps its bytes once committed.
class MemoryFile : public FileSystem {
  public:
    Result<std::string> read(const std::filesystem::path&, std::uint64_t) override {
        return Error(gbk("内存中的文件不能读取。"));
    }
    Result<std::unique_ptr<FileWriter>> write(const std::filesystem::path&) override {
        return std::unique_ptr<FileWriter>(std::make_unique<Writer>(*this));
    }
    bool isFile(const std::filesystem::path&) override { return false; }

    std::string bytes;

  private:
    class Writer : public FileWriter {
      public:
        explicit Writer(MemoryFile& file) : file_(file) {}
        // Parts gather in the writer and reach the MemoryFile only on commit, so an uncommitted
        // write leaves bytes empty.
        Result<> write(std::string_view part) override {
            written_ += part;
            return {};
        }
        Result<> commit() override {
            file_.bytes = std::move(written_);
            return {};
        }

      private:
        MemoryFile& file_;
        std::string written_;
    };
};

}  // namespace

Result<std::string> receiptPdf(const report::Report& design, const QByteArray& raw, const QString& path) {
    const std::optional<report::PreparedReport> page = expertReport(design, raw, path);
    if (!page) {
        return Error(gbk("存储的文件不是完整的专家信息文件。"));
    }
    MemoryFile file;
    // The name is a placeholder, since MemoryFile ignores paths.
    if (Result<> saved = report::savePdf(*page, "receipt.pdf", file); !saved) {
        return saved.error();
    }
    return std::move(file.bytes);
}

}  // namespace qelvane::panel::serve
