#pragma once
// The panel's window: every file of the store in a table with its verdict, review status and note;
// search and filters above it, the selected expert's faults and page beside it; files and folders are
// added (also by dropping them) in a worker thread with a progress bar and a cancel button. When a
// shared store goes out of reach the window says so and goes on read-only until it is back.

#include "files/Result.h"
#include "panel/qt/RowSource.h"
#include "panel/review/Review.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;

namespace qelvane::panel {

class AddJob;
class ExpertDetail;
class ExpertModel;

class PanelWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Opens the store at `location` (a file name or postgresql://…); a failure is shown in the window.
    explicit PanelWindow(const QString& location, QWidget* parent = nullptr);
    ~PanelWindow() override;

    // Opens another store, its file named by its absolute path; false, with the reason shown, when it
    // cannot be opened. A file that is not there is named in the window and made by the first adding.
    bool openStore(const QString& location);
    const QString& location() const { return location_; }
    // Adds files and folders in the worker thread; false when a job runs already or there is no store.
    bool addPaths(const QStringList& paths);
    void cancelAdding();
    bool adding() const;
    // How the selected file is opened in the form window; `qelvane FILE` unless a test says otherwise.
    void setFormOpener(std::function<void(const QString& path)> opener) { openForm_ = std::move(opener); }
    bool offline() const { return offline_; }

    ExpertModel* model() const { return model_.get(); }
    QTableView* table() const { return table_; }
    ExpertDetail* detail() const { return detail_; }
    QLineEdit* searchBox() const { return search_; }
    QComboBox* verdictFilter() const { return verdict_; }
    QComboBox* statusFilter() const { return status_; }
    QComboBox* provinceFilter() const { return province_; }
    QString countText() const;
    QProgressBar* progress() const { return progress_; }
    // The files of the selected rows, in the table's order.
    std::vector<FileRow> selectedFiles();
    // What the table, the printout and the PDF are made of: the selected files when more than one is
    // selected, else nothing, which stands for every expert (one row is always the current one).
    std::vector<FileRow> filesForOutput();
    // Writes the table of the rows, or of every expert when `rows` is empty, as the command line does.
    Result<> writeTable(const QString& path, const std::vector<FileRow>& rows);
    // Writes the booklet (contents page, then each expert's page) of the rows, or of every expert when
    // `rows` is empty, as the command line does.
    Result<> writeBookletOf(const QString& path, const std::vector<FileRow>& rows);

  signals:
    // A job of adding files ended; `error` is empty when it went well.
    void addingFinished(const ScanSummary& summary, const QString& error);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Qt's own file dialogs: a desktop's native one speaks the system's language, which need not be
    // Chinese.
    static constexpr QFileDialog::Options kFileDialog = QFileDialog::DontUseNativeDialog;

    void buildActions();
    QWidget* buildFilters();
    void applyFilter();
    void updateCount();
    void showSelected();
    void detailRead(std::int64_t id, const FileDetail& detail);
    void activated(const QModelIndex& index);
    void storeFailed(const QString& message);
    // Something the person asked for failed for want of the store: told in a box, or by going
    // read-only when the store is out of reach.
    void tellStoreError(const QString& message);
    void goOffline(const QString& reason);
    void tryReconnect();
    void chooseFolder();
    void chooseFiles();
    void chooseStore();
    void jobFinished(const ScanSummary& summary, const QString& error);
    void updateProgress();
    QString askSavePath(const QString& title, const QString& filter, const QString& name);
    void exportTableAction();
    void printAction();
    void exportPdfAction();
    void notify(const QString& message);
    void restoreSettings();
    void saveSettings() const;

    QString location_;
    std::unique_ptr<Review> review_;
    std::unique_ptr<ExpertModel> model_;
    std::unique_ptr<AddJob> job_;
    std::function<void(const QString&)> openForm_;
    bool offline_ = false;
    std::optional<FileRow> shown_;  // the file whose faults and page are shown
    std::int64_t shownId_ = 0;      // its id, 0 for none

    QTableView* table_;
    ExpertDetail* detail_;
    QSplitter* split_;
    QLineEdit* search_;
    QComboBox* verdict_;
    QComboBox* status_;
    QComboBox* province_;
    QLabel* count_;
    QLabel* banner_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QTimer* searchDelay_;
    QTimer* progressTimer_;
    QTimer* reconnectTimer_;
    QList<QAction*> writingActions_;
};

}  // namespace qelvane::panel
