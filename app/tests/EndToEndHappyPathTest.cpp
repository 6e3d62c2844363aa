// A whole session in the real window: fill in a valid form, check it, preview it, export it, clear it
// and import it again.

#include "app/tests/EndToEndDriver.h"

namespace qelvane::testing {
namespace {

bool previewShows(const report::PreparedReport& report, const Text& line) {
    for (const report::PreparedPage& page : report.pages) {
        for (const report::TextObject& object : page.objects) {
            if (std::find(object.lines.begin(), object.lines.end(), line) != object.lines.end()) {
                return true;
            }
        }
    }
    return false;
}

// Every input control of the entry panel takes input exactly while the form is unlocked.
void expectInputEnabled(const MainWindow& window, const Form& form, bool enabled) {
    for (int index = 1; index < form.count(); ++index) {
        if (form.kind(index) != Kind::LabelFrame) {
            EXPECT_EQ(window.entryControl(index)->isEnabled(), enabled) << "entry control " << index;
        }
    }
}

using EndToEndHappyPath = EndToEndTest;

TEST_F(EndToEndHappyPath, FillCheckPreviewExportClearAndImportAgain) {
    const std::map<int, Text> typed = typeValidForm();
    expectHolding(typed, "typed");
    EXPECT_EQ(window.counterLabel()->text(), qs("150"));

    // Every check passes: no box, the form locks.
    click("btnCheck");
    EXPECT_TRUE(form.formLocked);
    expectInputEnabled(window, form, false);
    EXPECT_EQ(button("btnCheck")->text(), qs("界面解锁"));
    EXPECT_TRUE(button("BtnPrintPriview")->isEnabled());

    click("BtnPrintPriview", {closePreview("预览 - 专家信息打印")});
    ASSERT_TRUE(modals.lastPreview);
    EXPECT_EQ(modals.lastPreview->pages.size(), 1U);
    EXPECT_TRUE(previewShows(*modals.lastPreview, gbk("Torvenk专家推荐表")));
    EXPECT_TRUE(previewShows(*modals.lastPreview, gbk("某省公安厅物证鉴定中心")));
    EXPECT_TRUE(previewShows(*modals.lastPreview, typed.at(idx::Memo1)));

    const QString exported = pathIn("专家数据.si");
    click("btnSave", {chooseFile(exported), box("导出完毕。")});
    EXPECT_EQ(readBytes(exported), fileHolding(typed, true));
    EXPECT_EQ(window.windowTitle(), qs("Qelvane"));

    click("ButtonNew", {box("确定清空数据吗？", QMessageBox::Yes)});
    EXPECT_FALSE(form.formLocked);
    expectInputEnabled(window, form, true);
    EXPECT_EQ(button("btnCheck")->text(), qs("内容检查"));
    EXPECT_FALSE(button("BtnPrintPriview")->isEnabled());
    EXPECT_EQ(window.counterLabel()->text(), qs("0"));
    EXPECT_EQ(control<QLineEdit>(idx::edit1)->text(), QString());
    EXPECT_EQ(control<QLineEdit>(idx::edit2)->text(), qs("XXXX年XX月"));
    EXPECT_EQ(control<QLineEdit>(idx::edit26)->text(), qs("XXXXXXXXXXX"));
    EXPECT_EQ(control<QComboBox>(idx::ComboBox9)->currentIndex(), -1);
    EXPECT_TRUE(control<QPlainTextEdit>(idx::Memo1)->toPlainText().isEmpty());

    click("btnImport", {chooseFile(exported)});
    expectHolding(typed, "imported");
    EXPECT_TRUE(form.formLocked);
    expectInputEnabled(window, form, false);
    EXPECT_EQ(button("btnCheck")->text(), qs("界面解锁"));
    EXPECT_TRUE(button("BtnPrintPriview")->isEnabled());
    EXPECT_EQ(window.windowTitle(), qs("Qelvane 专家数据.si"));
    EXPECT_EQ(window.counterLabel()->text(), qs("150"));

    // Unlocked again, the fields take input, and save writes them into the imported file.
    click("btnCheck");
    expectInputEnabled(window, form, true);
    typeInto(idx::edit3, qs("副主任"));
    std::map<int, Text> changed = typed;
    changed[idx::edit3] = gbk("副主任");
    click("ButtonSave", {box("保存完毕。")});
    EXPECT_EQ(readBytes(exported), fileHolding(changed, false));
    EXPECT_EQ(window.windowTitle(), qs("Qelvane 专家数据.si"));
}

// The check writes the trimmed memo back; when trimming changes nothing, the person's cursor and undo
// history in the memo stay.
TEST_F(EndToEndHappyPath, ACheckThatLeavesTheMemoAsItIsKeepsItsCursorAndUndo) {
    std::map<int, Text> typed = typeValidForm();
    typeInto(idx::edit26, qs("1380000000"));
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Right);
    typeText(memo, qs("新"));

    click("btnCheck", {box("手机号码应该为11位。")});
    EXPECT_EQ(memo->textCursor().position(), 2);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.text(idx::Memo1), typed[idx::Memo1]);
}

}  // namespace
}  // namespace qelvane::testing
