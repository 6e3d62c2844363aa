// The window's table model on its reading thread: checked by Qt's model tester, over a row source that
// answers slowly, and over a real store; the store's path, the counts and the newest file of an expert.

#include "form/Catalogue.h"
#include "panel/Fields.h"
#include "panel/qt/ExpertDetail.h"
#include "panel/qt/tests/PanelFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace qelvane::panel::testing {
namespace {

using namespace Qt::StringLiterals;

// Rows made up on the spot, each named after the query's search and its place, after a delay: a server
// far away or busy.
struct SlowRows : RowSource {
    SlowRows(int rows, std::shared_ptr<std::atomic<int>> delayMs)
        : rows_(rows), delayMs_(std::move(delayMs)) {}

    void wait() const { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_->load())); }
    Result<int> count(const RowQuery&) override {
        wait();
        return rows_;
    }
    Result<StoreCounts> counts() override { return StoreCounts{rows_ / 2, rows_}; }
    Result<std::vector<FileRow>> page(const RowQuery& query, int offset, int limit) override {
        wait();
        std::vector<FileRow> rows;
        for (int i = offset; i < std::min(rows_, offset + limit); ++i) {
            FileRow row;
            row.id = i + 1;
            row.path = u"/收到的文件/%1.si"_s.arg(i);
            row.verdict = Verdict::Passed;
            row.values = QStringList(static_cast<qsizetype>(storedFields().size()));
            row.values[storedPosition(idx::edit1)] = query.search + QString::number(i);
            rows.push_back(std::move(row));
        }
        return rows;
    }
    Result<FileDetail> detail(std::int64_t id) override {
        wait();
        return FileDetail{{StoredFault{u"edit1"_s, u"姓名"_s, u"第 %1 个文件的问题"_s.arg(id)}},
                          QByteArray()};
    }

    int rows_;
    std::shared_ptr<std::atomic<int>> delayMs_;
};

class SlowModelTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        // The review's own columns are written through a store; the rows come from the slow source.
        review_ = Review::open(sqlite(), Review::Access::Write).value();
        model_ =
            std::make_unique<ExpertModel>(*review_, [delay = delay_]() -> Result<std::unique_ptr<RowSource>> {
                return std::unique_ptr<RowSource>(std::make_unique<SlowRows>(1000, delay));
            });
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        tester_.reset();
        model_.reset();
        PanelFixture::TearDown();
    }
    QString name(int row) const { return model_->index(row, ExpertModel::NameColumn).data().toString(); }

    std::shared_ptr<std::atomic<int>> delay_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<Review> review_;
    std::unique_ptr<ExpertModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(SlowModelTest, ASlowSourceNeverHoldsTheWindowUp) {
    *delay_ = 800;
    // The event loop goes on while the count and the pages are read: a timer's ticks come in time.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    tick.start(5);

    QElapsedTimer call;
    call.start();
    model_->refresh();
    EXPECT_LT(call.elapsed(), 400);
    EXPECT_TRUE(model_->counting());
    EXPECT_EQ(model_->rowCount(), 0);
    QSignalSpy counted(model_.get(), &ExpertModel::counted);
    ASSERT_TRUE(counted.wait(10000));
    EXPECT_EQ(model_->rowCount(), 1000);
    EXPECT_EQ(model_->storeCounts()->files, 1000);

    // A row whose page is on its way says so at once.
    call.restart();
    const QModelIndex row = model_->index(500, 0);
    EXPECT_EQ(row.data().toString(), u"正在读取……"_s);
    EXPECT_EQ(model_->index(500, ExpertModel::NameColumn).data().toString(), u"…"_s);
    EXPECT_LT(call.elapsed(), 400);
    QSignalSpy arrived(model_.get(), &QAbstractItemModel::dataChanged);
    EXPECT_SOON_EQ(name(500), u"500"_s);
    EXPECT_EQ(row.data().toString(), u"通过"_s);
    // So do a file's faults, for the pane beside the table.
    QSignalSpy detail(model_.get(), &ExpertModel::detailRead);
    call.restart();
    model_->readDetail(7);
    EXPECT_LT(call.elapsed(), 400);
    ASSERT_TRUE(detail.wait(10000));
    EXPECT_EQ(detail.front().at(0).value<std::int64_t>(), 7);
    EXPECT_EQ(detail.front().at(1).value<FileDetail>().faults.front().message, u"第 7 个文件的问题"_s);
    tick.stop();
    EXPECT_LT(longestGap, 400) << "the window stood still for " << longestGap << " ms";
}

