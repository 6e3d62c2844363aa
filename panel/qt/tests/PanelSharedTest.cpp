// The window over a store shared on the test run's PostgreSQL server: a lost connection is told in the
// window, which goes on read-only with what it has read and takes up the store again once it is back.

#include "panel/qt/tests/PanelFixture.h"
#include "testing/PgTestDatabase.h"

#include <QLabel>
#include <QLineEdit>

namespace qelvane::panel::testing {
namespace {

using namespace Qt::StringLiterals;

using PanelSharedTest = PanelFixture;

TEST_F(PanelSharedTest, ALostServerMakesTheWindowReadOnlyUntilItIsBack) {
    qelvane::testing::PgTestDatabase database;
    write({"zhang.si", "张三", 1, "13800000001"});
    write({"li.si", "李四", 2, "13800000002"});
    PanelWindow& window = openAndAdd(database.url());
    ExpertModel& model = *window.model();
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex note = model.index(0, ExpertModel::NoteColumn);
    const QString name = model.index(0, ExpertModel::NameColumn).data().toString();

    database.cutConnections(true);
    EXPECT_FALSE(model.setData(note, u"断线时写的备注"_s, Qt::EditRole));
    EXPECT_SOON(window.offline());
    auto* banner = window.findChild<QLabel*>(u"offlineBanner"_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().contains(u"连接已断开"_s));
    // What was read is still shown; nothing can be changed or added.
    EXPECT_EQ(model.index(0, ExpertModel::NameColumn).data().toString(), name);
    EXPECT_FALSE(note.flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(note, u"断线时写的备注"_s, Qt::EditRole));
    EXPECT_FALSE(window.addPaths({fromPath(folder())}));
    // Read again, or filtered, the table keeps what it shows.
    model.refresh();
    window.searchBox()->setText(u"张"_s);
    QTest::qWait(300);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, ExpertModel::NameColumn).data().toString(), name);
    window.searchBox()->clear();

    database.cutConnections(false);
    EXPECT_SOON(!window.offline());
    EXPECT_FALSE(banner->isVisible());
    settle();
    const QModelIndex again = model.index(0, ExpertModel::NoteColumn);
    ASSERT_TRUE(again.flags().testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.setData(again, u"恢复后写的备注"_s, Qt::EditRole));
    const std::unique_ptr<Review> other = Review::open(database.url(), Review::Access::Read).value();
    const std::vector<FileRow> rows = other->rows(other->ids({}).value()).value();
    QStringList notes;
    for (const FileRow& row : rows) {
        notes << row.note;
    }
    EXPECT_TRUE(notes.contains(u"恢复后写的备注"_s));
    EXPECT_FALSE(notes.contains(u"断线时写的备注"_s));
}

// A password given with the address opens the store but is not kept in the settings for the next time.
TEST_F(PanelSharedTest, TheServersPasswordIsNotKeptInTheSettings) {
    qelvane::testing::PgTestDatabase database;
    QUrl withPassword(database.url());
    withPassword.setPassword(u"geheim-7"_s);
    window_ = std::make_unique<PanelWindow>(withPassword.toString());
    ASSERT_TRUE(window_->model() != nullptr);
    const QString kept = QSettings().value(u"store"_s).toString();
    EXPECT_EQ(kept, database.url());
    EXPECT_FALSE(kept.contains(u"geheim"_s));
    EXPECT_FALSE(window_->windowTitle().contains(u"geheim"_s));
}

TEST_F(PanelSharedTest, AddingWhileTheServerIsGoneFailsAndTheWindowGoesReadOnly) {
    qelvane::testing::PgTestDatabase database;
    write({"zhang.si", "张三", 1, "13800000001"});
    PanelWindow& window = openAndAdd(database.url());
    write({"li.si", "李四", 2, "13800000002"});

    database.cutConnections(true);
    QSignalSpy finished(&window, &PanelWindow::addingFinished);
    ASSERT_TRUE(window.addPaths({fromPath(folder())}));  // the window has not noticed yet
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(finished.front().at(1).toString().isEmpty());
    EXPECT_TRUE(window.offline());
    EXPECT_EQ(window.model()->rowCount(), 1);

    database.cutConnections(false);
    EXPECT_SOON(!window.offline());
    addAndWait();
    EXPECT_EQ(window.countText(), u"共 2 位专家、2 个文件，显示 2 个文件"_s);
}

}  // namespace
}  // namespace qelvane::panel::testing
