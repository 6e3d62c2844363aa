// The panel's window, offscreen, over a real SQLite store: filters, sort, edits that reach the store,
// the selected expert's faults and page, opening a file in the form window, progress and cancel.

#include "panel/qt/ExpertDetail.h"
#include "panel/qt/tests/PanelFixture.h"
#include "testing/ModalWindow.h"
#include "testing/Poppler.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QTableView>

#include <algorithm>

namespace qelvane::panel::testing {
namespace {

using namespace Qt::StringLiterals;

// Drives a real panel window over a SQLite store and checks what a user would see, then checks the
// same facts in the store, the settings or the exported files. Each test begins after one finished
// scan of four experts' files and one unreadable file, so the expected counts all derive from 4
// experts and 5 files. Filters, pane contents and scans are answered later through the event loop,
// which is why their results are awaited with EXPECT_SOON, a signal spy or settle() before
// anything that depends on them is read. Calls that return a result, such as the exports, are
// checked directly.
const Expert kZhang{"zhang.si", "张三", 1, "13800000001"};
const Expert kLi{"li.si", "李四", 2, "1380000"};  // the mobile number is too short
// Shares province 1 with 张三, so the province filter has two rows to find, and its number differs
// from 张三's and 赵六's in the last digit alone, which the typed search relies on.
const Expert kWang{"wang.si", "王五", 1, "13800000003"};
const Expert kZhao{"zhao.si", "赵六", 3, "13800000004"};

// Fixture whose window is already filled. Changing the files written here shifts the row counts,
// name lists and page counts expected throughout the tests below.
class PanelWindowTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        for (const Expert& e : {kZhang, kLi, kWang, kZhao}) {
            write(e);
        }
        // Has no form data in it, so it becomes a row with a verdict but no name: it counts as a
        // file and not as an expert, hence 4 experts beside 5 files.
        qelvane::testing::writeFile(folder() / "broken.si", "no data file");
        // Comes after the files are written, so that its single scan finds all five.
        openAndAdd(sqlite());
    }
    // Waits until the table shows `rows` rows after a filter changed.
    void expectRows(int rows) {
        // Waits on the count text, since a filter is applied later than the call that sets it. The
        // totals 4 and 5 are fixed in the text, so this helper fits only tests that add no files.
        EXPECT_SOON_EQ(window_->countText(), u"共 4 位专家、5 个文件，显示 %1 个文件"_s.arg(rows));
        // Is checked without a further wait: once the text has changed, the model must already
        // hold the same number of rows.
        EXPECT_EQ(window_->model()->rowCount(), rows);
    }
};

TEST_F(PanelWindowTest, SearchAndFiltersNarrowTheTableAndTheCountSaysSo) {
    EXPECT_EQ(window_->countText(), u"共 4 位专家、5 个文件，显示 5 个文件"_s);
    // These ten digits begin the numbers of 张三, 王五 and 赵六; 李四's 1380000 is shorter than the search
    // and cannot contain it, which leaves 3 rows.
    QTest::keyClicks(window_->searchBox(), u"1380000000"_s);  // typed, as a person types
    expectRows(3);
    // Appends to the text already typed, giving 13800000003, which is 王五's number alone.
    QTest::keyClick(window_->searchBox(), Qt::Key_3);
    expectRows(1);
    EXPECT_EQ(column(ExpertModel::NameColumn), QStringList{u"王五"_s});
    window_->searchBox()->setText(u"四"_s);
    EXPECT_SOON_EQ(column(ExpertModel::NameColumn), QStringList{u"李四"_s});
    // The search looks at every column: the verdict's text is one.
    window_->searchBox()->setText(u"手机号码"_s);
    EXPECT_SOON_EQ(column(ExpertModel::NameColumn), QStringList{u"李四"_s});
    // Has to be emptied before the verdict filter is tried, because the search and the filters
    // narrow the table together.
    window_->searchBox()->clear();
    expectRows(5);

    window_->verdictFilter()->setCurrentText(u"有问题"_s);
    expectRows(1);
    EXPECT_EQ(column(ExpertModel::VerdictColumn), QStringList{u"手机：手机号码应该为11位。"_s});
    window_->verdictFilter()->setCurrentText(u"无法读取"_s);
    expectRows(1);
    EXPECT_TRUE(column(ExpertModel::VerdictColumn).front().startsWith(u"无法读取："_s));
    // Stays set while the province is chosen next. Passed leaves 张三, 王五 and 赵六, and province 1
    // then drops 赵六, who is in province 3.
    window_->verdictFilter()->setCurrentText(u"通过"_s);
    expectRows(3);

    window_->provinceFilter()->setCurrentText(provinceText(1));
    expectRows(2);
    QStringList names = column(ExpertModel::NameColumn);
    // Sorted here because the test is about which rows are left, not about the order the table
    // gives them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{u"张三"_s, u"王五"_s}));
    // Index 0 is the entry that filters nothing: with both boxes back on it, all 5 rows return.
    window_->provinceFilter()->setCurrentIndex(0);
    window_->verdictFilter()->setCurrentIndex(0);
    expectRows(5);
}