TEST_F(SlowModelTest, AnAnswerToAnOlderQueryIsNotShown) {
    model_->setFilter(u"甲"_s, std::nullopt, std::nullopt, QString());
    QSignalSpy counted(model_.get(), &ExpertModel::counted);
    ASSERT_TRUE(counted.wait(10000));
    *delay_ = 500;
    (void)name(300);  // asks for the page of the first query, which is then read slowly
    QTest::qWait(100);
    model_->setFilter(u"乙"_s, std::nullopt, std::nullopt, QString());
    ASSERT_TRUE(counted.wait(10000));
    *delay_ = 0;
    EXPECT_SOON_EQ(name(300), u"乙300"_s);
    QTest::qWait(800);  // the old answer has come by now, and was dropped
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QString shown = name(row);
        EXPECT_FALSE(shown.startsWith(u"甲"_s)) << row;
    }
}

TEST_F(SlowModelTest, ScrollingThroughEveryRowOnlyAsksForWhatIsSeen) {
    // The model tester checks every answer while a view reads all the rows, far apart and back.
    model_->refresh();
    QSignalSpy counted(model_.get(), &ExpertModel::counted);
    ASSERT_TRUE(counted.wait(10000));
    for (int row : {0, 999, 63, 64, 640, 999, 0}) {
        EXPECT_SOON_EQ(name(row), QString::number(row));
    }
    model_->sort(ExpertModel::NameColumn, Qt::DescendingOrder);
    ASSERT_TRUE(counted.wait(10000));
    EXPECT_SOON_EQ(name(10), u"10"_s);
}

TEST_F(SlowModelTest, PagesGivenUpWhileScrollingFastAreReadWhenSeenAgain) {
    // More pages asked for at once than the reading thread keeps waiting: the oldest are given up.
    ExpertModel model(*review_, [delay = delay_]() -> Result<std::unique_ptr<RowSource>> {
        return std::unique_ptr<RowSource>(std::make_unique<SlowRows>(8000, delay));
    });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.refresh();
    QSignalSpy counted(&model, &ExpertModel::counted);
    ASSERT_TRUE(counted.wait(10000));
    *delay_ = 20;
    const auto nameOf = [&](int row) { return model.index(row, ExpertModel::NameColumn).data().toString(); };
    for (int row = 0; row < model.rowCount(); row += 3 * ExpertModel::kPageSize) {
        (void)nameOf(row);
    }
    *delay_ = 0;
    // Nothing stays loading: each row seen again is read.
    for (int row = 0; row < model.rowCount(); row += 3 * ExpertModel::kPageSize) {
        EXPECT_SOON_EQ(nameOf(row), QString::number(row));
    }
}

using PanelModelTest = PanelFixture;

TEST_F(PanelModelTest, TheModelOverARealStorePassesQtsModelTester) {
    for (const Expert& e :
         {Expert{"zhang.si", "张三", 1, "13800000001"}, Expert{"li.si", "李四", 2, "1380000"},
          Expert{"wang.si", "王五", 1, "13800000003"}}) {
        write(e);
    }
    openAndAdd(sqlite());
    QAbstractItemModelTester tester(window_->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    window_->searchBox()->setText(u"王"_s);
    EXPECT_SOON_EQ(column(ExpertModel::NameColumn), QStringList{u"王五"_s});
    window_->searchBox()->clear();
    EXPECT_SOON_EQ(window_->model()->rowCount(), 3);
    window_->table()->sortByColumn(ExpertModel::NameColumn, Qt::DescendingOrder);
    settle();
    write({"zhao.si", "赵六", 3, "13800000004"});
    addAndWait();
    EXPECT_EQ(window_->model()->rowCount(), 4);
    EXPECT_EQ(window_->countText(), u"共 4 位专家、4 个文件，显示 4 个文件"_s);
}

// The store named as the window was started: the same file from any folder, and a store that is not
// there is named, never made empty in its place.
TEST_F(PanelModelTest, TheStoreIsTheSameFileFromAnyFolderAndAMissingOneIsNotMade) {
    write({"zhang.si", "张三", 1, "13800000001"});
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "b");
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(fromPath(dir_ / "a")));
    openAndAdd(u"panel.sqlite"_s);
    const QString absolute = fromPath(dir_ / "a" / "panel.sqlite");
    EXPECT_EQ(window_->location(), absolute);
    EXPECT_EQ(QSettings().value(u"store"_s).toString(), absolute);

    // Started again elsewhere with the settings' store: the same rows.
    ASSERT_TRUE(QDir::setCurrent(fromPath(dir_ / "b")));
    window_ = std::make_unique<PanelWindow>(QSettings().value(u"store"_s).toString());
    settle();
    EXPECT_EQ(window_->model()->rowCount(), 1);

    // Named relative to a folder that has no store: the window says which file it looked for.
    window_ = std::make_unique<PanelWindow>(u"panel.sqlite"_s);
    const QString missing = fromPath(dir_ / "b" / "panel.sqlite");
    EXPECT_EQ(window_->location(), missing);
    EXPECT_EQ(window_->model(), nullptr);
    auto* banner = window_->findChild<QLabel*>(u"offlineBanner"_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_TRUE(banner->text().contains(missing) && banner->text().contains(u"不存在"_s))
        << banner->text().toStdString();
    QTest::qWait(200);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b" / "panel.sqlite"));
    // Adding files makes it, there.
    addAndWait();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "b" / "panel.sqlite"));
    EXPECT_EQ(window_->model()->rowCount(), 1);
    EXPECT_TRUE(banner->isHidden());
    ASSERT_TRUE(QDir::setCurrent(started));
}

