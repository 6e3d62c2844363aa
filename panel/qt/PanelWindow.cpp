/*
 * Builds the panel's main window and keeps the table, the count and the expert's page in step with
 * the open store. openStore() replaces the review and the model built on it together, and the
 * model's signals bring back counts, page details and store failures. A changed filter goes to the
 * model through applyFilter(), which then renews the count and the page. Selecting a row starts a
 * read whose result comes later to detailRead(), where it is matched by id. While the store's file
 * does not exist, review_ and model_ are both null, so the code that can run then tests them
 * first.
 */
#include "panel/qt/PanelWindow.h"

#include "form/Catalogue.h"
#include "panel/qt/AddJob.h"
#include "panel/qt/ExpertDetail.h"
#include "panel/qt/ExpertModel.h"
#include "panel/qt/NoteDelegate.h"
#include "panel/qt/RowSource.h"
#include "panel/qt/StatusDelegate.h"
#include "text/qt/QtText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// The form window's program: beside this one when installed together, else from the search path.
QString formProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + u"/qelvane"_s;
    return QFileInfo(beside).isExecutable() ? beside : u"qelvane"_s;
}

}  // namespace

// The widgets are made without a parent and get one when the splitter, the layouts and the status
// bar take them in; the timers belong to the window from the start. The store is opened last,
// because openStore() uses the filters, the header, the banner and the count label.
PanelWindow::PanelWindow(const QString& location, QWidget* parent)
    : QMainWindow(parent),
      table_(new QTableView),
      detail_(new ExpertDetail),
      split_(new QSplitter),
      search_(new QLineEdit),
      verdict_(new QComboBox),
      status_(new QComboBox),
      province_(new QComboBox),
      count_(new QLabel),
      banner_(new QLabel),
      progress_(new QProgressBar),
      cancel_(new QPushButton(u"取消"_s)),
      searchDelay_(new QTimer(this)),
      progressTimer_(new QTimer(this)),
      reconnectTimer_(new QTimer(this)) {
    setWindowTitle(u"Qelvane 评审汇总"_s);
    setAcceptDrops(true);
    openForm_ = [this](const QString& path) {
        // A detached process outlives this window. The call returns false when the program could
        // not be started, and the message then names the folder that was searched besides PATH.
        if (!QProcess::startDetached(formProgram(), {path})) {
            notify(
                u"无法用 Qelvane 打开文件：找不到程序 qelvane（%1 中和 PATH 中都没有）。"
                "请安装软件包 qelvane 后再双击打开。"_s.arg(QCoreApplication::applicationDirPath()));
        }
    };

    table_->setObjectName(u"experts"_s);
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click edits the status and the note, and opens the file from any other column.
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    table_->setItemDelegateForColumn(ExpertModel::StatusColumn, new StatusDelegate(table_));
    table_->setItemDelegateForColumn(ExpertModel::NoteColumn, new NoteDelegate(table_));
    table_->setAccessibleName(u"专家表"_s);
    // One height for all rows, taken from the font: a font 17 pixels high gives rows of 25. The
    // fixed mode keeps rows from being resized by hand.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Set before any store is opened, so openStore() finds a sort column and order in the header
    // even when no saved columns can be restored.
    table_->horizontalHeader()->setSortIndicator(ExpertModel::FileColumn, Qt::AscendingOrder);
    table_->setWordWrap(false);
    connect(table_, &QTableView::doubleClicked, this, &PanelWindow::activated);

    banner_->setObjectName(u"offlineBanner"_s);
    banner_->setStyleSheet(u"background:#fdecea; color:#b71c1c; padding:6px;"_s);
    banner_->setWordWrap(true);
    banner_->hide();

    split_->addWidget(table_);
    split_->addWidget(detail_);
    // The stretch factors share out later changes of width, three parts to the table for one to
    // the page; the sizes below set the first split at two to one. A saved split replaces it in
    // restoreSettings().
    split_->setStretchFactor(0, 3);
    split_->setStretchFactor(1, 1);
    split_->setSizes({1000, 500});
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(banner_);
    layout->addWidget(buildFilters());
    layout->addWidget(split_, 1);
    setCentralWidget(central);
    buildActions();

    progress_->hide();
    cancel_->hide();
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &PanelWindow::cancelAdding);
    // Polls the job's counters; addPaths() starts this timer and jobFinished() stops it.
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &PanelWindow::updateProgress);
    // Each change of the search text starts the 150 ms anew, so a word typed quickly leads to one
    // query and not one for each letter.
    searchDelay_->setSingleShot(true);
    searchDelay_->setInterval(150);
    connect(searchDelay_, &QTimer::timeout, this, &PanelWindow::applyFilter);
    // Repeats every two seconds from goOffline() until tryReconnect() succeeds and stops it.
    reconnectTimer_->setInterval(2000);
    connect(reconnectTimer_, &QTimer::timeout, this, &PanelWindow::tryReconnect);

    // As large as the table and the page want, within the screen it opens on.
    const QSize available = screen()->availableGeometry().size();
    // On a screen with 1280 by 800 available, nine tenths are 1152 by 720, and the window takes
    // that size. Saved geometry is applied afterwards and so wins.
    resize(QSize(1400, 860).boundedTo(available * 9 / 10));
    restoreSettings();
    // The result can be ignored: openStore() shows its own failure, and the window stays open so
    // that another store can be chosen.
    openStore(location);
}

