#pragma once
// Drives the real window as a person does: clicks on the real buttons, keys and pastes into the real
// widgets, and answers every modal box, file dialog and preview that a click opens, in order, from a
// timer that polls for the active modal window.

#include "app/QtUi.h"
#include "app/tests/WindowFixture.h"
#include "report/qt/PreviewWindow.h"
#include "testing/ModalWindow.h"
#include "text/qt/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <string>

namespace qelvane::testing {

// One modal window a click is expected to open, and what the person does in it.
struct ModalStep {
    enum class Kind { Box, FileDialog, Preview };
    Kind kind;
    QString text;  // the box's text (empty: any), the file to choose, or the preview's title
    QMessageBox::StandardButton press = QMessageBox::Ok;
    bool accept = true;  // a file dialog: choose the file (else cancel)
};

inline ModalStep box(const char* utf8, QMessageBox::StandardButton press = QMessageBox::Ok) {
    return ModalStep{ModalStep::Kind::Box, qs(utf8), press};
}
// A box whatever its text says.
inline ModalStep anyBox() {
    return ModalStep{ModalStep::Kind::Box, QString()};
}
inline ModalStep chooseFile(const QString& path) {
    return ModalStep{ModalStep::Kind::FileDialog, path};
}
inline ModalStep cancelFileDialog() {
    return ModalStep{ModalStep::Kind::FileDialog, QString(), QMessageBox::Ok, false};
}
inline ModalStep closePreview(const char* title) {
    return ModalStep{ModalStep::Kind::Preview, qs(title)};
}

// Answers the modal windows opened while an action runs. A window nobody expected, or one of another
// kind or text than the next step, fails the test and is closed; so is one that stays open after its
// answer, so that no test hangs.
class ModalDriver : public QObject {
  public:
    ModalDriver() {
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this] { tick(); });
    }

    // Runs the action (usually a click) with these answers ready; every step must have been used when
    // it returns.
    void run(std::deque<ModalStep> steps, const std::function<void()>& action) {
        steps_ = std::move(steps);
        handled_ = nullptr;
        poll_.start();
        action();
        poll_.stop();
        for (const ModalStep& left : steps_) {
            ADD_FAILURE() << "never opened: " << describe(left).toStdString();
        }
        steps_.clear();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a modal window is still open";
    }

    // The text of the last box answered, and the report of the last preview closed.
    QString lastBoxText;
    std::optional<report::PreparedReport> lastPreview;

  private:
    static QString describe(const ModalStep& step) {
        switch (step.kind) {
            case ModalStep::Kind::Box:
                return QStringLiteral("box \"%1\"").arg(step.text);
            case ModalStep::Kind::FileDialog:
                return QStringLiteral("file dialog for \"%1\"").arg(step.text);
            case ModalStep::Kind::Preview:
                return QStringLiteral("preview \"%1\"").arg(step.text);
        }
        return {};
    }

    static QString describe(QWidget* window) {
        if (auto* messageBox = qobject_cast<QMessageBox*>(window)) {
            return QStringLiteral("box \"%1\"").arg(messageBox->text());
        }
        return QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
    }

    static void close(QWidget* window) {
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->done(QDialog::Rejected);
        } else {
            window->close();
        }
    }

    void tick() {
        QWidget* window = QApplication::activeModalWidget();
        // The progress of a long preparation comes and goes by itself.
        if (window == nullptr || qobject_cast<QProgressDialog*>(window) != nullptr) {
            return;
        }
        if (window == handled_) {
            if (sinceAnswer_.elapsed() > 10000) {
                ADD_FAILURE() << "stayed open after its answer: " << describe(window).toStdString();
                close(window);
            }
            return;
        }
        handled_ = window;
        sinceAnswer_.start();
        if (steps_.empty()) {
            ADD_FAILURE() << "unexpected " << describe(window).toStdString();
            close(window);
            return;
        }
        const ModalStep step = steps_.front();
        steps_.pop_front();
        if (!answer(step, window)) {
            ADD_FAILURE() << "expected " << describe(step).toStdString() << ", got "
                          << describe(window).toStdString();
            close(window);
        }
    }

    bool answer(const ModalStep& step, QWidget* window) {
        switch (step.kind) {
            case ModalStep::Kind::Box: {
                auto* messageBox = qobject_cast<QMessageBox*>(window);
                if (messageBox == nullptr || (!step.text.isEmpty() && messageBox->text() != step.text) ||
                    messageBox->button(step.press) == nullptr) {
                    return false;
                }
                lastBoxText = messageBox->text();
                messageBox->button(step.press)->click();
                return true;
            }
            case ModalStep::Kind::FileDialog: {
                auto* dialog = qobject_cast<QFileDialog*>(window);
                if (dialog == nullptr) {
                    return false;
                }
                if (step.accept) {
                    selectFileAsTyped(*dialog, step.text);
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    dialog->reject();
                }
                return true;
            }
            case ModalStep::Kind::Preview: {
                auto* preview = qobject_cast<report::PreviewWindow*>(window);
                if (preview == nullptr || preview->windowTitle() != step.text) {
                    return false;
                }
                lastPreview = preview->report();
                preview->close();
                return true;
            }
        }
        return false;
    }

    QTimer poll_;
    std::deque<ModalStep> steps_;
    QPointer<QWidget> handled_;
    QElapsedTimer sinceAnswer_;
};

