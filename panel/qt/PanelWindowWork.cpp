// The window's longer work: adding files in the worker thread, going read-only while a shared store is
// out of reach, choosing files and the store, and the settings kept between runs.

#include "panel/qt/AddJob.h"
#include "panel/qt/ExpertModel.h"
#include "panel/qt/PanelWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

// A finished job stays in job_ until the next one replaces it, so a non-null pointer alone does
// not mean that files are being added.
bool PanelWindow::adding() const {
    return job_ && job_->running();
}

// Just the refusal for a running job is told here; an empty list, no location or being offline
// returns false without a message. Everything after the check runs without waiting for the job,
// whose end comes to jobFinished().
bool PanelWindow::addPaths(const QStringList& paths) {
    if (paths.isEmpty() || location_.isEmpty() || offline_ || adding()) {
        if (adding()) {
            notify(u"正在添加文件，请等它结束后再添加。"_s);
        }
        return false;
    }
    // The file dialogs start where the last files came from, dropped or chosen.
    const QFileInfo first(paths.front());
    // A folder is remembered itself, a file by the folder it is in: /a/b stays /a/b, and /a/b/x.si
    // also gives /a/b.
    QSettings().setValue(u"lastFolder"_s, first.isDir() ? first.absoluteFilePath() : first.absolutePath());
    // The job gets the location and not review_, which is null while the store's file is still to
    // be made.
    job_ = std::make_unique<AddJob>(location_, paths);
    connect(job_.get(), &AddJob::finished, this, &PanelWindow::jobFinished);
    // A range of 0 to 0 shows a busy bar until updateProgress() sees a total.
    progress_->setRange(0, 0);
    progress_->show();
    cancel_->setEnabled(true);
    cancel_->show();
    statusBar()->showMessage(u"正在添加文件……"_s);
    progressTimer_->start();
    job_->start();
    return true;
}

void PanelWindow::cancelAdding() {
    if (adding()) {
        // This is a request: the job still ends through jobFinished(), which hides the bar and the
        // button. The button is disabled so that the request is made once.
        job_->cancel();
        cancel_->setEnabled(false);
        statusBar()->showMessage(u"正在取消……"_s);
    }
}

void PanelWindow::updateProgress() {
    if (!job_) {
        return;
    }
    const auto total = static_cast<int>(job_->total());
    if (total > 0) {
        progress_->setRange(0, total);
        progress_->setValue(static_cast<int>(job_->done()));
        progress_->setFormat(u"%v / %m"_s);
    }
}

// Tidies up the progress display, tells the outcome, then brings the table up to date. job_ is
// kept, since this slot runs from that object's own signal.
void PanelWindow::jobFinished(const ScanSummary& summary, const QString& error) {
    progressTimer_->stop();
    updateProgress();
    progress_->hide();
    cancel_->hide();
    std::optional<StoreCounts> held;
    // On the first adding to a new store review_ is still null, so the summary is made without
    // totals; the same holds when the count fails.
    if (review_ && error.isEmpty()) {
        if (const Result<StoreCounts> counted = review_->counts(); counted) {
            held = counted.value();
        }
    }
    const QString counts = addSummary(summary, held);
    if (!error.isEmpty()) {
        statusBar()->clearMessage();
        tellStoreError(error);
    } else if (!summary.unreadFolders.isEmpty()) {
        statusBar()->showMessage(u"添加完成。"_s + counts);
        notify(summary.unreadFolders.join(u'\n') + u"\n这些文件夹中的文件未加入，也未标为已消失。"_s);
    } else {
        statusBar()->showMessage(summary.cancelled ? u"已取消；取消前的文件已加入。"_s + counts
                                                   : u"添加完成。"_s + counts);
    }
    // openStore() refuses while adding() is true, so the job must no longer count as running when
    // it emits finished. The offline test below matters because tellStoreError() may just have
    // gone offline.
    if (!review_ && error.isEmpty()) {
        openStore(location_);  // made by this adding
    } else if (model_ && !offline_) {
        model_->refresh();
    }
    // Sent last, so that receivers find the store opened and the refresh asked for.
    emit addingFinished(summary, error);
}

