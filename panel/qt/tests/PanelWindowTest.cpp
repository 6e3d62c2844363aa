// The panel's window, offscreen, over a real SQLite store: filters, sort, edits that reach the store,
// the selected expert's faults and page, opening a file in the form window, progress and cancel.

#include "panel/qt/ExpertDetail.h"
#include "panel/qt/tests/PanelFixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>

#include <algorithm>

namespace qelvane::panel::testing {
namespace {

using namespace Qt::StringLiterals;

const Expert kZhang{"zhang.si", "张三", 1, "13800000001"};
const Expert kLi{"li.si", "李四", 2, "1380000"};  // the mobile number is too short
const Expert kWang{"wang.si", "王五", 1, "13800000003"};
const Expert kZhao{"zhao.si", "赵六", 3, "13800000004"};

class PanelWindowTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        for (const Expert& e : {kZhang, kLi, kWang, kZhao}) {
            write(e);
        }
        qelvane::testing::writeFile(folder() / "broken.si", "no data file");
        openAndAdd(sqlite());
    }
    // Waits until the table shows `rows` rows after a filter changed.
    void expectRows(int rows) {
        QTRY_COMPARE(window_->model()->rowCount(), rows);
        EXPECT_EQ(window_->countText(), u"共 5 人，显示 %1 人"_s.arg(rows));
    }
};

TEST_F(PanelWindowTest, SearchAndFiltersNarrowTheTableAndTheCountSaysSo) {
    EXPECT_EQ(window_->countText(), u"共 5 人，显示 5 人"_s);
    QTest::keyClicks(window_->searchBox(), u"1380000000"_s);  // typed, as a person types
    expectRows(3);
    QTest::keyClick(window_->searchBox(), Qt::Key_3);
    expectRows(1);
    EXPECT_EQ(column(ExpertModel::NameColumn), QStringList{u"王五"_s});
    window_->searchBox()->setText(u"四"_s);
    QTRY_COMPARE(column(ExpertModel::NameColumn), QStringList{u"李四"_s});
    // The search looks at every column: the verdict's text is one.
    window_->searchBox()->setText(u"手机号码"_s);
    QTRY_COMPARE(column(ExpertModel::NameColumn), QStringList{u"李四"_s});
    window_->searchBox()->clear();
    expectRows(5);

    window_->verdictFilter()->setCurrentText(u"有问题"_s);
    expectRows(1);
    EXPECT_EQ(column(ExpertModel::VerdictColumn), QStringList{u"手机号码应该为11位。"_s});
    window_->verdictFilter()->setCurrentText(u"无法读取"_s);
    expectRows(1);
    EXPECT_TRUE(column(ExpertModel::VerdictColumn).front().startsWith(u"无法读取："_s));
    window_->verdictFilter()->setCurrentText(u"通过"_s);
    expectRows(3);

    window_->provinceFilter()->setCurrentText(provinceText(1));
    expectRows(2);
    QStringList names = column(ExpertModel::NameColumn);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{u"张三"_s, u"王五"_s}));
    window_->provinceFilter()->setCurrentIndex(0);
    window_->verdictFilter()->setCurrentIndex(0);
    expectRows(5);
}

TEST_F(PanelWindowTest, EveryColumnSortsBothWays) {
    QHeaderView* header = window_->table()->horizontalHeader();
    header->setSortIndicator(ExpertModel::NameColumn, Qt::AscendingOrder);
    QStringList names = column(ExpertModel::NameColumn);
    names.removeAll(QString());  // the unreadable file names nobody
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(names.size(), 4);

    header->setSortIndicator(ExpertModel::ProvinceColumn, Qt::DescendingOrder);
    const QStringList provinces = column(ExpertModel::ProvinceColumn);
    EXPECT_TRUE(std::is_sorted(provinces.begin(), provinces.end(), std::greater<>()));

    header->setSortIndicator(ExpertModel::FileColumn, Qt::DescendingOrder);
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
    auto* box = table->viewport()->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    box->setCurrentText(u"退回"_s);
    emit box->activated(box->currentIndex());

    const QModelIndex note = window_->model()->index(row, ExpertModel::NoteColumn);
    table->setCurrentIndex(note);
    table->edit(note);
    auto* line = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->insert(u"电话待核实"_s);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_COMPARE(note.data().toString(), u"电话待核实"_s);  // the editor commits after the key

    // Read back through a store of its own, as another secretary would see it.
    std::unique_ptr<Store> other = Store::open(sqlite());
    RowQuery query;
    query.search = u"王五"_s;
    const std::vector<FileRow> rows = other->rows(query);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().status, ReviewStatus::Returned);
    EXPECT_EQ(rows.front().note, u"电话待核实"_s);
    EXPECT_EQ(status.data().toString(), u"退回"_s);

    // The status filter sees the edit, and a re-scan keeps it.
    addAndWait();
    window_->statusFilter()->setCurrentText(u"退回"_s);
    QTRY_COMPARE(window_->model()->rowCount(), 1);
    EXPECT_EQ(column(ExpertModel::NoteColumn), QStringList{u"电话待核实"_s});
}