class EndToEndTest : public WindowTest {
  protected:
    QPushButton* button(const char* name) const {
        QPushButton* found = window.commandButton(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Clicks a command button with the mouse and answers what it opens.
    void click(const char* name, std::deque<ModalStep> steps = {}) {
        SCOPED_TRACE(std::string("clicking ") + name);
        QPushButton* target = button(name);
        ASSERT_TRUE(target->isEnabled()) << name << " is disabled";
        modals.run(std::move(steps), [&] { QTest::mouseClick(target, Qt::LeftButton); });
    }

    // Clicks into a text field, selects what it holds and types the text over it.
    void typeInto(int index, const QString& text) {
        auto* edit = control<QLineEdit>(index);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            typeText(edit, text);
        }
    }

    // Chooses a drop-down's item with the keyboard: Home goes to the first item, Down moves on.
    void choose(int index, int item) {
        auto* combo = control<QComboBox>(index);
        combo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < item; ++i) {
            QTest::keyClick(combo, Qt::Key_Down);
        }
        EXPECT_EQ(combo->currentIndex(), item) << "drop-down " << index;
    }

    // Puts the text on the clipboard and pastes it with the paste key where the cursor is.
    void paste(QWidget* widget, const QString& text) {
        QApplication::clipboard()->setText(text);
        widget->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    }

    // The program still answers a click: technical support shows its box.
    void expectResponsive() {
        click("btnAbout", {anyBox()});
        EXPECT_FALSE(modals.lastBoxText.isEmpty()) << "technical support showed an empty box";
    }