TEST_F(PanelWindowTest, EveryColumnSortsBothWays) {
    QHeaderView* header = window_->table()->horizontalHeader();
    // Moving the header's sort indicator is what makes the table sort, as a click on the header
    // would.
    header->setSortIndicator(ExpertModel::NameColumn, Qt::AscendingOrder);
    QStringList names = column(ExpertModel::NameColumn);
    names.removeAll(QString());  // the unreadable file names nobody
    QStringList sorted = names;
    // QString compares by character code, so the expected order is that of the code points (张, 李,
    // 王, 赵), not that of a Chinese collation.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    // Guards the comparison above, which would also hold for an empty list.
    EXPECT_EQ(names.size(), 4);

    header->setSortIndicator(ExpertModel::ProvinceColumn, Qt::DescendingOrder);
    const QStringList provinces = column(ExpertModel::ProvinceColumn);
    // With std::greater<> equal neighbours still count as sorted, which is needed because 张三 and
    // 王五 have the same province.
    EXPECT_TRUE(std::is_sorted(provinces.begin(), provinces.end(), std::greater<>()));

    header->setSortIndicator(ExpertModel::FileColumn, Qt::DescendingOrder);
    // zhao.si comes before zhang.si in descending order because they first differ at the fourth
    // letter, and o is greater than n. The unreadable file has a file name too, so it stays in
    // this list.
    EXPECT_EQ(column(ExpertModel::FileColumn),
              (QStringList{u"zhao.si"_s, u"zhang.si"_s, u"wang.si"_s, u"li.si"_s, u"broken.si"_s}));
}

TEST_F(PanelWindowTest, StatusAndNoteEditedInTheTableAreInTheStoreAtOnce) {
    QTableView* table = window_->table();
    const int row = rowNamed(u"王五"_s);
    ASSERT_GE(row, 0);
    const QModelIndex status = window_->model()->index(row, ExpertModel::StatusColumn);
    table->setCurrentIndex(status);
    table->edit(status);
    // The editor is a child of the table's viewport and exists only while the cell is being
    // edited, so it is looked up after edit().
    auto* box = table->viewport()->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    box->setCurrentText(u"退回"_s);
    // QComboBox sends activated only when a user picks an entry, not on setCurrentText(), so the
    // test has to send it for the choice to count as made.
    emit box->activated(box->currentIndex());

    const QModelIndex note = window_->model()->index(row, ExpertModel::NoteColumn);
    table->setCurrentIndex(note);
    table->edit(note);
    auto* line = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->insert(u"电话待核实"_s);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_SOON_EQ(note.data().toString(), u"电话待核实"_s);  // the editor commits after the key

    // Read back through a store of its own, as another secretary would see it.
    const std::unique_ptr<Review> other = Review::open(sqlite(), Review::Access::Read).value();
    RowQuery query;
    query.search = u"王五"_s;
    const std::vector<FileRow> rows = other->rows(other->ids(query).value()).value();
    // Must come before front() is used: an assertion stops the test, where an expectation would go
    // on into an empty vector.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().status, ReviewStatus::Returned);
    EXPECT_EQ(rows.front().note, u"电话待核实"_s);
    EXPECT_EQ(status.data().toString(), u"退回"_s);

    // The status filter sees the edit, and a re-scan keeps it.
    addAndWait();
    window_->statusFilter()->setCurrentText(u"退回"_s);
    // The other four files were never given this status, so the filter leaves just the edited one.
    EXPECT_SOON_EQ(window_->model()->rowCount(), 1);
    EXPECT_EQ(column(ExpertModel::NoteColumn), QStringList{u"电话待核实"_s});
}

