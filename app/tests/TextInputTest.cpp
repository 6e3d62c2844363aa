/*
 * Types, pastes and drops text into the window's fields and memo and checks that the widget and
 * the model agree afterwards. The tests edit through the widget and compare the form's bytes with
 * what was entered. Text with a character the code page lacks has to leave both sides as they were
 * and be reported by characterRefused; bytes that cannot be decoded have to come through
 * unchanged. A memo line break is \r\n in the model but one position in the widget, so cursor
 * positions are counted on the widget's side.
 */
#include "app/tests/WindowFixture.h"
#include "form/Routines.h"
#include "text/qt/QtText.h"

#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolTip>

#include <functional>
#include <string>

namespace qelvane::testing {
namespace {

using TextInputTest = WindowTest;

struct Refused {
    char32_t character;
    const char* code;
};
// The first lies above U+FFFF and takes two units in a QString, D83D and DE00; it has to be
// refused and reported as one character, not as two halves. The others take one unit each.
const Refused kRefused[] = {{U'\U0001F600', "U+1F600"}, {U'\u00A0', "U+00A0"}, {U'\u20A9', "U+20A9"}};

QString one(char32_t character) {
    return QString::fromUcs4(&character, 1);
}

TEST_F(TextInputTest, AFieldRefusesTypedOrPastedCharactersOutsideTheCodePage) {
    auto* edit = control<QLineEdit>(idx::edit4);
    QSignalSpy refusals(&window.binding(), &FormBinding::characterRefused);
    for (const Refused& r : kRefused) {
        for (const bool paste : {false, true}) {
            SCOPED_TRACE(r.code);
            form.setText(idx::edit4, gbk("北京大学"));
            edit->setFocus();
            edit->setCursorPosition(2);
            refusals.clear();
            if (paste) {
                // Allowed characters stand on both sides: the paste has to be dropped whole, not
                // merely stripped of the one refused.
                QApplication::clipboard()->setText(qs("甲") + one(r.character) + qs("乙"));
                edit->paste();
            } else {
                typeText(edit, one(r.character));
            }
            EXPECT_EQ(edit->text(), qs("北京大学"));
            EXPECT_EQ(edit->cursorPosition(), 2);
            EXPECT_EQ(form.text(idx::edit4), gbk("北京大学"));
            ASSERT_EQ(refusals.size(), 1);
            EXPECT_EQ(refusals.at(0).at(0).toInt(), idx::edit4);
            EXPECT_EQ(refusals.at(0).at(1).value<char32_t>(), r.character);
            EXPECT_TRUE(QToolTip::text().contains(qs(r.code))) << QToolTip::text().toStdString();
            EXPECT_TRUE(QToolTip::text().contains(one(r.character)));
        }
    }
    // What the code page holds still goes in.
    typeText(edit, qs("０"));
    // The cursor is still at 2 from the loop's last pass, so the digit goes in between 京 and 大.
    EXPECT_EQ(form.text(idx::edit4), gbk("北京０大学"));
}

TEST_F(TextInputTest, LineBreaksPastedIntoAFieldBecomeSpaces) {
    auto* edit = control<QLineEdit>(idx::edit4);
    form.setText(idx::edit4, gbk("北京"));
    edit->setFocus();
    edit->setCursorPosition(1);
    // \r\n counts as one break and gives one space, and the \r at the end gives one too. Three
    // characters and three spaces go in at 1, so the cursor ends at 7.
    QApplication::clipboard()->setText(qs("甲\r\n乙\n丙\r"));
    edit->paste();
    EXPECT_EQ(form.text(idx::edit4), gbk("北甲 乙 丙 京"));
    EXPECT_EQ(edit->cursorPosition(), 7);
}

TEST_F(TextInputTest, TheMemoRefusesCharactersOutsideTheCodePage) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    QSignalSpy refusals(&window.binding(), &FormBinding::characterRefused);
    for (const Refused& r : kRefused) {
        for (const bool paste : {false, true}) {
            SCOPED_TRACE(r.code);
            form.setText(idx::Memo1, gbk("第一行\r\n第二行"));
            memo->setFocus();
            QTextCursor cursor = memo->textCursor();
            // Three characters and the paragraph break make 4, and two more make 6; the break
            // counts once here though the model stores it as two bytes.
            cursor.setPosition(6);  // after 第二
            memo->setTextCursor(cursor);
            refusals.clear();
            if (paste) {
                // The refused character is in the second pasted line, so 甲 and its line break must
                // not stay behind either.
                QApplication::clipboard()->setText(qs("甲\n") + one(r.character));
                memo->paste();
            } else {
                typeText(memo, one(r.character));
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(memo->toPlainText(), qs("第一行\n第二行"));
            EXPECT_EQ(memo->textCursor().position(), 6);
            EXPECT_EQ(form.text(idx::Memo1), gbk("第一行\r\n第二行"));
            ASSERT_GE(refusals.size(), 1);
            EXPECT_EQ(refusals.at(0).at(0).toInt(), idx::Memo1);
            EXPECT_EQ(refusals.at(0).at(1).value<char32_t>(), r.character);
        }
    }
    typeText(memo, qs("丙"));
    EXPECT_EQ(form.text(idx::Memo1), gbk("第一行\r\n第二丙行"));
}

// The ways a text reaches a widget: a paste, a drop, an input method's commit and a key event.
struct Entry {
    const char* how;
    std::function<void(QWidget*, const QString&)> enter;
};
const Entry kEntries[] = {
    {"paste",
     [](QWidget* widget, const QString& text) {
         QApplication::clipboard()->setText(text);
         QMetaObject::invokeMethod(widget, "paste");
     }},
    {"drop",
     [](QWidget* widget, const QString& text) {
         QMimeData data;
         data.setText(text);
         const QPoint at(4, 4);
         // A scroll area, as the memo, takes drops on its viewport.
         if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
             widget = area->viewport();
         }
         QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(widget, &enter);
         QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(widget, &move);
         QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(widget, &drop);
     }},
    {"input method",
     [](QWidget* widget, const QString& text) {
         QInputMethodEvent commit;
         commit.setCommitString(text);
         QApplication::sendEvent(widget, &commit);
     }},
    {"key",
     [](QWidget* widget, const QString& text) {
         // The whole text travels in one key event, unlike typeText(), so the zero arrives between
         // other characters.
         QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, text, Qt::NoModifier);
         QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, text, Qt::NoModifier);
     }},
};

