/*
 * Turns a source of expert rows into booklet pages, either gathered in memory for printing or
 * painted into a temporary PDF that is then copied to its destination. Both ways start with
 * planBooklet, which reads the rows once and works out the page numbers before any expert's page
 * exists, and then fetch and prepare the experts one by one in the plan's order. The PDF way ends
 * with two appended updates, first the bookmarks and then the text maps. The bookmark offsets are
 * counted from the end of the painted file, so the parts must be written in exactly that order.
 */
#include "panel/booklet/Booklet.h"

#include "datafile/DataFile.h"
#include "files/Failure.h"
#include "panel/Fields.h"
#include "panel/booklet/Contents.h"
#include "panel/booklet/PdfOutline.h"
#include "panel/review/Words.h"
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/PdfText.h"
#include "text/qt/QtText.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cerrno>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;

// Bounds the memory used while the painted pages are copied, whatever the size of the file.
constexpr qint64 kCopyBlock = 1 << 20;
// Enough of the file to hold the catalog object that the writer puts near its start.
constexpr qint64 kObjectRead = 8192;

// What is kept of a row after planning: the id fetches the bytes, the path serves loading and
// error messages, the name becomes the bookmark.
struct Expert {
    std::int64_t id = 0;
    QString path;
    QString name;
};

// A value that fromQString cannot convert falls back to a lossy conversion, so one odd character
// does not stop the booklet.
Text textOf(const FileRow& row, int index) {
    const QString value = row.values.value(storedPosition(index));
    return fromQString(value).value_or(fromUtf8Lossy(value.toStdString()));
}

// The expert's name; an expert without one is named by the file, so that the bookmark and the contents
// line still say whose page they lead to.
QString shownName(const FileRow& row) {
    const QString name = row.values.value(storedPosition(idx::edit1)).trimmed();
    return name.isEmpty() ? QFileInfo(row.path).fileName() : name;
}

Text textOf(const QString& text) {
    return fromQString(text).value_or(fromUtf8Lossy(text.toStdString()));
}

Error failedWith(const std::filesystem::path& path, const QString& reason) {
    return files::failure(files::kCannotWrite, path,
                          fromQString(reason).value_or(fromUtf8Lossy(reason.toStdString())));
}

// The booklet's temporary file. The PDF writer goes on past a failed write (a full folder) and the file
// forgets the failure at its next write, so the first failure is kept here with the system's reason.
class TemporaryPdf : public QTemporaryFile {
  public:
    using QTemporaryFile::QTemporaryFile;
    int failure() const { return failure_; }

  protected:
    // errno is cleared first so that a stale value from an earlier call is not taken for the
    // reason of this failure.
    qint64 writeData(const char* data, qint64 size) override {
        errno = 0;
        const qint64 written = QTemporaryFile::writeData(data, size);
        // A short write counts as a failure too, not just -1. Later failures leave the first
        // reason in place, and EIO stands in when the system gave none, so that 0 keeps meaning
        // "no failure".
        if (written != size && failure_ == 0) {
            failure_ = errno != 0 ? errno : EIO;
        }
        return written;
    }

  private:
    int failure_ = 0;
};

// Copies the first `length` bytes of the file into the writer.
Result<> copyPart(QFile& from, qint64 length, FileWriter& to, const std::filesystem::path& path) {
    // The position has been moved by reading the tail and the catalog, so the copy has to go back
    // to the start.
    if (!from.seek(0)) {
        return failedWith(path, from.errorString());
    }
    QByteArray block;
    for (qint64 done = 0; done < length;) {
        // The last read is cut to what remains, so the tail is not copied here: a length of 2.5
        // MiB is read as at most 1, 1 and 0.5 MiB.
        block = from.read(std::min(kCopyBlock, length - done));
        // An empty block before `length` is reached means the file ended early or failed; without
        // this return the loop would not end.
        if (block.isEmpty()) {
            return failedWith(path, from.errorString());
        }
        if (Result<> written =
                to.write(std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
            !written) {
            return written;
        }
        done += block.size();
    }
    return {};
}

}  // namespace

std::optional<report::PreparedReport> expertReport(const report::Report& design, const QByteArray& raw,
                                                   const QString& path) {
    Form form;
    if (!loadFromBytes(form, std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())),
                       toPath(path))) {
        return std::nullopt;
    }
    // The design is shared by all experts, so each one is built on its own copy.
    report::Report report = design;
    report::buildReport(report, form);
    return report::prepareReport(report);
}