// The job goes first, while the widgets its finished signal leads to still exist. The table is a
// child widget and is deleted after the members, so it has to let go of the model before model_ is
// destroyed. The model in turn goes before the review, being declared after it.
PanelWindow::~PanelWindow() {
    job_.reset();
    table_->setModel(nullptr);
}

QWidget* PanelWindow::buildFilters() {
    search_->setObjectName(u"search"_s);
    search_->setPlaceholderText(u"搜索姓名、单位、专业、备注、文件……"_s);
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(u"搜索"_s);
    // Qt's clear button is an action of the line editor, shown as a tool button of its own.
    for (QAction* action : search_->actions()) {
        action->setText(u"清除搜索"_s);
        action->setToolTip(u"清除搜索"_s);
    }
    for (QToolButton* clear : search_->findChildren<QToolButton*>()) {
        clear->setAccessibleName(u"清除搜索"_s);
    }
    // The overload without arguments is named because textChanged carries a string and start()
    // also has forms that take an interval. Starting a running timer restarts it.
    connect(search_, &QLineEdit::textChanged, searchDelay_, qOverload<>(&QTimer::start));
    // Entry 0 means no filter. applyFilter() turns index n back into the verdict with the value n
    // - 1, so the order below must stay that of the enum.
    verdict_->addItem(u"全部结论"_s);
    for (Verdict verdict : {Verdict::Passed, Verdict::Faults, Verdict::Unreadable}) {
        verdict_->addItem(verdictWord(verdict));
    }
    // Unlike the verdict, the status is read back from the entry's text by parseStatus(), so the
    // order is free but the words must be ones it understands. The first entry relies on parsing
    // to no status.
    status_->addItem(u"全部状态"_s);
    for (ReviewStatus status : {ReviewStatus::Pending, ReviewStatus::Approved, ReviewStatus::Returned}) {
        status_->addItem(statusText(status));
    }
    province_->addItem(u"全部省份"_s);
    for (std::string_view item : entryCatalogue()[idx::ComboBox9].items) {
        // An empty item would be a blank entry whose text, passed on by applyFilter(), is the same
        // as no province filter; entry 0 already stands for that.
        if (!item.empty()) {
            province_->addItem(fromSource(item));
        }
    }
    verdict_->setAccessibleName(u"按检查结论筛选"_s);
    status_->setAccessibleName(u"按审核状态筛选"_s);
    province_->setAccessibleName(u"按省份筛选"_s);
    // Connected after the entries are in, since adding the first one moves the index from -1 to 0
    // and would count as a change of filter.
    for (QComboBox* box : {verdict_, status_, province_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &PanelWindow::applyFilter);
    }
    count_->setObjectName(u"count"_s);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(search_, 1);
    // Each drop-down with its label, which also names it for a screen reader.
    for (const auto& [box, text] : {std::pair{verdict_, u"检查结论"_s}, std::pair{status_, u"审核状态"_s},
                                    std::pair{province_, u"省份"_s}}) {
        auto* label = new QLabel(text);
        label->setBuddy(box);
        layout->addSpacing(8);
        layout->addWidget(label);
        layout->addWidget(box);
    }
    layout->addWidget(count_);
    return row;
}