TEST_F(TextInputTest, AZeroCharacterIsRefusedInFieldsAndTheMemo) {
    // A zero byte ends a line of the data file: kept, it would cut the file short at the next import.
    using namespace Qt::StringLiterals;
    // The literal keeps its length, so all five characters survive; qs() takes a plain char
    // pointer and would stop after ab.
    const QString withZero = u"ab\0cd"_s;
    QSignalSpy refusals(&window.binding(), &FormBinding::characterRefused);
    for (const int index : {idx::edit4, idx::Memo1}) {
        for (const Entry& entry : kEntries) {
            SCOPED_TRACE(std::string(entry.how) + " into control " + std::to_string(index));
            QWidget* widget = control(index);
            form.setText(index, gbk("北京"));
            widget->setFocus();
            refusals.clear();
            // A tooltip left by the entry before would satisfy the check below, so it is taken
            // down first.
            QToolTip::hideText();
            entry.enter(widget, withZero);
            QCoreApplication::processEvents();
            EXPECT_EQ(form.text(index), gbk("北京"));
            EXPECT_EQ(refusals.value(0).value(1).value<char32_t>(), U'\0');
            EXPECT_TRUE(QToolTip::text().contains(u"U+0000"_s)) << QToolTip::text().toStdString();
        }
    }
}

// A lead byte before 7F, a lead byte before a digit, and a lead byte at the very end.
const Text kUndecodable(std::string("\x81\x7F") + "\xD6\xD0" + "\x85" + "0" + "\xFE");

TEST_F(TextInputTest, UndecodableBytesSurviveDisplayAndEditingInAField) {
    auto* edit = control<QLineEdit>(idx::edit5);
    form.setText(idx::edit5, kUndecodable);
    EXPECT_EQ(fromQString(edit->text()), kUndecodable);
    edit->setFocus();
    // 81 and 7F do not form a pair and take one position each; with 中 that makes 3.
    edit->setCursorPosition(3);  // after 中
    typeText(edit, qs("z"));
    edit->end(false);
    // Steps back over the lone FE alone, so 文, which is CE C4, goes in before it and FE remains
    // the last byte.
    QTest::keyClick(edit, Qt::Key_Left);
    typeText(edit, qs("文"));
    EXPECT_EQ(form.text(idx::edit5),
              Text(std::string("\x81\x7F") + "\xD6\xD0" + "z" + "\x85" + "0" + "\xCE\xC4" + "\xFE"));
}

TEST_F(TextInputTest, UndecodableBytesSurviveDisplayAndEditingInTheMemo) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    // The first copy puts the lead byte FE right before \r\n, where it must not take the \r as its
    // second byte.
    const Text text = kUndecodable + Text("\r\n") + kUndecodable;
    form.setText(idx::Memo1, text);
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    typeText(memo, qs("尾"));
    EXPECT_EQ(form.text(idx::Memo1), text + gbk("尾"));
}

TEST_F(TextInputTest, MemoLinesAreJoinedWithCrLf) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    memo->setFocus();
    typeText(memo, qs("一"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, qs("二"));
    // A forced line break is a line break too.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    typeText(memo, qs("三"));
    EXPECT_EQ(form.text(idx::Memo1), gbk("一\r\n\r\n二\r\n三"));

    form.setText(idx::Memo1, gbk("甲\r\n乙\r\n"));
    EXPECT_EQ(memo->blockCount(), 3);
    memo->moveCursor(QTextCursor::Start);
    typeText(memo, qs("丁"));
    EXPECT_EQ(form.text(idx::Memo1), gbk("丁甲\r\n乙\r\n"));
}

