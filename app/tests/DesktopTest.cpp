// Qt's own texts in Chinese under any locale, the keyboard on the command buttons, input methods, and
// the platform the window starts on.

#include "app/Desktop.h"
#include "app/tests/WindowFixture.h"
#include "text/qt/QtChinese.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace qelvane::testing {
namespace {

QString counterOf(const MainWindow& window) {
    return window.counterLabel()->text();
}

// The texts of the actions of a menu, without their "(&X)" or "&X" keyboard marks.
QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        QString text = action->text();
        text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|\\t.*$")));
        texts << text;
    }
    return texts;
}

class ChineseQtTest : public WindowTest {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(installQtChinese(), QString()); }
};

TEST_F(ChineseQtTest, BoxButtonsAreChinese) {
    // The test runs under LANG=C: nothing but the program's own choice makes Qt speak Chinese.
    ASSERT_EQ(QLocale::system().language(), QLocale::C);
    QStringList seen;
    bool answer = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            seen << button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        }
        box->button(QMessageBox::Yes)->click();
    });
    answer = window.ui().confirm(gbk("确定清空数据吗？"), std::nullopt);
    EXPECT_TRUE(answer);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{qs("否"), qs("是")}));

    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(
            box->button(QMessageBox::Ok)->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&"))),
            qs("确定"));
        box->button(QMessageBox::Ok)->click();
    });
    window.ui().warning(gbk("号码不正确"), std::nullopt);
}

TEST_F(ChineseQtTest, ContextMenusOfFieldsAndTheMemoAreChinese) {
    const std::unique_ptr<QMenu> field(control<QLineEdit>(idx::edit1)->createStandardContextMenu());
    const std::unique_ptr<QMenu> memo(control<QPlainTextEdit>(idx::Memo1)->createStandardContextMenu());
    // Every entry Chinese, the separators (empty) included, none left in English.
    const QStringList expected{qs("撤消"), qs("重做"), QString(), qs("剪切"), qs("复制"),
                               qs("粘贴"), qs("删除"), QString(), qs("全选")};
    for (const QMenu* menu : {field.get(), memo.get()}) {
        EXPECT_EQ(actionTexts(*menu), expected) << actionTexts(*menu).join(u' ').toStdString();
    }
}

using KeyboardTest = WindowTest;

TEST_F(KeyboardTest, EnterPressesAFocusedButtonAsSpaceDoes) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"Enter of the keypad", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A command: technical support shows its box.
        QPushButton* about = window.commandButton("btnAbout");
        about->setFocus();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = true;
            box->button(QMessageBox::Ok)->click();
        });
        QTest::keyClick(about, c.key, c.modifiers);
        EXPECT_TRUE(shown);

        // The language chooser's button in the entry panel opens and closes its list.
        auto* choose = control<QPushButton>(idx::Button2);
        choose->setFocus();
        QTest::keyClick(choose, c.key, c.modifiers);
        EXPECT_TRUE(form.control(idx::CheckListBox1).visible);
        QTest::keyClick(choose, c.key, c.modifiers);
        EXPECT_FALSE(form.control(idx::CheckListBox1).visible);
    }
    // Enter with Ctrl, or a held Enter's repeats, press nothing.
    auto* choose = control<QPushButton>(idx::Button2);
    QTest::keyClick(choose, Qt::Key_Return, Qt::ControlModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(choose, &repeat);
    EXPECT_FALSE(form.control(idx::CheckListBox1).visible);
}

using InputMethodTest = WindowTest;

// What an input method sends when the person picks a candidate: the composed text is replaced by the
// committed one.
void commit(QWidget* widget, const QString& composing, const QString& committed) {
    QInputMethodEvent preedit(composing, {});
    QApplication::sendEvent(widget, &preedit);
    QInputMethodEvent done;
    done.setCommitString(committed);
    QApplication::sendEvent(widget, &done);
}