TEST_F(PanelWindowTest, SelectionShowsTheFaultsAndThePrintedPage) {
    QTableView* table = window_->table();
    table->setCurrentIndex(window_->model()->index(rowNamed(u"李四"_s), ExpertModel::NameColumn));
    EXPECT_TRUE(window_->detail()->faultsText().contains(u"手机号码应该为11位。"_s));
    EXPECT_TRUE(window_->detail()->faultsText().contains(u"手机"_s));
    const QImage page = window_->detail()->page();
    ASSERT_FALSE(page.isNull());
    // An A4 page, with ink on it.
    EXPECT_NEAR(static_cast<double>(page.height()) / page.width(), 297.0 / 210.0, 0.01);
    EXPECT_LT(page.convertToFormat(QImage::Format_Grayscale8)
                  .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .pixelColor(0, 0)
                  .lightness(),
              250);

    table->setCurrentIndex(window_->model()->index(
        static_cast<int>(column(ExpertModel::FileColumn).indexOf(u"broken.si"_s)), 0));
    EXPECT_TRUE(window_->detail()->faultsText().contains(u"无法读取"_s));
    EXPECT_TRUE(window_->detail()->page().isNull());
}

TEST_F(PanelWindowTest, DoubleClickOpensTheFileInTheFormWindowButEditsTheReviewColumns) {
    QStringList opened;
    window_->setFormOpener([&](const QString& path) { opened << path; });
    QTableView* table = window_->table();
    const int row = rowNamed(u"张三"_s);
    auto doubleClick = [&](int c) {
        const QRect cell = table->visualRect(window_->model()->index(row, c));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    doubleClick(ExpertModel::NameColumn);
    EXPECT_EQ(opened, QStringList{fromPath(folder() / kZhang.file)});
    doubleClick(ExpertModel::NoteColumn);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_NE(table->viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(PanelWindowTest, TheTableOfTheSelectionOrOfAllIsWrittenAsTheCommandLineWritesIt) {
    QTableView* table = window_->table();
    table->selectionModel()->select(window_->model()->index(rowNamed(u"王五"_s), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(window_->model()->index(rowNamed(u"张三"_s), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<FileRow> chosen = window_->selectedFiles();
    ASSERT_EQ(chosen.size(), 2u);
    auto written = [&](const std::vector<FileRow>& rows) {
        const QString path = fromPath(dir_ / "table.csv");
        EXPECT_EQ(window_->writeTable(path, rows), QString());
        return QString::fromUtf8(QByteArray::fromStdString(qelvane::testing::readFile(dir_ / "table.csv")));
    };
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
    EXPECT_FALSE(window_->writeTable(fromPath(dir_ / "table.txt"), chosen).isEmpty());
}

TEST_F(PanelWindowTest, AddingShowsProgressAndCancelKeepsWhatWasWrittenAndMarksNothingVanished) {
    const std::filesystem::path many = dir_ / "many";
    std::filesystem::create_directories(many);
    const std::string bytes = expertBytes(kZhao);
    constexpr int kFiles = 1500;
    for (int i = 0; i < kFiles; ++i) {
        qelvane::testing::writeFile(many / ("f" + std::to_string(i) + ".si"), bytes);
    }
    QSignalSpy finished(window_.get(), &PanelWindow::addingFinished);
    ASSERT_TRUE(window_->addPaths({fromPath(many)}));
    EXPECT_TRUE(window_->progress()->isVisible());
    EXPECT_FALSE(window_->addPaths({fromPath(many)}));  // one job at a time
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(window_->progress()->isVisible());
    EXPECT_EQ(window_->progress()->maximum(), kFiles);
    EXPECT_EQ(window_->progress()->value(), kFiles);
    EXPECT_EQ(finished.takeFirst().at(0).value<ScanSummary>().added, kFiles);
    EXPECT_EQ(window_->model()->totalCount(), kFiles + 5);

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
    EXPECT_EQ(window_->model()->totalCount(), kFiles + 5);

    // Done again to the end, the scan marks them.
    addAndWaitFor(many);
    EXPECT_EQ(window_->model()->totalCount(), kFiles + 5 - 10);
}

}  // namespace
}  // namespace qelvane::panel::testing