void PanelWindow::storeFailed(const QString& message) {
    // Once offline, further failed reads would each open a box about what the banner already says.
    if (offline_) {
        return;
    }
    // Separates a lost connection from an operation that failed on a store still in reach; the
    // latter gets a box and leaves the window writable.
    if (review_ && !review_->reachable()) {
        goOffline(message);
    } else {
        notify(message);
    }
}

void PanelWindow::tellStoreError(const QString& message) {
    // Out of reach already, the banner says so; the person still learns why nothing was done.
    if (offline_) {
        notify(message);
    } else {
        storeFailed(message);
    }
}

// Needs a model: storeFailed() calls here with review_ set, and openStore() sets the two together.
void PanelWindow::goOffline(const QString& reason) {
    offline_ = true;
    model_->setReadOnly(true);
    for (QAction* action : writingActions_) {
        action->setEnabled(false);
    }
    banner_->setText(
        u"与数据库的连接已断开（%1）。窗口暂时只读：可以查看已读取的内容，但不能修改；"
        "连接恢复后自动继续。"_s.arg(reason));
    banner_->show();
    reconnectTimer_->start();
}

void PanelWindow::tryReconnect() {
    // A failed attempt changes nothing and shows nothing, and the timer tries again.
    if (!review_ || !review_->reconnect()) {
        return;
    }
    reconnectTimer_->stop();
    // Cleared before the refresh, so that a connection lost again during it can take storeFailed()
    // back to goOffline().
    offline_ = false;
    banner_->hide();
    for (QAction* action : writingActions_) {
        action->setEnabled(true);
    }
    model_->setReadOnly(false);
    model_->refresh();
    statusBar()->showMessage(u"与数据库的连接已恢复。"_s, 5000);
}

void PanelWindow::notify(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so a slot that reports an error is not held up until
    // the box is closed. The box deletes itself on closing.
    box->open();
}

void PanelWindow::chooseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, u"添加文件夹"_s, QSettings().value(u"lastFolder"_s, QDir::homePath()).toString(),
        QFileDialog::ShowDirsOnly | kFileDialog);
    if (!folder.isEmpty()) {
        addPaths({folder});
    }
}

void PanelWindow::chooseFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, u"添加文件"_s, QSettings().value(u"lastFolder"_s, QDir::homePath()).toString(),
        u"专家信息文件 (*.si);;所有文件 (*)"_s, nullptr, kFileDialog);
    if (!files.isEmpty()) {
        addPaths(files);
    }
}

void PanelWindow::chooseStore() {
    bool ok = false;
    const QString location =
        QInputDialog::getText(
            this, u"数据库"_s,
            u"SQLite 数据库文件，或共用的 PostgreSQL 数据库（postgresql://用户@主机/库名）："_s,
            QLineEdit::Normal, location_, &ok)
            .trimmed();
    // `ok` is false on cancel. Text of nothing but spaces is empty after trimming and leaves the
    // current store open.
    if (ok && !location.isEmpty()) {
        openStore(location);
    }
}

void PanelWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A running job is not tested here, so a drop during it is taken as far as addPaths(), which
    // tells the person to wait.
    if (event->mimeData()->hasUrls() && !offline_) {
        event->acceptProposedAction();
    }
}

void PanelWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Addresses that are not local files are passed over. If none remain, addPaths() gets an
        // empty list and the drop is not accepted.
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (addPaths(paths)) {
        event->acceptProposedAction();
    }
}

// Without saved values both calls get empty data and leave the constructor's size and split in
// place. The columns are restored in openStore(), as they need a model.
void PanelWindow::restoreSettings() {
    const QSettings settings;
    restoreGeometry(settings.value(u"window/geometry"_s).toByteArray());
    split_->restoreState(settings.value(u"window/split"_s).toByteArray());
}

void PanelWindow::saveSettings() const {
    QSettings settings;
    settings.setValue(u"window/geometry"_s, saveGeometry());
    settings.setValue(u"window/split"_s, split_->saveState());
    settings.setValue(u"window/columns"_s, table_->horizontalHeader()->saveState());
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    // Closing does not wait for the job here; it is asked to stop, and the destructor lets go of
    // it.
    if (adding()) {
        job_->cancel();
    }
    saveSettings();
    QMainWindow::closeEvent(event);
}

}  // namespace qelvane::panel