TEST_F(PanelWindowTest, SelectionShowsTheFaultsAndThePrintedPage) {
    QTableView* table = window_->table();
    table->setCurrentIndex(window_->model()->index(rowNamed(u"李四"_s), ExpertModel::NameColumn));
    // The detail is read after the selection changes, so the text is awaited. The page is then
    // taken with no further wait, which means the pane must have it in place by the time it shows
    // the faults.
    EXPECT_SOON(window_->detail()->faultsText().contains(u"手机号码应该为11位。"_s));
    EXPECT_TRUE(window_->detail()->faultsText().contains(u"手机"_s));
    const QImage page = window_->detail()->page();
    ASSERT_FALSE(page.isNull());
    // An A4 page, with ink on it.
    EXPECT_NEAR(static_cast<double>(page.height()) / page.width(), 297.0 / 210.0, 0.01);
    // Smooth scaling to a single pixel averages the whole page. A blank white page would give 255,
    // so a value under 250 shows that something is printed on it.
    EXPECT_LT(page.convertToFormat(QImage::Format_Grayscale8)
                  .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .pixelColor(0, 0)
                  .lightness(),
              250);

    // Found by its file name, since an unreadable file has no expert's name for rowNamed() to look
    // for.
    table->setCurrentIndex(window_->model()->index(
        static_cast<int>(column(ExpertModel::FileColumn).indexOf(u"broken.si"_s)), 0));
    EXPECT_SOON(window_->detail()->faultsText().contains(u"无法读取"_s));
    EXPECT_TRUE(window_->detail()->page().isNull());
}

