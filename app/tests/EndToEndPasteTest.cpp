// A megabyte pasted into a single-line field and into the memo of the real window: the commands go on
// answering, and what was pasted reaches the file exactly.

#include "app/tests/EndToEndDriver.h"

namespace qelvane::testing {
namespace {

constexpr qsizetype kMegabyte = 1024 * 1024;

// Line breaks as other programs put them on the clipboard.
const QString kBreaks[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};

using EndToEndPaste = EndToEndTest;

TEST_F(EndToEndPaste, AMegabytePastedIntoAFieldAndTheMemoIsKeptAndExported) {
    std::map<int, Text> held = typeValidForm();

    // A megabyte copied from a text of several lines into the employer field, over what was typed
    // there: each line break becomes one space, so the field stays one line of the file.
    const QString piece = qs("某省公安厅物证鉴定中心Ａｂ，abc").repeated(1024);
    QString clipboardLine = piece;
    QString line = piece;
    for (int i = 0; fromQString(line).value().size() < static_cast<std::size_t>(kMegabyte); ++i) {
        clipboardLine += kBreaks[i % 3] + piece;
        line += u' ' + piece;
    }
    auto* employer = control<QLineEdit>(idx::edit4);
    QTest::mouseClick(employer, Qt::LeftButton);
    QTest::keyClick(employer, Qt::Key_A, Qt::ControlModifier);
    paste(employer, clipboardLine);
    held[idx::edit4] = fromQString(line).value();
    EXPECT_TRUE(form.text(idx::edit4) == held[idx::edit4]) << "the field does not hold what was pasted";

    // Paragraphs into the memo, after what was typed there: each line break is one break of the memo.
    QString clipboard;
    QString paragraphs;
    for (int i = 0; paragraphs.size() < kMegabyte / 2; ++i) {
        const QString paragraph = qs("第%1段：主持完成重点攻关项目，发表论文若干篇。").arg(i);
        clipboard += kBreaks[i % 3] + paragraph;
        paragraphs += QStringLiteral("\r\n") + paragraph;
    }
    auto* memo = control<QPlainTextEdit>(idx::Memo1);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    paste(memo, clipboard);
    held[idx::Memo1] += fromQString(paragraphs).value();
    EXPECT_TRUE(form.text(idx::Memo1) == held[idx::Memo1]) << "the memo does not hold what was pasted";
    expectHolding(held, "pasted");

    // The check gets to the memo and finds it too long; nothing it trims is part of the paste.
    click("btnCheck", {box("超过300字了，请适当减少一些字数。")});
    EXPECT_FALSE(form.formLocked);
    EXPECT_GT(window.counterLabel()->text().toInt(), 300);

    const QString exported = pathIn("pasted.si");
    click("btnSave", {chooseFile(exported), box("导出完毕。")});
    const std::string bytes = readBytes(exported);
    EXPECT_TRUE(bytes == fileHolding(held, false)) << "the exported file differs from what was pasted";
    expectHolding(held, "exported");

    // The same file stored locked comes up locked, and the preview shows the long texts.
    std::string locked = bytes;
    locked.replace(locked.size() - std::string("0\r\nv3.0\r\n").size(), 1, "-1");
    const QString lockedPath = pathIn("pasted-locked.si");
    writeBytes(lockedPath, locked);
    click("btnImport", {chooseFile(lockedPath)});
    EXPECT_TRUE(form.formLocked);
    expectHolding(held, "imported");

    click("BtnPrintPriview", {closePreview("预览 - 专家信息打印")});
    ASSERT_TRUE(modals.lastPreview);
    ASSERT_EQ(modals.lastPreview->pages.size(), 1U);
    bool employerShown = false;
    bool memoShown = false;
    for (const report::TextObject& object : modals.lastPreview->pages[0].objects) {
        employerShown = employerShown || object.lines == std::vector<Text>{held[idx::edit4]};
        memoShown = memoShown || object.lines == std::vector<Text>{held[idx::Memo1]};
    }
    EXPECT_TRUE(employerShown);
    EXPECT_TRUE(memoShown);

    // Unlocked once more, the fields still hold everything and take input.
    click("btnCheck");
    EXPECT_FALSE(form.formLocked);
    expectHolding(held, "after the preview");
    QTest::mouseClick(employer, Qt::LeftButton);
    QTest::keyClick(employer, Qt::Key_End);
    typeText(employer, qs("末"));
    EXPECT_EQ(form.text(idx::edit4), held[idx::edit4] + gbk("末"));
}

}  // namespace
}  // namespace qelvane::testing