TEST_F(InputMethodTest, ACommitLandsInAFieldAsTypedTextAndIsRefusedLikeIt) {
    auto* edit = control<QLineEdit>(idx::edit4);
    QSignalSpy refusals(&window.binding(), &FormBinding::characterRefused);
    edit->setFocus();
    commit(edit, qs("beijing"), qs("北京"));
    EXPECT_EQ(form.text(idx::edit4), gbk("北京"));
    commit(edit, qs("daxue"), qs("大学"));
    EXPECT_EQ(form.text(idx::edit4), gbk("北京大学"));
    EXPECT_EQ(refusals.size(), 0);

    // A character the file cannot hold, the zero character among them, is refused with the whole commit.
    const QString refused[] = {QString::fromUcs4(U"笑\U0001F600"), qs("ab") + QChar(u'\0') + qs("cd")};
    for (const QString& text : refused) {
        edit->setCursorPosition(2);
        refusals.clear();
        commit(edit, qs("xiao"), text);
        EXPECT_EQ(edit->text(), qs("北京大学"));
        EXPECT_EQ(form.text(idx::edit4), gbk("北京大学"));
        EXPECT_EQ(refusals.size(), 1);
    }
}

TEST_F(InputMethodTest, ACommitInTheMemoUpdatesTheCounterWithoutAKey) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    QSignalSpy refusals(&window.binding(), &FormBinding::characterRefused);
    memo->setFocus();
    commit(memo, qs("chengjiu"), qs("主要成就"));
    EXPECT_EQ(form.text(idx::Memo1), gbk("主要成就"));
    EXPECT_EQ(form.counterText(), gbk("4"));
    EXPECT_EQ(counterOf(window), qs("4"));

    // Composing alone changes neither the memo nor the count.
    QInputMethodEvent preedit(qs("lunwen"), {});
    QApplication::sendEvent(memo, &preedit);
    EXPECT_EQ(form.text(idx::Memo1), gbk("主要成就"));
    EXPECT_EQ(form.counterText(), gbk("4"));
    QInputMethodEvent done;
    done.setCommitString(qs("论文"));
    QApplication::sendEvent(memo, &done);
    EXPECT_EQ(form.counterText(), gbk("6"));

    for (const QString& text : {QString::fromUcs4(U"\U0001F600"), qs("a") + QChar(u'\0')}) {
        refusals.clear();
        commit(memo, qs("xiao"), text);
        QTest::qWait(0);  // the refused edit is undone once the memo has handled it
        EXPECT_EQ(form.text(idx::Memo1), gbk("主要成就论文"));
        EXPECT_EQ(memo->toPlainText(), qs("主要成就论文"));
        EXPECT_EQ(refusals.size(), 1);
    }
}

TEST(Platform, X11IsChosenWhenAWaylandSessionAlsoOffersIt) {
    struct Case {
        DisplayEnvironment environment;
        PlatformChoice expected;
    };
    const Case cases[] = {
        {{"", "wayland-0", ":0", "wayland"}, PlatformChoice::X11},
        {{"", "", ":0", "wayland"}, PlatformChoice::X11},  // Qt would try Wayland's default socket
        {{"", "wayland-0", ":0", ""}, PlatformChoice::X11},
        {{"", "wayland-0", "", "wayland"}, PlatformChoice::AsGiven},  // no XWayland
        {{"", "", ":0", "x11"}, PlatformChoice::AsGiven},
        {{"wayland", "wayland-0", ":0", "wayland"}, PlatformChoice::AsGiven},  // the user's choice
        {{"offscreen", "", "", ""}, PlatformChoice::AsGiven},
        {{"", "", "", ""}, PlatformChoice::NoDisplay},
        {{"", "", "", "wayland"}, PlatformChoice::NoDisplay},
    };
    for (const Case& c : cases) {
        const DisplayEnvironment& e = c.environment;
        EXPECT_EQ(choosePlatform(e), c.expected)
            << "QT_QPA_PLATFORM=" << e.qpaPlatform << " WAYLAND_DISPLAY=" << e.waylandDisplay
            << " DISPLAY=" << e.display << " XDG_SESSION_TYPE=" << e.sessionType;
    }
}

}  // namespace
}  // namespace qelvane::testing
