// The window as a keyboard and screen-reader user meets it: the status chosen with the keys, and every
// control named on the accessibility bus.

#include "panel/qt/ExpertDetail.h"
#include "panel/qt/tests/PanelFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include <vector>

namespace qelvane::panel::testing {
namespace {

using namespace Qt::StringLiterals;

// The mobile numbers have eleven digits and seven, so the first file passes the check and the
// second fails it. The key test edits only 张三; 李四 makes a second row to which a stray arrow key
// could move.
const Expert kZhang{"zhang.si", "张三", 1, "13800000001"};
const Expert kLi{"li.si", "李四", 2, "1380000"};

class PanelKeyboardTest : public PanelFixture {
  protected:
    void SetUp() override {
        // The base creates the folder first, and both files must be in it before openAndAdd() adds
        // that folder to the window.
        PanelFixture::SetUp();
        write(kZhang);
        write(kLi);
        openAndAdd(sqlite());
        EXPECT_SOON_EQ(window_->model()->rowCount(), 2);
    }
    // The status as another secretary reads it from the store.
    ReviewStatus storedStatus(const QString& name) const {
        // Opens the store a second time, so the answer comes from what was written and not from
        // the window's model.
        const std::unique_ptr<Review> other = Review::open(sqlite(), Review::Access::Read).value();
        RowQuery query;
        query.search = name;
        const std::vector<FileRow> rows = other->rows(other->ids(query).value()).value();
        EXPECT_EQ(rows.size(), 1U);
        // EXPECT_EQ does not end the function, so an empty result must be kept from front(); the
        // test has already failed by then.
        return rows.empty() ? ReviewStatus::Pending : rows.front().status;
    }
};

struct KeyCase {
    const char* name;
    std::vector<Qt::Key> keys;  // after F2 has opened the editor on 待审; the last one ends the edit
    ReviewStatus stored;
};

TEST_F(PanelKeyboardTest, TheStatusIsChosenWithTheKeysAndConfirmedWithEnter) {
    // The drop-down lists Pending, Approved, Returned, so two steps down from Pending show
    // Returned. In the last case the third Down stays on Returned and the third Up stays on
    // Pending, as the box does not wrap round.
    const std::vector<KeyCase> cases = {
        {"two steps down, Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, ReviewStatus::Returned},
        {"one step down, Enter", {Qt::Key_Down, Qt::Key_Enter}, ReviewStatus::Approved},
        {"down and back up, Enter",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
         ReviewStatus::Approved},
        {"a step, then Escape", {Qt::Key_Down, Qt::Key_Escape}, ReviewStatus::Pending},
        {"Enter at once", {Qt::Key_Return}, ReviewStatus::Pending},
        {"past the last and back to the first",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return},
         ReviewStatus::Pending},
    };
    QTableView* table = window_->table();
    window_->activateWindow();
    table->setFocus();
    const int row = rowNamed(u"张三"_s);
    ASSERT_GE(row, 0);
    const QModelIndex status = window_->model()->index(row, ExpertModel::StatusColumn);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one stored row, so each begins by putting it back to Pending.
        ASSERT_TRUE(window_->model()->setData(status, statusText(ReviewStatus::Pending), Qt::EditRole));
        const ReviewStatus before = storedStatus(u"张三"_s);
        table->setCurrentIndex(status);
        QTest::keyClick(table, Qt::Key_F2);
        // An open cell editor is a child of the table's viewport.
        auto* box = table->viewport()->findChild<QComboBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->accessibleName(), u"审核状态"_s);
        // Sends all keys but the last; with a single key, 0 + 1 < 1 is false and nothing is sent
        // here.
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) {
            QTest::keyClick(box, c.keys[i]);
            // Moving through the choices writes nothing and leaves the editor open on its row.
            EXPECT_EQ(table->viewport()->findChild<QComboBox*>(), box);
            EXPECT_EQ(table->currentIndex().row(), row);
            EXPECT_EQ(storedStatus(u"张三"_s), before);
        }
        QTest::keyClick(box, c.keys.back());
        // The view hides a closed editor and deletes it later from the event loop, so either state
        // counts as closed.
        EXPECT_SOON(table->viewport()->findChild<QComboBox*>() == nullptr ||
                    !table->viewport()->findChild<QComboBox*>()->isVisible());
        EXPECT_EQ(storedStatus(u"张三"_s), c.stored);
        // The model must show the same status as the store, whether the edit was confirmed or
        // abandoned.
        EXPECT_EQ(status.data().toString(), statusText(c.stored));
        EXPECT_EQ(table->currentIndex().row(), row);
    }
}

QString accessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // Without an interface the name is empty, which fails the caller's comparison instead of
    // dereferencing null.
    return face ? face->text(QAccessible::Name) : QString();
}

TEST_F(PanelKeyboardTest, EveryControlHasANameOnTheAccessibilityBus) {
    auto* clear = window_->searchBox()->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr);
    auto* faults = window_->detail()->findChild<QWidget*>(u"faults"_s);
    auto* page = window_->detail()->findChild<QWidget*>(u"page"_s);
    ASSERT_NE(faults, nullptr);
    ASSERT_NE(page, nullptr);
    const std::vector<std::pair<QObject*, QString>> named = {
        {window_->searchBox(), u"搜索"_s}, {clear, u"清除搜索"_s}, {window_->table(), u"专家表"_s},
        {faults, u"检查结果"_s},           {page, u"打印页面"_s},
    };
    for (const auto& [object, name] : named) {
        SCOPED_TRACE(object->metaObject()->className());
        EXPECT_EQ(accessibleName(object), name);
    }
    // A drop-down's name on the bus is its value; what it is comes from its label.
    const std::vector<std::pair<QComboBox*, QString>> filters = {{window_->verdictFilter(), u"检查结论"_s},
                                                                 {window_->statusFilter(), u"审核状态"_s},
                                                                 {window_->provinceFilter(), u"省份"_s}};
    for (const auto& [box, label] : filters) {
        SCOPED_TRACE(label.toStdString());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(face, nullptr);
        const auto labels = face->relations(QAccessible::Label);
        // Exactly one label is required, which also guards front() below.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->text(QAccessible::Name), label);
        EXPECT_FALSE(box->accessibleName().isEmpty());
    }
    // The editors in the cells, as they are opened.
    QTableView* table = window_->table();
    const std::vector<std::pair<int, QString>> editors = {{ExpertModel::StatusColumn, u"审核状态"_s},
                                                          {ExpertModel::NoteColumn, u"备注"_s}};
    for (const auto& [column, name] : editors) {
        const QModelIndex cell = window_->model()->index(0, column);
        table->setCurrentIndex(cell);
        table->edit(cell);
        // The opened editor takes the focus, so both kinds are found here without naming their
        // class. If the table kept the focus, its own name would fail the comparison.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->accessibleName(), name);
        // Escape closes the editor, so the next cell starts with none open.
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}

}  // namespace
}  // namespace qelvane::panel::testing