TEST_F(PanelWindowTest, DoubleClickOpensTheFileInTheFormWindowButEditsTheReviewColumns) {
    QStringList opened;
    // Replaces the step that would start the form program, so the test records the path instead of
    // launching a process.
    window_->setFormOpener([&](const QString& path) { opened << path; });
    QTableView* table = window_->table();
    const int row = rowNamed(u"张三"_s);
    auto doubleClick = [&](int c) {
        const QRect cell = table->visualRect(window_->model()->index(row, c));
        // QAbstractItemView acts on a double click only if the same cell was pressed before, so a
        // plain click goes first.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    doubleClick(ExpertModel::NameColumn);
    EXPECT_EQ(opened, QStringList{fromPath(folder() / kZhang.file)});
    doubleClick(ExpertModel::NoteColumn);
    // Still 1: a double click on the note opens the editor in the cell and must not open the form
    // as well.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_NE(table->viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(PanelWindowTest, TheTableOfTheSelectionOrOfAllIsWrittenAsTheCommandLineWritesIt) {
    QTableView* table = window_->table();
    // Select without Clear adds to the selection, so the second call keeps the first row and two
    // files are chosen.
    table->selectionModel()->select(window_->model()->index(rowNamed(u"王五"_s), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(window_->model()->index(rowNamed(u"张三"_s), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<FileRow> chosen = window_->selectedFiles();
    ASSERT_EQ(chosen.size(), 2u);
    auto written = [&](const std::vector<FileRow>& rows) {
        const QString path = fromPath(dir_ / "table.csv");
        const Result<> saved = window_->writeTable(path, rows);
        EXPECT_TRUE(saved) << toQString(saved.error().message()).toStdString();
        return QString::fromUtf8(QByteArray::fromStdString(qelvane::testing::readFile(dir_ / "table.csv")));
    };
    // The status heading shows that the review's own columns are exported along with the form's
    // fields.
    const QString selection = written(chosen);
    EXPECT_TRUE(selection.contains(u"审核状态"_s));
    EXPECT_TRUE(selection.contains(u"王五"_s));
    EXPECT_TRUE(selection.contains(u"张三"_s));
    EXPECT_FALSE(selection.contains(u"李四"_s));
    // All: one row per expert; the unreadable file names none.
    const QString all = written({});
    for (const QString& name : {u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s}) {
        EXPECT_EQ(all.count(name), 1) << name.toStdString();
    }
    EXPECT_FALSE(all.contains(u"broken.si"_s));
    // The kind of table follows from the file's ending; an unknown one is refused with a message
    // that names an ending it does take.
    const Result<> refused = window_->writeTable(fromPath(dir_ / "table.txt"), chosen);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(toQString(refused.error().message()).contains(u".xlsx"_s));
    // Neither the table nor the booklet is written over the store, also not through a link.
    const std::string store = qelvane::testing::readFile(dir_ / "panel.sqlite");
    // The links carry endings that the exports accept, so a refusal can only come from where they
    // lead, not from the name.
    std::filesystem::create_symlink(dir_ / "panel.sqlite", dir_ / "store.csv");
    std::filesystem::create_symlink(dir_ / "panel.sqlite", dir_ / "store.pdf");
    const Result<> overStore = window_->writeTable(fromPath(dir_ / "store.csv"), {});
    ASSERT_FALSE(overStore);
    EXPECT_TRUE(toQString(overStore.error().message()).contains(u"评审库本身"_s));
    const Result<> bookletOverStore = window_->writeBookletOf(fromPath(dir_ / "store.pdf"), {});
    ASSERT_FALSE(bookletOverStore);
    EXPECT_TRUE(toQString(bookletOverStore.error().message()).contains(u"评审库本身"_s));
    // Compares the bytes with those read before the attempts, because an export could report an
    // error and still have cut the file short.
    EXPECT_EQ(qelvane::testing::readFile(dir_ / "panel.sqlite"), store);
}

TEST_F(PanelWindowTest, ThePdfOfTheSelectionOrOfAllHoldsTheirPagesOnly) {
    QTableView* table = window_->table();
    auto exportPdf = [&](const std::filesystem::path& pdf) {
        // Has to be arranged before the action is triggered: the dialog is modal and holds
        // trigger() until it is closed, so nothing after that call could answer it.
        qelvane::testing::whenModalShown<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));  // Chinese on any desktop
            qelvane::testing::selectFileAsTyped(dialog, fromPath(pdf));
            QMetaObject::invokeMethod(&dialog, "accept");  // as the button does
        });
        QAction* action = nullptr;
        for (QAction* each : window_->findChildren<QAction*>()) {
            // The action is found by its visible text, including the ellipsis, so a changed label
            // must be changed here too.
            if (each->text() == u"导出 PDF…"_s) {
                action = each;
            }
        }
        // Leaves only this lambda when it fails; the test itself goes on and then fails at the PDF
        // that was not made.
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(std::filesystem::exists(pdf));
    };

    // Two experts selected: the contents page and their pages, in the table's order.
    for (const char* name : {"张三", "王五"}) {
        table->selectionModel()->select(window_->model()->index(rowNamed(QString::fromUtf8(name)), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ASSERT_EQ(window_->filesForOutput().size(), 2u);
    const std::filesystem::path selection = dir_ / "selection.pdf";
    exportPdf(selection);
    // One contents page and one page for each of the two experts.
    EXPECT_EQ(qelvane::testing::pdfPageCount(selection), 3);
    // 张三 was selected first, yet 王五 comes first, as in the table. The numbering starts at 2
    // because the contents page is page 1.
    EXPECT_EQ(qelvane::testing::pdfBookmarks(selection), (QStringList{u"2 王五"_s, u"3 张三"_s}));
    const QString chosen = qelvane::testing::pdfText(selection);
    EXPECT_TRUE(chosen.contains(u"王五"_s) && chosen.contains(u"张三"_s)) << chosen.toStdString();
    EXPECT_FALSE(chosen.contains(u"李四"_s) || chosen.contains(u"赵六"_s));

    // One row is only the current one: the PDF is of every expert that has a page, the one with
    // faults too, the unreadable file not.
    table->selectRow(rowNamed(u"李四"_s));
    // An empty list stands for no particular choice, which the export takes as all experts.
    EXPECT_TRUE(window_->filesForOutput().empty());
    const std::filesystem::path all = dir_ / "all.pdf";
    exportPdf(all);
    // The contents page and four experts, 李四 with the faults included; broken.si adds no page.
    EXPECT_EQ(qelvane::testing::pdfPageCount(all), 5);
    const QString everyone = qelvane::testing::pdfText(all);
    for (const QString& name : {u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s}) {
        EXPECT_EQ(qelvane::testing::pdfBookmarks(all).filter(name).size(), 1) << name.toStdString();
        EXPECT_TRUE(everyone.contains(name)) << name.toStdString();
    }

    // A PDF that cannot be written says why, naming the file.
    const QString unwritable = fromPath(dir_ / "no such folder" / "x.pdf");
    // Fails because the parent folder does not exist, and the export is not expected to create it.
    const Result<> failed = window_->writeBookletOf(unwritable, {});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(toQString(failed.error().message()).contains(u"x.pdf"_s))
        << toQString(failed.error().message()).toStdString();
}

TEST_F(PanelWindowTest, DroppedFilesAndFoldersAreAddedAndOtherDropsRefused) {
    const std::filesystem::path more = dir_ / "more";
    std::filesystem::create_directories(more / "inner");
    qelvane::testing::writeFile(more / "a.si", expertBytes({"a.si", "孙七", 4, "13800000005"}));
    qelvane::testing::writeFile(more / "inner" / "b.si", expertBytes({"b.si", "周八", 5, "13800000006"}));
    const std::filesystem::path single = dir_ / "single.si";
    qelvane::testing::writeFile(single, expertBytes({"single.si", "吴九", 6, "13800000007"}));

    auto drop = [&](const QList<QUrl>& urls) {
        // Lives on the stack because the events only point to it; sendEvent() handles them before
        // the lambda returns.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &enter);
        // Holds for the web address below too: dragging links in is accepted, and the refusal is
        // told by the drop event alone.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &event);
        return event.isAccepted();
    };
    QSignalSpy finished(window_.get(), &PanelWindow::addingFinished);
    ASSERT_TRUE(drop({QUrl::fromLocalFile(fromPath(more)), QUrl::fromLocalFile(fromPath(single))}));
    ASSERT_TRUE(finished.wait(60000));
    // a.si, inner/b.si and single.si: folders are searched with their subfolders, and files and
    // folders can come in one drop.
    EXPECT_EQ(finished.front().at(0).value<ScanSummary>().added, 3);
    settle();
    EXPECT_EQ(window_->countText(), u"共 7 位专家、8 个文件，显示 8 个文件"_s);
    for (const QString& name : {u"孙七"_s, u"周八"_s, u"吴九"_s}) {
        EXPECT_GE(rowNamed(name), 0) << name.toStdString();
    }
    // The file dialogs start in the folder dropped.
    EXPECT_EQ(QSettings().value(u"lastFolder"_s).toString(), fromPath(more));

    EXPECT_FALSE(drop({QUrl(u"https://example.org/x.si"_s)}));
    EXPECT_FALSE(window_->adding());
}

// On a small screen (the offscreen one is 800 × 600) the window, its filters and the count fit.
TEST_F(PanelWindowTest, TheWindowOpensWithinItsScreen) {
    const QRect available = window_->screen()->availableGeometry();
    EXPECT_LE(window_->width(), available.width());
    EXPECT_LE(window_->height(), available.height());
    const QWidget* count = window_->findChild<QWidget*>(u"count"_s);
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisible());
    // mapTo() turns the label's right edge into window coordinates, since its own x() is relative
    // to its parent widget.
    EXPECT_LE(count->mapTo(window_.get(), QPoint(count->width(), 0)).x(), window_->width());
}

TEST_F(PanelWindowTest, TheStoreTheColumnWidthsAndTheLastFolderAreKeptForTheNextTime) {
    window_->table()->setColumnWidth(ExpertModel::NameColumn, 231);
    window_->table()->setColumnWidth(ExpertModel::NoteColumn, 57);
    window_->close();
    // The new window is built before the assignment destroys the old one, so the widths must be in
    // the settings by the time close() returns, not only after the destructor.
    window_ = std::make_unique<PanelWindow>(QSettings().value(u"store"_s).toString());
    EXPECT_EQ(window_->location(), sqlite());
    EXPECT_EQ(window_->table()->columnWidth(ExpertModel::NameColumn), 231);
    EXPECT_EQ(window_->table()->columnWidth(ExpertModel::NoteColumn), 57);
    EXPECT_EQ(QSettings().value(u"lastFolder"_s).toString(), fromPath(folder()));

    // Another store opened takes the widths along and is the next time's store.
    const QString other = fromPath(dir_ / "other.sqlite");
    // Makes the store and lets go of it at once, so that the window can then open an existing
    // file.
    ASSERT_TRUE(Review::open(other, Review::Access::Write).ok());
    window_->table()->setColumnWidth(ExpertModel::NameColumn, 199);
    ASSERT_TRUE(window_->openStore(other));
    EXPECT_EQ(window_->table()->columnWidth(ExpertModel::NameColumn), 199);
    EXPECT_EQ(QSettings().value(u"store"_s).toString(), other);
}

TEST_F(PanelWindowTest, AddingShowsProgressAndCancelKeepsWhatWasWrittenAndMarksNothingVanished) {
    const std::filesystem::path many = dir_ / "many";
    std::filesystem::create_directories(many);
    const std::string bytes = expertBytes(kZhao);
    constexpr int kFiles = 1500;
    for (int i = 0; i < kFiles; ++i) {
        // All files hold the same expert, so the checks below count files rather than experts.
        qelvane::testing::writeFile(many / ("f" + std::to_string(i) + ".si"), bytes);
    }
    QSignalSpy finished(window_.get(), &PanelWindow::addingFinished);
    ASSERT_TRUE(window_->addPaths({fromPath(many)}));
    // Checked before the event loop runs again, so addPaths() itself has to show the bar.
    EXPECT_TRUE(window_->progress()->isVisible());
    EXPECT_FALSE(window_->addPaths({fromPath(many)}));  // one job at a time
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(window_->progress()->isVisible());
    EXPECT_EQ(window_->progress()->maximum(), kFiles);
    EXPECT_EQ(window_->progress()->value(), kFiles);
    // takeFirst() empties the spy, so the next takeFirst() gets the cancelled job's result and not
    // this one.
    EXPECT_EQ(finished.takeFirst().at(0).value<ScanSummary>().added, kFiles);
    settle();
    // 1500 files and the 5 from the fixture, 1505 in all.
    EXPECT_EQ(window_->model()->storeCounts()->files, kFiles + 5);

    // Files go away, and the next scan is cancelled at once: it has not seen the whole folder, so it
    // must not call anything vanished.
    for (int i = 0; i < 10; ++i) {
        std::filesystem::remove(many / ("f" + std::to_string(i) + ".si"));
    }
    ASSERT_TRUE(window_->addPaths({fromPath(many)}));
    window_->cancelAdding();
    ASSERT_TRUE(finished.wait(60000));
    const ScanSummary cancelled = finished.takeFirst().at(0).value<ScanSummary>();
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.vanished, 0);
    settle();
    // Still 1505, although ten of these files are no longer on the disk.
    EXPECT_EQ(window_->model()->storeCounts()->files, kFiles + 5);

    // Done again to the end, the scan marks them.
    addAndWaitFor(many);
    settle();
    // 1505 less 10 is 1495. The scan covered only this folder, so the fixture's five files, which
    // lie elsewhere, are not taken for vanished.
    EXPECT_EQ(window_->model()->storeCounts()->files, kFiles + 5 - 10);
}

}  // namespace
}  // namespace qelvane::panel::testing