namespace {

// What the booklet holds: the experts in order, the contents with their page numbers, a bookmark each.
struct Plan {
    report::Report design;
    std::vector<Expert> experts;
    std::vector<ContentsEntry> contents;
    std::vector<Bookmark> bookmarks;
    report::PreparedPage paper;  // the paper of the template's pages, for the contents
};

Result<Plan> planBooklet(BookletSource& source) {
    Plan plan;
    plan.design = report::loadTemplate();
    const int pagesPerExpert = static_cast<int>(plan.design.pages.size());
    // The page number stays 0 here because it depends on the length of the contents, which is
    // known only after the last row.
    auto take = [&](const FileRow& row) {
        const QString name = shownName(row);
        plan.experts.push_back({row.id, row.path, name});
        plan.contents.push_back({textOf(name), textOf(row, idx::edit4), textOf(row, idx::ComboBox9),
                                 textOf(verdictSummary(row.verdict, row.faultCount)), 0});
    };
    if (Result<> read = source.experts(take); !read) {
        return read.error();
    }
    if (plan.experts.empty()) {
        return Error(gbk("库中没有可以印入名册的专家。"));
    }
    const int contentsCount = contentsPageCount(plan.contents.size());
    for (std::size_t i = 0; i < plan.contents.size(); ++i) {
        // Zero-based, as the bookmarks need it; the contents print it plus one. With 40 experts
        // and a one-page template the contents take 2 pages, so the first expert gets bookmark
        // page 2 and printed number 3, the last 41 and 42. This holds only while a prepared report
        // has as many pages as the template.
        const int page = contentsCount + static_cast<int>(i) * pagesPerExpert;
        plan.contents[i].page = page + 1;
        plan.bookmarks.push_back({plan.experts[i].name.toStdU16String(), page});
    }
    // The template needs at least one page, since its first page gives the paper for the contents.
    plan.paper.paperWidthTenthsMm = plan.design.pages.front().paperWidthTenthsMm;
    plan.paper.paperHeightTenthsMm = plan.design.pages.front().paperHeightTenthsMm;
    return plan;
}

Error unreadable(const Expert& expert) {
    return Error(textOf(u"库中的文件"_s + unreadableText(expert.path)));
}

// The prepared pages of one expert's file.
Result<report::PreparedReport> expertPages(BookletSource& source, const report::Report& design,
                                           const Expert& expert) {
    Result<QByteArray> raw = source.raw(expert.id);
    // A failed read passes on the source's own error, while bytes that were read but do not load
    // are reported by the file's path.
    if (!raw) {
        return raw.error();
    }
    std::optional<report::PreparedReport> prepared = expertReport(design, raw.value(), expert.path);
    if (!prepared) {
        return unreadable(expert);
    }
    return std::move(*prepared);
}

}  // namespace

Result<report::PreparedReport> bookletPages(BookletSource& source,
                                            const std::function<bool(int done, int total)>& expertDone) {
    Result<Plan> planned = planBooklet(source);
    if (!planned) {
        return planned.error();
    }
    const Plan& plan = planned.value();
    report::PreparedReport booklet;
    booklet.title = gbk("专家名册");
    booklet.pages = contentsPages(plan.contents, plan.paper);
    int done = 0;
    for (const Expert& expert : plan.experts) {
        Result<report::PreparedReport> prepared = expertPages(source, plan.design, expert);
        if (!prepared) {
            return prepared.error();
        }
        std::move(prepared.value().pages.begin(), prepared.value().pages.end(),
                  std::back_inserter(booklet.pages));
        // Stopping is not an error: the caller gets a successful result without pages and can tell
        // it from a failure by that.
        if (expertDone && !expertDone(++done, static_cast<int>(plan.experts.size()))) {
            return report::PreparedReport();
        }
    }
    return booklet;
}