TEST_F(PanelModelTest, ExpertsAndFilesAreCountedApartAndTheNewestFileIsMarked) {
    const Expert zhang{"zhang.si", "张三", 1, "13800000001"};
    write(zhang);
    write({"li.si", "李四", 2, "13800000002"});
    // The same expert sent again, later.
    qelvane::testing::writeFile(folder() / "zhang-2.si", expertBytes(zhang));
    const auto older = std::filesystem::last_write_time(folder() / "zhang-2.si") - std::chrono::hours(24);
    std::filesystem::last_write_time(folder() / "zhang.si", older);
    qelvane::testing::writeFile(folder() / "broken.si", "no data file");
    openAndAdd(sqlite());
    EXPECT_EQ(window_->countText(), u"共 2 位专家、4 个文件，显示 4 个文件"_s);

    const QStringList files = column(ExpertModel::FileColumn);
    const QStringList versions = column(ExpertModel::VersionColumn);
    const auto versionOf = [&](const QString& file) { return versions.at(files.indexOf(file)); };
    EXPECT_EQ(versionOf(u"zhang-2.si"_s), u"最新（共 2 个）"_s);
    EXPECT_EQ(versionOf(u"zhang.si"_s), u"较旧（共 2 个）"_s);
    EXPECT_EQ(versionOf(u"li.si"_s), u"唯一"_s);
    const QModelIndex old = window_->model()->index(static_cast<int>(files.indexOf(u"zhang.si"_s)), 0);
    EXPECT_TRUE(old.data(Qt::ForegroundRole).isValid());  // the older file is greyed
    EXPECT_FALSE(window_->model()
                     ->index(static_cast<int>(files.indexOf(u"li.si"_s)), 0)
                     .data(Qt::ForegroundRole)
                     .isValid());

    // The pane says it too.
    window_->table()->setCurrentIndex(old);
    EXPECT_SOON(window_->detail()->faultsText().contains(u"这是较旧的一个"_s));
    window_->table()->setCurrentIndex(
        window_->model()->index(static_cast<int>(files.indexOf(u"zhang-2.si"_s)), 0));
    EXPECT_SOON(window_->detail()->faultsText().contains(u"这是最新的一个"_s));
}

TEST_F(PanelModelTest, ADoubleClickWithoutTheFormProgramSaysSo) {
    write({"zhang.si", "张三", 1, "13800000001"});
    openAndAdd(sqlite());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", fromPath(dir_.path()).toUtf8());  // nowhere that holds qelvane
    QTableView* table = window_->table();
    const QRect cell = table->visualRect(window_->model()->index(0, ExpertModel::NameColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    qputenv("PATH", path);
    QMessageBox* box = nullptr;
    ASSERT_SOON((box = window_->findChild<QMessageBox*>()) != nullptr);
    EXPECT_TRUE(box->text().contains(u"找不到程序 qelvane"_s)) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(u"请安装软件包 qelvane"_s));
    box->close();
}

}  // namespace
}  // namespace qelvane::panel::testing