void PanelWindow::buildActions() {
    QToolBar* bar = addToolBar(u"命令"_s);
    bar->setObjectName(u"commands"_s);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* folder = bar->addAction(u"添加文件夹…"_s, this, &PanelWindow::chooseFolder);
    QAction* files = bar->addAction(u"添加文件…"_s, this, &PanelWindow::chooseFiles);
    // The actions goOffline() disables and tryReconnect() enables again. Export, printing and the
    // choice of a store are not among them.
    writingActions_ = {folder, files};
    bar->addSeparator();
    bar->addAction(u"导出表格…"_s, this, &PanelWindow::exportTableAction);
    bar->addAction(u"打印…"_s, this, &PanelWindow::printAction);
    bar->addAction(u"导出 PDF…"_s, this, &PanelWindow::exportPdfAction);
    bar->addSeparator();
    bar->addAction(u"刷新"_s, this, [this] {
        // The model is looked up at the click and not captured, because openStore() replaces it.
        if (model_) {
            model_->refresh();
        }
    });
    bar->addAction(u"数据库…"_s, this, &PanelWindow::chooseStore);
}

// Opens the new store before letting go of the old one, so a failure leaves the window as it was.
// True is also returned for a file that does not exist: location_ is then set while review_ and
// model_ stay null, and jobFinished() calls here again once the file has been made.
bool PanelWindow::openStore(const QString& location) {
    // jobFinished() counts and refreshes the window's current store, so that store must not change
    // under a running job.
    if (adding()) {
        notify(u"正在添加文件，请等它结束或取消后再换数据库。"_s);
        return false;
    }
    // A file named from another folder is the same file later, whatever folder the window is in then.
    const QString absolute = Review::absoluteLocation(location);
    // An SQLite file that is not there is named, never made in its place: adding files makes it. A
    // server's database gets the store's tables on first use.
    const bool file = QFileInfo(absolute).isAbsolute();
    Result<std::unique_ptr<Review>> opened =
        Review::open(absolute, file ? Review::Access::Read : Review::Access::Write);
    // A file that exists but cannot be opened is not missing; it ends in the error below.
    const bool missing = !opened && file && !QFileInfo::exists(absolute);
    if (!opened && !missing) {
        notify(toQString(opened.error().message()));
        return false;
    }
    QHeaderView* header = table_->horizontalHeader();
    QSettings settings;
    // Without a model the header has no columns, and saving it would overwrite the widths kept
    // earlier.
    if (model_) {
        settings.setValue(u"window/columns"_s, header->saveState());  // kept for the next store's table
    }
    // From the user down to the used: the table lets go of the model, then the model goes, then
    // the review it was built on. The old model's connections end with it.
    table_->setModel(nullptr);
    model_.reset();
    review_.reset();
    location_ = absolute;
    offline_ = false;
    banner_->hide();
    // The store opened last, by the settings or by --db, is the one opened next time without --db; a
    // server's password is used for this run only and never written down (the driver finds it in
    // PGPASSWORD or ~/.pgpass).
    settings.setValue(u"store"_s, Review::shownLocation(absolute));
    setWindowTitle(u"Qelvane 评审汇总 — %1"_s.arg(Review::shownLocation(absolute)));
    if (missing) {
        banner_->setText(
            u"评审库“%1”不存在。添加文件或文件夹时在这里新建；要打开另一个评审库，请用“数据库…”。"_s.arg(
                Review::shownLocation(absolute)));
        banner_->show();
        // With model_ null these two clear the count and the page left over from the store before.
        updateCount();
        showSelected();
        return true;
    }
    review_ = std::move(opened).value();
    model_ = std::make_unique<ExpertModel>(*review_, reviewRows(absolute));
    connect(model_.get(), &ExpertModel::storeFailed, this, &PanelWindow::storeFailed);
    // The number of rows and the store's totals change at different times, so both signals renew
    // the count.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, &PanelWindow::updateCount);
    connect(model_.get(), &ExpertModel::counted, this, &PanelWindow::updateCount);
    connect(model_.get(), &ExpertModel::detailRead, this, &PanelWindow::detailRead);
    // The selected expert's page may come after the selection.
    connect(model_.get(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                // shownId_ is 0 while the current row has no data. If rows 0 to 99 arrive and row
                // 42 is current, its page is now asked for; later changes to row 42 do not load
                // the page again.
                const int current = table_->currentIndex().row();
                if (current >= first.row() && current <= last.row() && shownId_ == 0) {
                    showSelected();
                }
            });
    table_->setModel(model_.get());
    // Runs after setModel(), because the saved state applies to the model's columns. It fails when
    // nothing usable is saved, as on a first run, and the default widths are used.
    if (!header->restoreState(settings.value(u"window/columns"_s).toByteArray())) {
        for (int column = 0; column < ExpertModel::ColumnCount; ++column) {
            table_->setColumnWidth(column, ExpertModel::defaultWidth(column));
        }
    }
    // The restored state may have moved the sort indicator, so the model is told its column and
    // order before applyFilter() sets the filters.
    model_->setSortKey(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // setModel() gives the table a new selection model, so this connection is made anew for each
    // store.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PanelWindow::showSelected);
    // The filters still set from the store before apply to this one too; the call also fills the
    // count and the page.
    applyFilter();
    return true;
}

void PanelWindow::applyFilter() {
    if (!model_) {
        return;
    }
    const int v = verdict_->currentIndex();
    // Index 0, or -1 for no entry, means any verdict; index 2 becomes the verdict with the value
    // 1.
    const std::optional<Verdict> verdict = v <= 0 ? std::nullopt : std::optional(static_cast<Verdict>(v - 1));
    const std::optional<ReviewStatus> status = parseStatus(status_->currentText());
    const QString province = province_->currentIndex() <= 0 ? QString() : province_->currentText();
    model_->setFilter(search_->text(), verdict, status, province);
    updateCount();
    // Another filter can remove or move the current row, so the page is chosen again.
    showSelected();
}

QString PanelWindow::countText() const {
    return count_->text();
}

// The totals cover the whole store, the last number just the filtered rows: three experts with
// five files and a filter that leaves two rows show 3, 5 and 2. Until the totals are there the
// label says that reading goes on.
void PanelWindow::updateCount() {
    if (!model_) {
        count_->clear();
    } else if (model_->counting() || !model_->storeCounts()) {
        count_->setText(u"正在读取……"_s);
    } else {
        // The table has a row for every file; an expert of several files has several rows.
        const StoreCounts& counts = *model_->storeCounts();
        count_->setText(u"共 %1 位专家、%2 个文件，显示 %3 个文件"_s.arg(counts.experts)
                            .arg(counts.files)
                            .arg(model_->rowCount()));
    }
}

// A row the model has not read yet gives no file, so shownId_ becomes 0 and the dataChanged
// handler in openStore() calls again when the row arrives. Offline, the row's known fields are
// shown without starting a read.
void PanelWindow::showSelected() {
    const QModelIndex current = table_->currentIndex();
    shown_ = model_ && current.isValid() ? model_->fileAt(current.row()) : std::nullopt;
    shownId_ = shown_ ? shown_->id : 0;
    if (shown_ && !offline_) {
        // The faults and the bytes come from the reading thread.
        detail_->showLoading(*shown_);
        model_->readDetail(shown_->id);
    } else {
        detail_->show(shown_, {}, {});
    }
}

void PanelWindow::detailRead(std::int64_t id, const FileDetail& detail) {
    // Results can come after the selection has moved on: with row id 7 chosen and then 9, the
    // result for 7 is dropped because shownId_ is 9.
    if (shown_ && id == shownId_) {
        detail_->show(shown_, detail.faults, detail.bytes);
    }
}

void PanelWindow::activated(const QModelIndex& index) {
    // An editable cell has already opened its editor on this double click, so the file is not
    // opened as well.
    if (index.flags().testFlag(Qt::ItemIsEditable)) {
        return;
    }
    if (const std::optional<FileRow> row = model_->fileAt(index.row())) {
        openForm_(row->path);
    }
}

}  // namespace qelvane::panel
