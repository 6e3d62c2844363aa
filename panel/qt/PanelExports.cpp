// The window's output, as the command line writes it: the table of experts (XLSX or CSV) and the
// experts' pages, printed or as a PDF booklet; for the selected experts or, when one or none is
// selected, for all.

#include "files/FileSystem.h"
#include "panel/OutputPath.h"
#include "panel/qt/ExpertModel.h"
#include "panel/qt/PanelWindow.h"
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

namespace {

// An empty `rows` gives a selection without ids, which writeTable() and writeBookletOf() pass on
// to stand for every expert.
Selection selectionOf(const std::vector<FileRow>& rows) {
    Selection selection;
    for (const FileRow& row : rows) {
        selection.ids.push_back(row.id);
    }
    return selection;
}

}  // namespace

// Turns the selected rows into ids and then reads the files for those ids in one go. Rows the
// model has not read yet have no id there, so their ids come from the store by the model's current
// query. An empty result means no model, no usable selection or a failed read, which notify() has
// then told.
std::vector<FileRow> PanelWindow::selectedFiles() {
    std::vector<FileRow> files;
    if (!model_ || table_->selectionModel() == nullptr) {
        return files;
    }
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The selection lists rows in no promised order; indexes sort by row first, so rows picked as
    // 7, then 2 come out as 2, 7.
    std::sort(rows.begin(), rows.end());
    std::vector<std::int64_t> ids;
    std::optional<std::vector<std::int64_t>> all;  // read once when a selected row was not read yet
    for (const QModelIndex& index : rows) {
        std::optional<std::int64_t> id = model_->idAt(index.row());
        if (!id && !all) {
            // Position n in this list is taken as table row n, so it has to be read with the same
            // query the model uses.
            Result<std::vector<std::int64_t>> read = review_->ids(model_->query());
            if (!read) {
                notify(toQString(read.error().message()));
                return files;
            }
            all = std::move(read).value();
        }
        // The list is read later than the table's rows and may be shorter: with 5 ids, row 5 has
        // none and is skipped. When `id` is empty the block above has filled `all`, so it can be
        // dereferenced here.
        if (!id && static_cast<std::size_t>(index.row()) < all->size()) {
            id = (*all)[static_cast<std::size_t>(index.row())];
        }
        if (id) {
            ids.push_back(*id);
        }
    }
    Result<std::vector<FileRow>> read = review_->rows(ids);
    if (!read) {
        notify(toQString(read.error().message()));
        return files;
    }
    return std::move(read).value();
}

std::vector<FileRow> PanelWindow::filesForOutput() {
    std::vector<FileRow> chosen = selectedFiles();
    return chosen.size() > 1 ? chosen : std::vector<FileRow>();
}

// Returns an empty string when the dialog is cancelled, and the remembered folder then stays as it
// was. The filter picked is not reported back, so callers have just the path to go by. The folder
// setting is shared with the dialogs that add files.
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

// Needs an open review_, which exportTableAction() tests first. The path is checked against the
// store's location before anything is written, and a refusal is returned unchanged.
Result<> PanelWindow::writeTable(const QString& path, const std::vector<FileRow>& rows) {
    if (Result<> usable = checkOutputPath(toPath(path), OutputKind::Table, toPath(location_).native());
        !usable) {
        return usable;
    }
    return review_->writeTable(toPath(path), selectionOf(rows), nativeFileSystem());
}

void PanelWindow::exportTableAction() {
    if (!review_) {
        return;
    }
    const QString path =
        askSavePath(u"导出表格"_s, u"Excel 表格 (*.xlsx);;CSV 表格 (*.csv)"_s, u"专家汇总.xlsx"_s);
    if (path.isEmpty()) {
        return;
    }
    // The rows are gathered after the dialog, so a cancelled export costs no reading from the
    // store.
    const Result<> written = writeTable(path, filesForOutput());
    if (written) {
        statusBar()->showMessage(u"已导出表格：%1"_s.arg(path), 8000);
    } else {
        // The error may come from the output file or from the store; tellStoreError() goes
        // read-only just when the store cannot be reached.
        tellStoreError(toQString(written.error().message()));
    }
}

Result<> PanelWindow::writeBookletOf(const QString& path, const std::vector<FileRow>& rows) {
    if (Result<> usable = checkOutputPath(toPath(path), OutputKind::Booklet, toPath(location_).native());
        !usable) {
        return usable;
    }
    // The null button text leaves out the cancel button, as the callback below has no way to stop
    // the work. The range 0 to 0 shows a busy bar until the first call brings a total.
    QProgressDialog progress(u"正在写入专家名册……"_s, QString(), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    return review_->writeBooklet(toPath(path), selectionOf(rows), nativeFileSystem(),
                                 [&](int done, int total) {
                                     // The maximum goes first, because a value such as 3 means
                                     // nothing while the range is still 0 to 0. On a window-modal
                                     // dialog setValue() also handles pending events, which keeps
                                     // the window painted.
                                     progress.setMaximum(total);
                                     progress.setValue(done);
                                 });
}

void PanelWindow::exportPdfAction() {
    if (!review_) {
        return;
    }
    const QString path = askSavePath(u"导出 PDF"_s, u"PDF 文件 (*.pdf)"_s, u"专家名册.pdf"_s);
    if (path.isEmpty()) {
        return;
    }
    const Result<> written = writeBookletOf(path, filesForOutput());
    if (written) {
        statusBar()->showMessage(u"已导出专家名册：%1"_s.arg(path), 8000);
    } else {
        tellStoreError(toQString(written.error().message()));
    }
}

void PanelWindow::printAction() {
    if (!review_) {
        return;
    }
    QProgressDialog progress(u"正在准备打印的页面……"_s, u"取消"_s, 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // The pages are made before the printer is chosen, so the dialog's title can give their
    // number. The callback returns false once the person has cancelled, which asks for the work to
    // stop.
    const Result<report::PreparedReport> pages =
        review_->bookletPages(selectionOf(filesForOutput()), [&](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    if (!pages) {
        tellStoreError(toQString(pages.error().message()));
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
    // printPages() takes zero-based page indexes: three prepared pages give 0, 1, 2.
    std::vector<int> all(pages.value().pages.size());
    std::iota(all.begin(), all.end(), 0);
    if (const Result<> printed = report::printPages(printer, pages.value(), all); !printed) {
        // A printer's failure says nothing about the store, so it goes straight to a box and not
        // through tellStoreError().
        notify(toQString(printed.error().message()));
    }
}

}  // namespace qelvane::panel