Result<> writeBooklet(BookletSource& source, const std::filesystem::path& path, FileSystem& files,
                      const std::function<void(int done, int total)>& expertDone) {
    Result<Plan> planned = planBooklet(source);
    if (!planned) {
        return planned.error();
    }
    const Plan& plan = planned.value();
    const report::Report& design = plan.design;
    const std::vector<Expert>& experts = plan.experts;

    const std::filesystem::path temporaryFolder = toPath(QDir::tempPath());
    // The file is removed when this object goes out of scope, so the early returns below leave
    // nothing behind.
    TemporaryPdf pdfFile(QDir::tempPath() + u"/qelvane-booklet-XXXXXX.pdf"_s);
    errno = 0;
    if (!pdfFile.open()) {
        return files::temporaryFolderFailure(temporaryFolder, errno != 0 ? errno : EIO);
    }
    // Lives outside the painting block because the text update asks it for the drawn text after
    // the writer is gone.
    report::FontBook fonts;
    qint64 tailStart = 0;
    {
        // The block makes the painter and the writer end before the file is read back; until then
        // the PDF has no complete ending.
        QPdfWriter pdf(&pdfFile);
        pdf.setTitle(u"专家名册"_s);
        pdf.setCreator(u"Qelvane"_s);
        pdf.setResolution(1200);
        pdf.setPageSize(report::pageSizeOf(plan.paper));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        report::SheetPainter sheets(pdf, fonts);
        for (const report::PreparedPage& page : contentsPages(plan.contents, plan.paper)) {
            sheets.paint(page);
        }
        int done = 0;
        for (const Expert& expert : experts) {
            const Result<report::PreparedReport> prepared = expertPages(source, design, expert);
            if (!prepared) {
                return prepared.error();
            }
            for (const report::PreparedPage& page : prepared.value().pages) {
                sheets.paint(page);
            }
            if (expertDone) {
                expertDone(++done, static_cast<int>(experts.size()));
            }
        }
        // What follows the last page (the fonts and their text maps, the page tree, the trailer) is
        // written when painting ends.
        tailStart = pdfFile.pos();
        sheets.end();
    }
    errno = 0;
    // Covers a flush that fails without a recorded write failure; the next check covers a write
    // that failed earlier, even when this flush succeeds.
    if (!pdfFile.flush() && pdfFile.failure() == 0) {
        return files::temporaryFolderFailure(temporaryFolder, errno != 0 ? errno : EIO);
    }
    if (pdfFile.failure() != 0) {
        return files::temporaryFolderFailure(temporaryFolder, pdfFile.failure());
    }
    // The length of the whole painted PDF, which is also the offset at which the outline update
    // will begin.
    const qint64 size = pdfFile.size();
    if (!pdfFile.seek(tailStart)) {
        return files::temporaryFolderFailure(temporaryFolder, EIO);
    }
    const QByteArray tail = pdfFile.read(size - tailStart);
    std::string reason;
    // The tail holds the trailer and the page tree, but the catalog lies earlier in the file and
    // is fetched through the callback. A failed seek gives an empty string, which outlineUpdate
    // answers with a reason instead of an outline.
    const std::optional<std::string> outline =
        outlineUpdate(std::string_view(tail.constData(), static_cast<std::size_t>(tail.size())),
                      static_cast<std::uint64_t>(size), plan.bookmarks, reason, [&](std::uint64_t offset) {
                          QByteArray object;
                          if (pdfFile.seek(static_cast<qint64>(offset))) {
                              object = pdfFile.read(kObjectRead);
                          }
                          return object.toStdString();
                      });
    if (!outline) {
        return Error(gbk(reason));
    }
    // The text maps' update follows the outline's: it reads the fonts from the tail and the latest
    // trailer from the outline.
    report::PdfTextFix text(tailStart);
    // Fed in the order in which the two parts are written below.
    text.feed(tail);
    text.feed(QByteArrayView(outline->data(), static_cast<qsizetype>(outline->size())));
    const QByteArray textUpdate = text.update(fonts.drawnText());
    // The destination is first opened here, after all experts have been read and both updates
    // built, so a failure above does not touch it.
    Result<std::unique_ptr<FileWriter>> writer = files.write(path);
    if (!writer) {
        return writer.error();
    }
    FileWriter& out = *writer.value();
    if (Result<> copied = copyPart(pdfFile, tailStart, out, path); !copied) {
        return copied;
    }
    if (Result<> written =
            out.write(std::string_view(tail.constData(), static_cast<std::size_t>(tail.size())));
        !written) {
        return written;
    }
    // Must directly follow the tail: with a painted size of 1000000 the update's leading newline
    // lands at that offset and its first object at 1000001, as its table says.
    if (Result<> written = out.write(*outline); !written) {
        return written;
    }
    if (Result<> written =
            out.write(std::string_view(textUpdate.constData(), static_cast<std::size_t>(textUpdate.size())));
        !written) {
        return written;
    }
    // Every failed write above returns before this call, so an incomplete booklet is not
    // committed.
    return out.commit();
}

}  // namespace qelvane::panel
