// The window's output, as the command line writes it: the table of experts (XLSX or CSV) and the
// experts' pages, printed or as a PDF booklet; for the selected experts or, when one or none is
// selected, for all.

#include "files/FileSystem.h"
#include "panel/OutputPath.h"
#include "panel/booklet/Booklet.h"
#include "panel/qt/ExpertModel.h"
#include "panel/qt/PanelWindow.h"
#include "panel/store/TableExport.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/Printing.h"
#include "text/qt/QtText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>

#include <numeric>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

std::vector<FileRow> PanelWindow::selectedFiles() {
    std::vector<FileRow> files;
    if (!model_ || table_->selectionModel() == nullptr) {
        return files;
    }
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : rows) {
        if (const std::optional<std::int64_t> id = model_->idAt(index.row())) {
            ids.push_back(*id);
        }
    }
    try {
        return store_->rowsWithIds(ids);
    } catch (const StoreError& error) {
        notify(error.message());
    }
    return files;
}

std::vector<FileRow> PanelWindow::filesForOutput() {
    std::vector<FileRow> chosen = selectedFiles();
    return chosen.size() > 1 ? chosen : std::vector<FileRow>();
}

QString PanelWindow::askSavePath(const QString& title, const QString& filter, const QString& name) {
    QSettings settings;
    const QString folder = settings.value(u"lastFolder"_s, QDir::homePath()).toString();
    QString path =
        QFileDialog::getSaveFileName(this, title, folder + u"/"_s + name, filter, nullptr, kFileDialog);
    if (!path.isEmpty()) {
        settings.setValue(u"lastFolder"_s, QFileInfo(path).absolutePath());
    }
    return path;
}

Result<> PanelWindow::writeTable(const QString& path, const std::vector<FileRow>& rows) {
    if (Result<> usable = checkOutputPath(toPath(path), OutputKind::Table, toPath(location_).native());
        !usable) {
        return usable;
    }
    const std::unique_ptr<TableWriter> writer = tableWriterFor(toPath(path), nativeFileSystem());
    Result<> written;
    if (rows.empty()) {
        written = exportTable(*store_, *writer);
    } else {
        written = writer->header(tableHeader());
        for (std::size_t i = 0; written && i < rows.size(); ++i) {
            written = writer->row(tableCells(rows[i]));
        }
        if (written) {
            written = writer->finish();
        }
    }
    return written;
}

void PanelWindow::exportTableAction() {
    if (!store_) {
        return;
    }
    const QString path =
        askSavePath(u"导出表格"_s, u"Excel 表格 (*.xlsx);;CSV 表格 (*.csv)"_s, u"专家汇总.xlsx"_s);
    if (path.isEmpty()) {
        return;
    }
    try {
        const Result<> written = writeTable(path, filesForOutput());
        if (written) {
            statusBar()->showMessage(u"已导出表格：%1"_s.arg(path), 8000);
        } else {
            notify(toQString(written.error().message()));
        }
    } catch (const StoreError& error) {
        tellStoreError(error.message());
    }
}

Result<> PanelWindow::writeBookletOf(const QString& path, const std::vector<FileRow>& rows) {
    if (Result<> usable = checkOutputPath(toPath(path), OutputKind::Booklet, toPath(location_).native());
        !usable) {
        return usable;
    }
    BookletOptions options;
    for (const FileRow& row : rows) {
        options.ids.push_back(row.id);
    }
    QProgressDialog progress(u"正在写入专家名册……"_s, QString(), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    return writeBooklet(*store_, options, toPath(path), nativeFileSystem(), [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
    });
}

void PanelWindow::exportPdfAction() {
    if (!store_) {
        return;
    }
    const QString path = askSavePath(u"导出 PDF"_s, u"PDF 文件 (*.pdf)"_s, u"专家名册.pdf"_s);
    if (path.isEmpty()) {
        return;
    }
    try {
        const Result<> written = writeBookletOf(path, filesForOutput());
        if (written) {
            statusBar()->showMessage(u"已导出专家名册：%1"_s.arg(path), 8000);
        } else {
            notify(toQString(written.error().message()));
        }
    } catch (const StoreError& error) {
        tellStoreError(error.message());
    }
}

void PanelWindow::printAction() {
    if (!store_) {
        return;
    }
    BookletOptions options;
    for (const FileRow& row : filesForOutput()) {
        options.ids.push_back(row.id);
    }
    try {
        QProgressDialog progress(u"正在准备打印的页面……"_s, u"取消"_s, 0, 0, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        const Result<report::PreparedReport> pages = bookletPages(*store_, options, [&](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            return !progress.wasCanceled();
        });
        if (!pages) {
            notify(toQString(pages.error().message()));
            return;
        }
        if (pages.value().pages.empty()) {
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(u"打印 %1 页"_s.arg(pages.value().pages.size()));
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        std::vector<int> all(pages.value().pages.size());
        std::iota(all.begin(), all.end(), 0);
        if (const Result<> printed = report::printPages(printer, pages.value(), all); !printed) {
            notify(toQString(printed.error().message()));
        }
    } catch (const StoreError& error) {
        tellStoreError(error.message());
    }
}

}  // namespace qelvane::panel
