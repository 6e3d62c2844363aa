/*
 * Opens message boxes, the confirmation and the file dialogs on a real window and checks how they
 * look and what the caller gets back. A modal call returns only once its box has closed, so a test
 * registers its answer first and makes the call second; the answer then runs while the box is open
 * and has to close it. Boxes are copied into a SeenBox and checked afterwards, while file dialogs
 * are checked inside the answer itself. Results come back through variables that the lambdas
 * capture by reference.
 */
#include "app/QtUi.h"
#include "app/tests/WindowFixture.h"
#include "testing/ModalWindow.h"
#include "text/qt/QtText.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace qelvane::testing {
namespace {

// What a box looked like while it was open.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // In screen coordinates and with the window's title bar and borders, so its top left is the
    // outer corner that a placed box is checked by.
    QRect frame;
    QStringList buttons;
    QString defaultButton;
};

// Runs `show`, which opens one modal box; the box is looked at and then answered by `answer`.
SeenBox whileOpen(const std::function<void()>& show, const std::function<void(QMessageBox&)>& answer) {
    SeenBox seen;
    whenModalShown<QMessageBox>([&](QMessageBox& box) {
        seen.title = box.windowTitle();
        seen.text = box.text();
        seen.icon = box.icon();
        seen.frame = box.frameGeometry();
        for (QAbstractButton* button : box.buttons()) {
            seen.buttons << button->text();
        }
        if (box.defaultButton() != nullptr) {
            seen.defaultButton = box.defaultButton()->text();
        }
        // Comes last: the click or key in it closes the box, and the title, frame and buttons have
        // to be read before that.
        answer(box);
    });
    show();
    return seen;
}

// Only for a box that has an Ok button; for others button() returns null and the click would crash
// the test.
void pressOk(QMessageBox& box) {
    box.button(QMessageBox::Ok)->click();
}

using QtUiTest = WindowTest;

TEST_F(QtUiTest, PlainBoxHasNoIconAndIsCentredOnTheScreen) {
    // The two lines are parted by a lone carriage return here, and the box has to show a line feed
    // in its place.
    const SeenBox seen = whileOpen([&] { window.ui().message(gbk("第一行\r第二行")); }, pressOk);
    EXPECT_EQ(seen.title, qs("Qelvane"));
    EXPECT_EQ(seen.text, qs("第一行\n第二行"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 1);
    const QPoint centre = window.screen()->availableGeometry().center();
    // The distances across and down are added, so one pixel off on both axes still passes and 2
    // with 1 does not. The slack is needed because an even width or height has no middle pixel:
    // one of 100 starting at 0 has its centre at 49.
    EXPECT_LE((seen.frame.center() - centre).manhattanLength(), 2);
}

TEST_F(QtUiTest, PlacedBoxesHaveTheirTopLeftCornerAtThePoint) {
    const Point at = window.ui().fieldMessagePoint(idx::edit25);
    const SeenBox warning = whileOpen([&] { window.ui().warning(gbk("号码不正确"), at); }, pressOk);
    EXPECT_EQ(warning.frame.topLeft(), QPoint(at.x, at.y));
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.title, qs("Qelvane"));

    const SeenBox error = whileOpen([&] { window.ui().error(gbk("错误"), Point{40, 50}); }, pressOk);
    EXPECT_EQ(error.frame.topLeft(), QPoint(40, 50));
    EXPECT_EQ(error.icon, QMessageBox::Critical);

    // A negative coordinate centres the box along that axis only.
    const SeenBox half = whileOpen([&] { window.ui().warning(gbk("错误"), Point{-1, 70}); }, pressOk);
    EXPECT_EQ(half.frame.top(), 70);
    // Only x is compared with the screen's centre, as y was given; one pixel is left for rounding.
    EXPECT_LE(std::abs(half.frame.center().x() - window.screen()->availableGeometry().center().x()), 1);

    // Text that looks like markup is shown as it stands.
    const SeenBox plain = whileOpen([&] { window.ui().warning(gbk("<b>粗</b>"), std::nullopt); }, pressOk);
    EXPECT_EQ(plain.text, qs("<b>粗</b>"));
}

TEST_F(QtUiTest, FieldMessagePointIsTheBottomLeftCornerOnTheScreen) {
    const Point at = window.ui().fieldMessagePoint(idx::edit25);
    const QPoint client = window.mapToGlobal(QPoint(0, 0));
    // pnl111 at 6, 8 with its one-pixel border, edit25 at 126, 290 and 39 high.
    EXPECT_EQ(QPoint(at.x, at.y), client + QPoint(6 + 1 + 126, 8 + 1 + 290 + 39));
}