    // Fills in a form that passes the content check, the way a person does: typing into the fields,
    // choosing list items with the keyboard, the languages from the chooser, the memo typed in three
    // paragraphs of 50 characters. Gives what every stored control then holds, by entry-panel index.
    std::map<int, Text> typeValidForm() {
        const std::pair<int, const char*> fields[] = {
            {idx::edit1, "张三"},
            {idx::edit2, "1975年06月"},
            {idx::edit3, "主任"},
            {idx::edit4, "某省公安厅物证鉴定中心"},
            {idx::edit5, "某学会理事"},
            {idx::edit6, "研究员"},
            {idx::edit9, "1993年至1997年"},
            {idx::edit10, "某大学"},
            {idx::edit11, "化学"},
            {idx::edit13, "1997年至2000年"},
            {idx::edit13 + 1, "某研究院"},
            {idx::edit13 + 2, "物证技术"},
            {idx::edit24, "理化分析、痕迹检验"},
            {idx::edit25, "010-12345678"},
            {idx::edit26, "13800000000"},
            {idx::edit27, "zhang.san@example.cn"},
        };
        std::map<int, Text> held;
        for (int index = 1; index < form.count(); ++index) {
            if (form.kind(index) == Kind::TextField || form.kind(index) == Kind::DropDown) {
                held[index] = form.text(index);
            }
        }
        for (const auto& [index, text] : fields) {
            typeInto(index, qs(text));
            held[index] = gbk(text);
        }
        // 英语 and 日语 from the language chooser.
        QTest::mouseClick(control<QPushButton>(idx::Button2), Qt::LeftButton);
        auto* languages = control<QListWidget>(idx::CheckListBox1);
        for (const int row : {0, 5}) {
            QTest::mouseClick(languages->viewport(), Qt::LeftButton, {},
                              languages->visualItemRect(languages->item(row)).center());
            QTest::keyClick(languages, Qt::Key_Space);
        }
        QTest::mouseClick(control<QPushButton>(idx::Button2), Qt::LeftButton);
        held[idx::edit7] = gbk("英语、日语");

        const std::pair<int, int> choices[] = {
            {idx::comboBox1, 0}, {idx::comboBox2, 0}, {idx::comboBox3, 0},
            {idx::comboBox4, 1}, {idx::comboBox5, 1}, {idx::comboBox6, 0},
            {idx::comboBox7, 3}, {idx::comboBox8, 0}, {idx::ComboBox9, 1},
        };
        for (const auto& [index, item] : choices) {
            choose(index, item);
            held[index] = form.control(index).items.at(static_cast<std::size_t>(item));
        }

        auto* memo = control<QPlainTextEdit>(idx::Memo1);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        const QString paragraph(50, QChar(0x7814));  // 研
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                QTest::keyClick(memo, Qt::Key_Return);
            }
            typeText(memo, paragraph);
        }
        const Text paragraphBytes = fromQString(paragraph).value();
        held[idx::Memo1] = paragraphBytes + Text("\r\n") + paragraphBytes + Text("\r\n") + paragraphBytes;
        return held;
    }

    // Every stored control's widget shows what `expected` says it holds, and the model agrees.
    void expectHolding(const std::map<int, Text>& expected, const char* when) {
        for (const auto& [index, text] : expected) {
            const Text shown = widgetText(index);
            const Text held = form.text(index);
            if (text.size() > 1000) {
                // Too long to print: only the lengths.
                EXPECT_TRUE(shown == text) << when << ": widget of entry control " << index << " shows "
                                           << shown.size() << " bytes, not these " << text.size();
                EXPECT_TRUE(held == text) << when << ": entry control " << index << " holds " << held.size()
                                          << " bytes, not these " << text.size();
            } else {
                EXPECT_EQ(shown, text) << when << ": widget of entry control " << index;
                EXPECT_EQ(held, text) << when << ": entry control " << index;
            }
        }
    }

    // The bytes of a data file holding these values: one line per stored control in index order, the
    // memo over its own lines, the lock flag and the version, CR LF after each.
    std::string fileHolding(const std::map<int, Text>& values, bool locked) const {
        std::string bytes;
        for (const auto& [index, text] : values) {
            bytes += text.bytes() + "\r\n";
        }
        return bytes + (locked ? "-1\r\n" : "0\r\n") + "v3.0\r\n";
    }

    QString pathIn(const char* utf8Name) const { return dir.filePath(qs(utf8Name)); }

    Text widgetText(int index) const {
        if (form.kind(index) == Kind::Memo) {
            QString text = control<QPlainTextEdit>(index)->toPlainText();
            text.replace(u'\n', QStringLiteral("\r\n"));
            return fromQString(text).value_or(Text("<not encodable>"));
        }
        if (form.kind(index) == Kind::DropDown) {
            return fromQString(control<QComboBox>(index)->currentText()).value_or(Text("<not encodable>"));
        }
        return fromQString(control<QLineEdit>(index)->text()).value_or(Text("<not encodable>"));
    }

    QTemporaryDir dir;
    ModalDriver modals;
};

inline std::string readBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

inline void writeBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

}  // namespace qelvane::testing
