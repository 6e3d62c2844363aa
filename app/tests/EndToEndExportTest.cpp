// Export through the real save dialog where the chosen file exists or cannot be written: the person
// is asked or told, nothing is written that was not agreed to, and the form stays as typed.

#include "app/tests/EndToEndDriver.h"

namespace qelvane::testing {
namespace {

using EndToEndExport = EndToEndTest;

TEST_F(EndToEndExport, AnExistingFileIsReplacedOnlyOnYesAndAFailedWriteIsReported) {
    const std::map<int, Text> typed = typeValidForm();
    const std::string before = "an earlier file\r\n";
    const std::string formBytes = fileHolding(typed, false);
    struct Case {
        const char* what;
        QString chosen;   // as typed into the dialog
        QString written;  // the file export writes to
        std::deque<ModalStep> boxes;
        std::string after;  // what that file holds afterwards; nothing: it does not exist
    };
    const QString missingFolder = pathIn("no such folder/专家.si");
    const Case cases[] = {
        {"declined",
         pathIn("report"),
         pathIn("report.si"),
         {box("文件已经存在，覆盖吗？", QMessageBox::No), box("没有导出数据。")},
         before},
        {"agreed",
         pathIn("report"),
         pathIn("report.si"),
         {box("文件已经存在，覆盖吗？", QMessageBox::Yes), box("导出完毕。")},
         formBytes},
        {"a folder that does not exist",
         missingFolder,
         missingFolder,
         {box(("无法创建文件“" + missingFolder.toStdString() + "”。系统找不到指定的路径。").c_str())},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.after.empty()) {
            writeBytes(c.written, before);
        }
        std::deque<ModalStep> steps = c.boxes;
        steps.push_front(chooseFile(c.chosen));
        click("btnSave", steps);
        if (c.after.empty()) {
            EXPECT_FALSE(QFile::exists(c.written));
        } else {
            EXPECT_EQ(readBytes(c.written), c.after);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(qs(".tmp")), QStringList())
            << "a temporary file was left behind";
        expectHolding(typed, c.what);
        EXPECT_EQ(window.windowTitle(), qs("Qelvane"));
        expectResponsive();
    }
}

}  // namespace
}  // namespace qelvane::testing