// The model's memo text against a fresh encoding of everything the memo shows.
Text encodedFromScratch(const QPlainTextEdit& memo) {
    QString text = memo.toPlainText();
    // toPlainText() gives \n for a paragraph's end and for a forced break alike, so one
    // replacement covers both.
    text.replace(u'\n', QStringLiteral("\r\n"));
    return fromQString(text).value();
}

TEST_F(TextInputTest, EveryKindOfMemoEditKeepsTheModelInStep) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    form.setText(idx::Memo1, gbk("第一段文字\r\n第二段abc\r\n第三段"));
    memo->setFocus();
    const auto at = [&](int position) {
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
    };
    struct Step {
        const char* what;
        std::function<void()> edit;
    };
    // The steps run in this order on one memo, and the positions in them count on what the earlier
    // steps left.
    const Step steps[] = {
        {"type inside the second paragraph",
         [&] {
             at(9);
             typeText(memo, qs("中"));
         }},
        {"split a paragraph", [&] { QTest::keyClick(memo, Qt::Key_Return); }},
        {"merge it back", [&] { QTest::keyClick(memo, Qt::Key_Backspace); }},
        {"join the first two paragraphs",
         [&] {
             at(6);
             QTest::keyClick(memo, Qt::Key_Backspace);
         }},
        {"replace a selection across paragraphs",
         [&] {
             QTextCursor cursor = memo->textCursor();
             cursor.setPosition(2);
             // After the join the first paragraph has 12 characters: 5, and 7 with the 中 typed
             // before. 14 is therefore one character into the next paragraph, and what remains is
             // 第一新三段 once 新 is typed.
             cursor.setPosition(14, QTextCursor::KeepAnchor);
             memo->setTextCursor(cursor);
             typeText(memo, qs("新"));
         }},
        {"paste several lines",
         [&] {
             QApplication::clipboard()->setText(qs("甲\n乙\n\n丙"));
             memo->paste();
         }},
        {"paste a paragraph with a forced break inside",
         [&] {
             // The line separator stays inside its paragraph: the text gains a \r\n but the
             // paragraph count does not grow.
             QApplication::clipboard()->setText(qs("戊") + QChar(QChar::LineSeparator) + qs("己"));
             memo->paste();
         }},
        {"undo", [&] { memo->undo(); }},
        {"redo", [&] { memo->redo(); }},
        {"delete forward at the end of a paragraph",
         [&] {
             at(1);
             QTest::keyClick(memo, Qt::Key_Delete);
         }},
        {"clear everything",
         [&] {
             memo->selectAll();
             QTest::keyClick(memo, Qt::Key_Delete);
         }},
    };
    // Checked after each step against values worked out afresh, so an update that drifts is found
    // at the step that caused it.
    for (const Step& step : steps) {
        step.edit();
        EXPECT_EQ(form.text(idx::Memo1), encodedFromScratch(*memo)) << step.what;
        EXPECT_EQ(form.memoParagraphCount(), static_cast<std::size_t>(memo->blockCount())) << step.what;
        EXPECT_EQ(form.memoCount(), GetChineseCount(form.text(idx::Memo1))) << step.what;
    }
    EXPECT_TRUE(form.text(idx::Memo1).empty());
}

// The content check's trim removes only the blank ends from the memo: the paragraphs between them are
// not shown anew, so the person's cursor and undo history stay.
TEST_F(TextInputTest, TrimmingTheMemoRemovesOnlyItsBlankEnds) {
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    memo->setFocus();
    typeText(memo, qs(" \t"));
    QTest::keyClick(memo, Qt::Key_Return);
    // This break lies inside the paragraph that goes on with 第一段, so the trim has to cut into that
    // paragraph, not just drop blank ones.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    typeText(memo, qs("  第一段"));
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, qs("第二段"));
    // 13 characters and breaks stand before the end, so this is 12, between 第二 and 段.
    const int cursorInText = memo->textCursor().position() - 1;
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(cursorInText);
    memo->setTextCursor(cursor);
    // Moves only the copy; the memo's own cursor stays at 12 while the blank end is added.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(qs("  \n \n"));
    ASSERT_EQ(form.text(idx::Memo1), gbk(" \t\r\n\r\n  第一段\r\n第二段  \r\n \r\n"));

    form.trimText(idx::Memo1);
    EXPECT_EQ(form.text(idx::Memo1), gbk("第一段\r\n第二段"));
    EXPECT_EQ(memo->toPlainText(), qs("第一段\n第二段"));
    EXPECT_EQ(form.memoParagraphCount(), 2U);
    // Six positions go from the front: a space, a tab, two breaks and two spaces. 12 becomes 6,
    // still behind 第二.
    EXPECT_EQ(memo->textCursor().position(), cursorInText - 6);
    EXPECT_TRUE(memo->document()->isUndoAvailable());
    // The memo is still in step with the model for the next keystroke.
    typeText(memo, qs("乙"));
    EXPECT_EQ(form.text(idx::Memo1), gbk("第一段\r\n第二乙段"));
    EXPECT_EQ(form.memoCount(), 7);
}

}  // namespace
}  // namespace qelvane::testing