TEST_F(QtUiTest, ConfirmationDefaultsToYesAndEscapeOrClosingMeansNo) {
    struct Case {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        bool expected;
    };
    // No has to be the box's escape button for the last two cases: a QMessageBox without one
    // ignores both Escape and close(), and the box would stay open.
    const Case cases[] = {
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
        {"Enter takes the default", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, true},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"closing the box", [](QMessageBox& box) { box.close(); }, false},
    };
    for (const Case& c : cases) {
        // Starts as the wrong answer, so a confirm() whose result never arrives cannot pass.
        bool answer = !c.expected;
        const SeenBox seen =
            whileOpen([&] { answer = window.ui().confirm(gbk("确定清空数据吗？"), std::nullopt); }, c.answer);
        EXPECT_EQ(answer, c.expected) << c.what;
        EXPECT_EQ(seen.icon, QMessageBox::Question) << c.what;
        EXPECT_EQ(seen.buttons.size(), 2) << c.what;
        EXPECT_EQ(seen.title, qs("Qelvane")) << c.what;
    }
}

TEST_F(QtUiTest, TechnicalSupportShowsAPlainBox) {
    const SeenBox seen = whileOpen([&] { window.commandButton("btnAbout")->click(); }, pressOk);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(seen.text.contains(u'\n'));
}

TEST_F(QtUiTest, AnErrorAHandlerDidNotCatchIsShownAndTheProgramGoesOn) {
    const SeenBox seen = whileOpen(
        [&] { runHandler([] { throw std::runtime_error("无法创建文件 /nowhere/a.si"); }); }, pressOk);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.title, qs("Qelvane"));
    EXPECT_EQ(seen.text, qs("无法创建文件 /nowhere/a.si"));
    bool ran = false;
    runHandler([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Runs a file dialog; `answer` fills it in and accepts or rejects it.
void withFileDialog(const std::function<void()>& show, const std::function<void(QFileDialog&)>& answer) {
    whenModalShown(answer);
    show();
}

TEST_F(QtUiTest, OpenDialogFiltersDataFilesAndOffersTheLastChosenName) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(qs("专家.si"));
    std::optional<std::filesystem::path> result;
    withFileDialog([&] { result = window.ui().openFile(); },
                   [&](QFileDialog& dialog) {
                       EXPECT_EQ(dialog.nameFilters(), QStringList{qs("专家信息文件 (*.si)")});
                       EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
                       EXPECT_EQ(dialog.windowTitle(), qs("导入数据"));
                       // Qt's own dialog, which speaks Chinese whatever the desktop's language.
                       EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
                       // A name that does not exist yet is accepted: reading it reports the failure.
                       selectFileAsTyped(dialog, chosen);
                       // accept() is protected in QFileDialog but public in QDialog. It is
                       // virtual, so the call through the base still runs the file dialog's own
                       // version.
                       static_cast<QDialog&>(dialog).accept();
                   });
    ASSERT_TRUE(result);
    EXPECT_EQ(fromPath(*result), chosen);

    // result still holds the first path, so the rejected dialog has to overwrite it with an empty
    // optional. The name offered is the one chosen before, though no such file was ever made.
    withFileDialog([&] { result = window.ui().openFile(); },
                   [&](QFileDialog& dialog) {
                       EXPECT_EQ(dialog.selectedFiles().value(0), chosen);
                       dialog.reject();
                   });
    EXPECT_FALSE(result);
}

TEST_F(QtUiTest, SaveDialogProposesTheNameAndAsksNothingOfItsOwn) {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // The proposed file is already on disk. Without DontConfirmOverwrite, accept() would put up a
    // second box asking whether to replace it.
    QFile existing(dir.filePath(qs("专家 09时05分07秒导出的数据.si")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    std::optional<std::filesystem::path> result;
    withFileDialog([&] { result = window.ui().saveFile(toPath(existing.fileName())); },
                   [&](QFileDialog& dialog) {
                       EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
                       EXPECT_EQ(dialog.windowTitle(), qs("导出数据"));
                       EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
                       EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
                       EXPECT_EQ(dialog.nameFilters(), QStringList{qs("专家信息文件 (*.si)")});
                       EXPECT_EQ(dialog.selectedFiles().value(0), existing.fileName());
                       static_cast<QDialog&>(dialog).accept();
                   });
    ASSERT_TRUE(result);
    EXPECT_EQ(fromPath(*result), existing.fileName());

    withFileDialog([&] { result = window.ui().saveFile("x.si"); },
                   [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(result);
}

}  // namespace
}  // namespace qelvane::testing
