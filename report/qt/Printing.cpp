#include "report/qt/Printing.h"

#include "files/Failure.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/PdfDevice.h"
#include "text/qt/QtText.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryFile>

#include <cerrno>

namespace qelvane::report {

Result<> printPages(QPrinter& printer, const PreparedReport& report, std::span<const int> pages,
                    FileSystem& files) {
    if (pages.empty()) {
        return {};
    }
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(report.pages.at(static_cast<std::size_t>(pages.front()))));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(toQString(report.title));
    FontBook fonts;
    // A printer with a file name writes a PDF into it, whatever its output format says.
    const QString output = printer.outputFileName();
    if (output.isEmpty()) {
        if (!paintPages(printer, report, pages, fonts)) {
            return Error(gbk("无法开始打印，打印机没有接受这份文档。"));
        }
        return {};
    }
    // Qt's printer writes only to a file it opens itself: it draws into a temporary file, with every
    // choice of the dialog (grey scale among them), which then goes to the chosen file as a saved PDF.
    Result<std::unique_ptr<FileWriter>> writer = files.write(toPath(output));
    if (!writer) {
        return writer.error();
    }
    QTemporaryFile drawn(QDir::temp().filePath(QStringLiteral("qelvane-print-XXXXXX.pdf")));
    if (!drawn.open()) {
        return files::failure(files::kCannotCreate, toPath(QDir::tempPath()), errno);
    }
    const std::filesystem::path drawnPath = toPath(drawn.fileName());
    printer.setOutputFileName(drawn.fileName());
    const bool painted = paintPages(printer, report, pages, fonts);
    printer.setOutputFileName(output);
    if (!painted) {
        return Error(gbk("无法生成 PDF 文件。"));
    }
    PdfDevice device(std::move(writer).value(), fonts);
    QFile file(drawn.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return files::failure(files::kCannotOpen, drawnPath, errno);
    }
    for (QByteArray chunk = file.read(1 << 16); !chunk.isEmpty(); chunk = file.read(1 << 16)) {
        if (device.write(chunk) < 0) {
            break;  // the commit gives the failure
        }
    }
    if (file.error() != QFileDevice::NoError) {
        return files::failure(files::kCannotOpen, drawnPath, errno);
    }
    return device.commit();
}

}  // namespace qelvane::report
