/*
 * Drives the real window and its form model against each other to check the binding between them.
 * Calls on `form` must show in the widgets at once, and simulated keys, clicks and focus changes
 * on the widgets must arrive in `form`. Other tests pin down what must not happen: values set by
 * the program run no handler meant for the person's edits, and the memo counter moves only on a
 * counted release. The rest cover the locked and unlocked modes and the Tab order that follows
 * from them. Model texts are built with `gbk` and break lines with CR LF, while widget texts are
 * compared as `QString` with a bare line feed.
 */
#include "app/tests/WindowFixture.h"
#include "testing/ModalWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <string>

using namespace Qt::StringLiterals;

namespace qelvane::testing {
namespace {

using BindingTest = WindowTest;

QColor rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

// Each widget is read straight after the model call with no event processing between, so a binding
// that deferred its updates to the event loop would fail here.
TEST_F(BindingTest, ModelChangesShowAtOnce) {
    auto* edit = control<QLineEdit>(idx::edit1);
    form.setText(idx::edit1, gbk("张三"));
    EXPECT_EQ(edit->text(), qs("张三"));

    form.setColour(idx::edit1, colour::warningYellow);
    EXPECT_EQ(edit->palette().color(QPalette::Base), rgb(255, 255, 0));
    form.setColour(idx::edit1, colour::errorPink);
    EXPECT_EQ(edit->palette().color(QPalette::Base), rgb(255, 182, 193));
    // The system colour has no fixed RGB value, so the expected one is taken from the application
    // palette.
    form.setColour(idx::edit1, colour::systemWindow);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

    auto* combo = control<QComboBox>(idx::comboBox3);
    form.setItemIndex(idx::comboBox3, 2);
    EXPECT_EQ(combo->currentText(), qs("群众"));
    // Empty text matches no choice, so the combo box must drop its selection (-1) rather than keep
    // showing item 2.
    form.setText(idx::comboBox3, Text());
    EXPECT_EQ(combo->currentIndex(), -1);

    form.setEnabled(idx::edit4, false);
    EXPECT_FALSE(control(idx::edit4)->isEnabled());
    form.setVisible(idx::CheckListBox1, true);
    EXPECT_TRUE(control(idx::CheckListBox1)->isVisible());
    form.setChecked(idx::CheckListBox1, 3, true);
    EXPECT_EQ(control<QListWidget>(idx::CheckListBox1)->item(3)->checkState(), Qt::Checked);

    // CR LF has to arrive as one line break: two blocks, not three, and no stray carriage return
    // in the text.
    form.setText(idx::Memo1, gbk("第一行\r\n第二行"));
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    EXPECT_EQ(memo->toPlainText(), qs("第一行\n第二行"));
    EXPECT_EQ(memo->blockCount(), 2);

    form.setCaption(captionForFile("/data/expert.si"));
    EXPECT_EQ(window.windowTitle(), qs("Qelvane expert.si"));
}

// Every change of what the form holds is told, so that the draft follows it: the memo's trim too.
TEST_F(BindingTest, TrimmingAFieldOrTheMemoIsAChangeOfContent) {
    form.setText(idx::edit1, gbk("  张三  "));
    form.setText(idx::Memo1, gbk("\r\n第一行\r\n\r\n"));
    // The spy is created after both texts are set, so it counts only the trims. Its count is
    // cumulative: 1 after the field, 2 after the memo.
    QSignalSpy changed(&window.binding(), &FormBinding::contentChanged);
    form.trimText(idx::edit1);
    EXPECT_EQ(changed.count(), 1);
    form.trimText(idx::Memo1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(control<QPlainTextEdit>(idx::Memo1)->toPlainText(), qs("第一行"));
}

TEST_F(BindingTest, TheModelIsTheTruthWhileABoxIsOpen) {
    // A routine colours a field and then asks the person: the field is already yellow on the screen.
    form.setColour(idx::edit25, colour::warningYellow);
    // Filled in by the callback, which has to be registered before `warning` is called: that call
    // returns only after the box is closed, and the callback is what closes it.
    QColor seen;
    whenModalShown<QMessageBox>([&](QMessageBox& box) {
        seen = control(idx::edit25)->palette().color(QPalette::Base);
        box.close();
    });
    window.ui().warning(gbk("格式不正确"), window.ui().fieldMessagePoint(idx::edit25));
    EXPECT_EQ(seen, rgb(255, 255, 0));
}

TEST_F(BindingTest, EditsByThePersonReachTheModel) {
    auto* edit = control<QLineEdit>(idx::edit3);
    edit->setFocus();
    typeText(edit, qs("教授"));
    EXPECT_EQ(form.text(idx::edit3), gbk("教授"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(form.text(idx::edit3), gbk("教"));

    auto* combo = control<QComboBox>(idx::comboBox1);
    combo->setFocus();
    // Nothing is selected at first, so the first Down lands on item 0 and the second on item 1.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(form.control(idx::comboBox1).itemIndex, 0);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(form.text(idx::comboBox1), gbk("女"));

    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    memo->setFocus();
    typeText(memo, qs("第一行"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, qs("ab"));
    // The Return key makes a new block in the memo, which the model must store as CR LF.
    EXPECT_EQ(form.text(idx::Memo1), gbk("第一行\r\nab"));

    // Opens the language list first, since a hidden widget cannot take the focus.
    Button2Click(form);
    auto* list = control<QListWidget>(idx::CheckListBox1);
    list->setFocus();
    list->setCurrentRow(5);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(form.control(idx::CheckListBox1).checked[5]);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(form.control(idx::CheckListBox1).checked[5]);
}

TEST_F(BindingTest, ChoosingAFirstLevelSpecialityFillsTheSecondLevelList) {
    auto* first = control<QComboBox>(idx::comboBox6);
    auto* second = control<QComboBox>(idx::comboBox7);
    first->setFocus();
    // Starting from no selection (-1), four presses of Down end on index 3.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(first, Qt::Key_Down);
    }
    EXPECT_EQ(form.text(idx::comboBox6), gbk("技术侦察"));
    ASSERT_EQ(second->count(), 1);
    EXPECT_EQ(second->itemText(0), qs("技术侦察二级专业保密"));
    // Filling the second list must not choose for the person, even when it offers a single item.
    EXPECT_EQ(second->currentIndex(), -1);
    EXPECT_EQ(form.control(idx::comboBox7).items.size(), 1u);
}

TEST_F(BindingTest, WhatTheProgramSetsRaisesNoHandler) {
    // The same index 3 that four Down keys reach in the test above, but set by the program: the
    // second-level list must stay empty because the handler that fills it does not run.
    form.setItemIndex(idx::comboBox6, 3);
    EXPECT_EQ(control<QComboBox>(idx::comboBox6)->currentIndex(), 3);
    EXPECT_EQ(control<QComboBox>(idx::comboBox7)->count(), 0);
    EXPECT_TRUE(form.control(idx::comboBox7).items.empty());

    // Three characters are now in the memo, yet the counter stays blank: setting the text is not a
    // key or mouse release.
    form.setText(idx::Memo1, gbk("一二三"));
    EXPECT_TRUE(form.counterText().empty());
    EXPECT_TRUE(window.counterLabel()->text().isEmpty());

    // The check marks shown by the program are not written back as the person's.
    form.setChecked(idx::CheckListBox1, 0, true);
    control<QListWidget>(idx::CheckListBox1)->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.control(idx::CheckListBox1).checked[0]);
}

TEST_F(BindingTest, TheLanguageChooserButtonShowsTheListAndWritesTheField) {
    auto* button = control<QPushButton>(idx::Button2);
    auto* list = control<QListWidget>(idx::CheckListBox1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(button->text(), qs("确定"));
    list->item(0)->setCheckState(Qt::Checked);
    list->item(5)->setCheckState(Qt::Checked);
    // The second click closes the list and writes the checked items 0 and 5 to the field in list
    // order, joined by "、".
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(button->text(), qs("选择"));
    EXPECT_EQ(control<QLineEdit>(idx::edit7)->text(), qs("英语、日语"));
}

TEST_F(BindingTest, LockedAndUnlockedModes) {
    Button2Click(form);  // the language list is open when the form locks
    form.formLocked = true;
    jieMianChange(form);
    for (int i = 1; i < form.count(); ++i) {
        if (form.kind(i) != Kind::LabelFrame) {
            EXPECT_FALSE(window.entryControl(i)->isEnabled()) << form.control(i).name;
        }
    }
    // Label frames look the same in both modes.
    EXPECT_TRUE(window.findChild<QLabel*>(u"Label2"_s)->isEnabled());
    // Locking disables the open list but does not close it, so its button keeps the caption it has
    // while the list is open.
    EXPECT_TRUE(control(idx::CheckListBox1)->isVisible());
    EXPECT_EQ(control<QPushButton>(idx::Button2)->text(), qs("确定"));
    EXPECT_EQ(window.commandButton("btnCheck")->text(), qs("界面解锁"));
    EXPECT_TRUE(window.commandButton("BtnPrintPriview")->isEnabled());
    EXPECT_TRUE(window.commandButton("btnImport")->isEnabled());
    EXPECT_EQ(window.counterLabel()->text(), qs("0"));

    form.formLocked = false;
    jieMianChange(form);
    // No exception for label frames here: after unlocking, every control in this range has to be
    // enabled.
    for (int i = 1; i < form.count(); ++i) {
        EXPECT_TRUE(window.entryControl(i)->isEnabled()) << form.control(i).name;
    }
    EXPECT_EQ(window.commandButton("btnCheck")->text(), qs("内容检查"));
    EXPECT_FALSE(window.commandButton("BtnPrintPriview")->isEnabled());
}

TEST_F(BindingTest, CounterAfterAKeyOrMouseReleaseInTheMemo) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    const QColor red = rgb(255, 0, 0);
    const QColor black = rgb(0, 0, 0);
    // One below the limit: typing b gives 300, still black, and c gives 301, the first count shown
    // in red.
    form.setText(idx::Memo1, Text(std::string(299, 'a')));
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_B);
    EXPECT_EQ(window.counterLabel()->text(), qs("300"));
    EXPECT_EQ(window.counterLabel()->palette().color(QPalette::WindowText), black);
    QTest::keyClick(memo, Qt::Key_C);
    EXPECT_EQ(window.counterLabel()->text(), qs("301"));
    EXPECT_EQ(window.counterLabel()->palette().color(QPalette::WindowText), red);

    // A key release counts, the releases of a held key's repeats do not; a mouse-button release counts.
    form.setText(idx::Memo1, gbk("我是abc"));
    // Only a release is sent, so nothing is typed. The count is 5 because each Chinese character
    // counts as one, like a Latin letter, although it takes two bytes in GBK.
    QTest::sendKeyEvent(QTest::Release, memo, Qt::Key_D, QString(), Qt::NoModifier);
    EXPECT_EQ(window.counterLabel()->text(), qs("5"));
    // The model now holds two characters, but the label must keep the old 5 until a release that
    // counts.
    form.setText(idx::Memo1, gbk("ab"));
    // The last argument marks the event as an auto-repeat, which the memo must not report.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(memo, &repeated);
    EXPECT_EQ(window.counterLabel()->text(), qs("5"));
    // A text edit receives its mouse events through its viewport, so the click is sent there.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    EXPECT_EQ(window.counterLabel()->text(), qs("2"));
    EXPECT_EQ(window.counterLabel()->palette().color(QPalette::WindowText), black);
}

TEST_F(BindingTest, FocusFollowsTheModelAndThePerson) {
    EXPECT_EQ(QApplication::focusWidget(), control(idx::edit1));
    form.setFocus(idx::edit25);
    EXPECT_EQ(QApplication::focusWidget(), control(idx::edit25));

    control(idx::Memo1)->setFocus();
    EXPECT_EQ(form.focus(), idx::Memo1);
    // Tab must leave the memo instead of inserting a tab character.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(form.focus(), idx::comboBox8);
    window.commandButton("btnAbout")->setFocus();
    // The command buttons are not entry controls, so the model reports no focused index.
    EXPECT_EQ(form.focus(), -1);
}

// The controls the Tab key visits from edit1 until it comes back.
QStringList tabCycle() {
    QStringList visited;
    QWidget* start = QApplication::focusWidget();
    // The bound ends the walk if the focus never returns to its start; the list then holds 100
    // names and the comparison fails. The start is whichever widget has the focus at the call, and
    // it is not listed itself.
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start) {
            break;
        }
        visited << QApplication::focusWidget()->objectName();
    }
    return visited;
}

TEST_F(BindingTest, TabOrder) {
    const QStringList entry = {u"comboBox1"_s, u"edit2"_s,  u"comboBox2"_s, u"comboBox3"_s, u"edit3"_s,
                               u"edit4"_s,     u"edit5"_s,  u"edit6"_s,     u"comboBox4"_s, u"edit7"_s,
                               u"comboBox5"_s, u"edit9"_s,  u"edit10"_s,    u"edit11"_s,    u"edit13"_s,
                               u"edit14"_s,    u"edit15"_s, u"edit17"_s,    u"edit18"_s,    u"edit19"_s,
                               u"edit21"_s,    u"edit22"_s, u"edit23"_s,    u"edit24"_s,    u"edit25"_s,
                               u"edit26"_s,    u"edit27"_s, u"comboBox6"_s, u"comboBox7"_s, u"Memo1"_s,
                               u"comboBox8"_s};
    const QStringList commands = {u"btnImport"_s, u"btnSave"_s,  u"btnCheck"_s,
                                  u"ButtonNew"_s, u"btnAbout"_s, u"ButtonSave"_s};
    EXPECT_EQ(tabCycle(), entry + (QStringList{u"Button2"_s, u"ComboBox9"_s}) + commands);

    Button2Click(form);
    // The walk has to begin at edit1 again, as that is the one name the expected list leaves out.
    control(idx::edit1)->setFocus();
    EXPECT_EQ(tabCycle(), entry + (QStringList{u"CheckListBox1"_s, u"Button2"_s, u"ComboBox9"_s}) + commands);

    // Locked: only the command panel, print preview included.
    form.formLocked = true;
    jieMianChange(form);
    // The entry controls are disabled now, so the walk starts from a command button, and btnImport
    // is missing from the expected names for that reason.
    window.commandButton("btnImport")->setFocus();
    EXPECT_EQ(tabCycle(), (QStringList{u"btnSave"_s, u"btnCheck"_s, u"BtnPrintPriview"_s, u"ButtonNew"_s,
                                       u"btnAbout"_s, u"ButtonSave"_s}));
}

}  // namespace
}  // namespace qelvane::testing
