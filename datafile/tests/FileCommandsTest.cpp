/*
 * Checks what the import, export, save and new-data commands show, write and remember. A test
 * queues the answers a person would give, runs a command and compares the recorded boxes in order,
 * then the form and the file bytes. The thread through the tests is currentFileName: a successful
 * import sets it, a failed import that changed the form and a confirmed new-data clear it, and
 * export leaves it alone. Save writes to that file, or runs export when the name is empty. Most
 * tests use an in-memory file system and a fixed clock; the last one uses the real disk.
 */
#include "datafile/DataFile.h"
#include "datafile/FileCommands.h"
#include "testing/MemoryFileSystem.h"
#include "testing/Samples.h"
#include "testing/ScriptedUi.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qelvane {
namespace {

using testing::BoxKind;
using testing::filledForm;
using testing::MemoryFileSystem;
using testing::ScriptedUi;

// GoogleTest builds a new fixture for each test, so files, the lists of reads and writes, and
// clockCalls start afresh. Members are initialised in the order they are declared, so files has to
// stay above services, which is built from it.
class FileCommands : public ::testing::Test {
  protected:
    MemoryFileSystem files;
    int clockCalls = 0;
    // The clock stands still at 9:05:07, which makes the proposed export name predictable, and it
    // counts its calls so that a test can tell how often the time was taken.
    FileServices services{files, [this] {
                              ++clockCalls;
                              return TimeOfDay{9, 5, 7};
                          }};

    // A form that has read "/d/imported.si", locked.
    Form importedForm() {
        Form form = filledForm({"成就"}, true);
        // The file is put straight into the map and not written through a command, so files.writes
        // stays empty and a test can later compare the whole list of writes.
        files.files["/d/imported.si"] = outputText(form);
        Form imported;
        ScriptedUi ui(&imported);
        load(imported, ui, files, "/d/imported.si");
        EXPECT_TRUE(ui.boxes.empty());
        return imported;
    }
};

// Reduces the boxes to their kinds, so that one comparison checks their number and order together.
// A surplus or missing box fails it.
std::vector<BoxKind> kinds(const ScriptedUi& ui) {
    std::vector<BoxKind> out;
    for (const auto& box : ui.boxes) {
        out.push_back(box.kind);
    }
    return out;
}

TEST_F(FileCommands, ImportTakesOnlyTheExactExtensionSi) {
    struct Case {
        const char* path;
        bool accepted;
    };
    // The ending is compared with case, and only at the very end of the name: "x.si " with a
    // trailing space and a folder called "d.si" do not count. "/d/.si" is accepted although
    // std::filesystem gives such a name an empty extension, so a check through extension() would
    // break this row.
    const Case cases[] = {
        {"/d/x.si", true},  {"/d/x.tar.si", true}, {"/d/.si", true},       {"/d/x.SI", false},
        {"/d/x.Si", false}, {"/d/x", false},       {"/d/x.si.txt", false}, {"/d/x.si ", false},
        {"/d.si/x", false}, {"/d/x.", false},      {"/d/专家.si", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The file exists with readable content in the refused cases too, so a refusal can only
        // come from the name.
        files.files[c.path] = outputText(filledForm({"成就"}, false));
        // The file system is shared by the loop's rounds, so the reads of the round before have to
        // be dropped.
        files.reads.clear();
        Form form;
        ScriptedUi ui(&form);
        ui.openAnswers.push_back(std::filesystem::path(c.path));
        btnImportClick(form, ui, services);
        if (c.accepted) {
            EXPECT_EQ(kinds(ui), std::vector<BoxKind>{BoxKind::OpenDialog});
            EXPECT_EQ(files.reads, std::vector<std::filesystem::path>{c.path});
            EXPECT_EQ(form.text(idx::edit1), gbk("张三"));
            EXPECT_EQ(form.currentFileName, c.path);
        } else {
            ASSERT_EQ(kinds(ui), (std::vector<BoxKind>{BoxKind::OpenDialog, BoxKind::Message}));
            EXPECT_EQ(ui.boxes[1].text, gbk("扩展名不正确！请选择.si类型的文件。"));
            EXPECT_TRUE(files.reads.empty()) << "no file is opened";
            EXPECT_TRUE(form.text(idx::edit1).empty());
            EXPECT_EQ(form.caption(), gbk("Qelvane"));
            EXPECT_TRUE(form.currentFileName.empty());
        }
    }
}

TEST_F(FileCommands, ImportCancelledOrOfAMissingFileChangesNothing) {
    Form form = importedForm();
    const std::string before = outputText(form);

    ScriptedUi cancelled(&form);
    cancelled.openAnswers.push_back(std::nullopt);
    btnImportClick(form, cancelled, services);
    EXPECT_EQ(kinds(cancelled), std::vector<BoxKind>{BoxKind::OpenDialog});

    ScriptedUi missing(&form);
    // This name passes the check of the extension, so the command gets as far as reading. It fails
    // there before the form is touched, which is why the file name, caption and lock are kept,
    // unlike after an import that breaks off part way.
    missing.openAnswers.push_back(std::filesystem::path("/d/没有这个文件.si"));
    btnImportClick(form, missing, services);
    ASSERT_EQ(kinds(missing), (std::vector<BoxKind>{BoxKind::OpenDialog, BoxKind::Message}));
    EXPECT_EQ(missing.boxes[1].text, gbk("导入失败。"));

    EXPECT_EQ(outputText(form), before);
    EXPECT_EQ(form.currentFileName, "/d/imported.si");
    EXPECT_EQ(form.caption(), gbk("Qelvane imported.si"));
    EXPECT_TRUE(form.formLocked);
}

// An import that fails part way leaves the form holding some of the other file, so "保存数据" must not
// write that into the file read before: the form has no file name any more.
TEST_F(FileCommands, AFailedImportThatChangedTheFormForgetsTheFileName) {
    Form form = importedForm();
    const std::string stored = files.files.at("/d/imported.si");
    Form other = filledForm({"另一个人的成就"}, false);
    other.setText(idx::edit1, gbk("李四"));
    const std::string full = outputText(other);
    // Half of the text still holds the whole first field but not the end of the file. The import
    // therefore sets edit1 to the other person's name and then fails.
    files.files["/d/cut.si"] = full.substr(0, full.size() / 2);

    ScriptedUi ui(&form);
    importPath(form, ui, "/d/cut.si", services);
    ASSERT_EQ(kinds(ui), std::vector<BoxKind>{BoxKind::Message});
    EXPECT_EQ(ui.boxes[0].text, gbk("导入失败。"));
    EXPECT_EQ(form.text(idx::edit1), gbk("李四"));
    EXPECT_TRUE(form.currentFileName.empty());
    EXPECT_EQ(form.caption(), gbk("Qelvane"));

    ScriptedUi save(&form);
    // With no file name left, save turns into an export. The empty answer cancels its dialog, so
    // the file imported first must still hold its old bytes.
    save.saveAnswers.push_back(std::nullopt);
    ButtonSaveClick(form, save, services);
    EXPECT_EQ(kinds(save), std::vector<BoxKind>{BoxKind::SaveDialog}) << "save asks for a name";
    EXPECT_EQ(files.files.at("/d/imported.si"), stored);
}

TEST(ExportName, IsTheNameFieldTheTimeAndAFixedEnding) {
    struct Case {
        std::string name;  // code page 936 bytes
        TimeOfDay time;
        const char* expected;
    };
    // The hour, minute and second are padded to two digits, so {9, 5, 7} gives 09, 05 and 07. A
    // slash and a zero byte each become "_". So does a byte that starts a two-byte character
    // without a valid second byte: in "\x81\x20" only the first is replaced and the space stays,
    // giving "_ " before the name, and the \x81 at the end of the fifth name has no partner at
    // all. The explicit length 4 keeps the zero byte from ending that string early. An empty name
    // leaves the separating space in front.
    const Case cases[] = {
        {gbk("专家").bytes(), {9, 5, 7}, "专家 09时05分07秒导出的数据.si"},
        {"", {23, 59, 0}, " 23时59分00秒导出的数据.si"},
        {"a/b", {0, 0, 0}, "a_b 00时00分00秒导出的数据.si"},
        {std::string("\x81\x20", 2) + gbk("名").bytes(), {12, 30, 45}, "_ 名 12时30分45秒导出的数据.si"},
        {std::string("x\0y\x81", 4), {1, 2, 3}, "x_y_ 01时02分03秒导出的数据.si"},
        {"..", {10, 0, 0}, ".. 10时00分00秒导出的数据.si"},
    };
    for (const Case& c : cases) {
        // The native strings are compared, so the proposed name has to match byte for byte.
        EXPECT_EQ(proposedExportName(Text(c.name), c.time).native(), c.expected);
    }
}

TEST_F(FileCommands, ExportProposesTheNameWithTheTimeTakenOnce) {
    Form form = filledForm({"成就"}, false);
    form.setText(idx::edit1, gbk("专家"));
    ScriptedUi ui(&form);
    ui.saveAnswers.push_back(std::nullopt);
    btnSaveClick(form, ui, services);
    ASSERT_EQ(kinds(ui), std::vector<BoxKind>{BoxKind::SaveDialog});
    EXPECT_EQ(ui.boxes[0].proposed.native(), "专家 09时05分07秒导出的数据.si");
    // A second reading of the clock could fall into another second or minute, and the parts of the
    // name would then not belong to one moment.
    EXPECT_EQ(clockCalls, 1);
    EXPECT_TRUE(files.writes.empty());
}

TEST_F(FileCommands, ExportAppendsSiUnlessTheNameEndsInIt) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The rule matches the one for import: "/d/x.SI" does not count as ending in .si and becomes
    // "/d/x.SI.si", a name that import accepts. A folder ending in .si does not spare the file its
    // own ending.
    const Case cases[] = {
        {"/d/report", "/d/report.si"}, {"/d/a.txt", "/d/a.txt.si"},         {"/d/x.SI", "/d/x.SI.si"},
        {"/d/x.si", "/d/x.si"},        {"/d.si/report", "/d.si/report.si"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // The map is emptied so that no file from an earlier round can bring up the question about
        // replacing, and so that a file found afterwards was written in this round.
        files.files.clear();
        const Form form = filledForm({"成就"}, true);
        Form editable = form;
        ScriptedUi ui(&editable);
        ui.saveAnswers.push_back(std::filesystem::path(c.chosen));
        btnSaveClick(editable, ui, services);
        ASSERT_EQ(kinds(ui), (std::vector<BoxKind>{BoxKind::SaveDialog, BoxKind::Message}));
        EXPECT_EQ(ui.boxes[1].text, gbk("导出完毕。"));
        ASSERT_EQ(files.files.count(c.written), 1u);
        EXPECT_EQ(files.files.at(c.written), outputText(form));
    }
}

TEST_F(FileCommands, ExportAsksBeforeReplacingAnExistingFile) {
    const Form form = filledForm({"成就"}, false);
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        // Both rounds start from the same old file and an empty list of writes, since a round that
        // replaces the file would otherwise affect the next.
        files.files["/d/report.si"] = "old";
        files.writes.clear();
        Form editable = form;
        ScriptedUi ui(&editable);
        // The chosen name has no ending, and only "/d/report.si" exists. The question must
        // therefore be about the name after .si is added, or the file would be replaced without
        // asking.
        ui.saveAnswers.push_back(std::filesystem::path("/d/report"));
        ui.answers.push_back(replace);
        btnSaveClick(editable, ui, services);
        ASSERT_EQ(kinds(ui), (std::vector<BoxKind>{BoxKind::SaveDialog, BoxKind::Confirm, BoxKind::Message}));
        EXPECT_EQ(ui.boxes[1].text, gbk("文件已经存在，覆盖吗？"));
        EXPECT_EQ(ui.boxes[1].at, std::nullopt);
        if (replace) {
            EXPECT_EQ(ui.boxes[2].text, gbk("导出完毕。"));
            EXPECT_EQ(files.files.at("/d/report.si"), outputText(form));
        } else {
            EXPECT_EQ(ui.boxes[2].text, gbk("没有导出数据。"));
            EXPECT_EQ(files.files.at("/d/report.si"), "old");
            // The old content alone would not rule out a write of the same bytes, so the list of
            // writes must be empty as well.
            EXPECT_TRUE(files.writes.empty());
        }
    }
}

TEST_F(FileCommands, SaveAfterImportWritesThatFileWithoutADialog) {
    Form form = importedForm();
    form.setText(idx::edit1, gbk("李四"));
    ScriptedUi ui(&form);
    ButtonSaveClick(form, ui, services);
    ASSERT_EQ(kinds(ui), std::vector<BoxKind>{BoxKind::Message});
    EXPECT_EQ(ui.boxes[0].text, gbk("保存完毕。"));
    EXPECT_EQ(files.files.at("/d/imported.si"), outputText(form));
    // The last two lines of a file are the lock flag and the version. The flag -1 stands for a
    // locked form, so saving an imported form must not unlock it.
    EXPECT_TRUE(files.files.at("/d/imported.si").ends_with("\r\n-1\r\nv3.0\r\n")) << "still locked";
}

TEST_F(FileCommands, ExportDoesNotRedirectLaterSaves) {
    Form form = importedForm();
    const Text caption = form.caption();
    ScriptedUi ui(&form);
    // The export goes to another folder and another name, so a command that took over either would
    // show in currentFileName or the caption.
    ui.saveAnswers.push_back(std::filesystem::path("/e/other.si"));
    btnSaveClick(form, ui, services);
    EXPECT_EQ(form.currentFileName, "/d/imported.si");
    EXPECT_EQ(form.caption(), caption);
    EXPECT_TRUE(form.formLocked);

    form.setText(idx::edit1, gbk("王五"));
    ButtonSaveClick(form, ui, services);
    // The order shows which command wrote where: the export wrote the first path, and the later
    // save went back to the imported file.
    EXPECT_EQ(files.writes, (std::vector<std::filesystem::path>{"/e/other.si", "/d/imported.si"}));
    EXPECT_EQ(ui.boxes.back().text, gbk("保存完毕。"));
}

TEST_F(FileCommands, SaveWithNoCurrentFileRunsExport) {
    Form form = filledForm({"成就"}, false);
    form.setText(idx::edit1, gbk("专家"));
    ScriptedUi ui(&form);
    ui.saveAnswers.push_back(std::filesystem::path("/d/new"));
    ButtonSaveClick(form, ui, services);
    ASSERT_EQ(kinds(ui), (std::vector<BoxKind>{BoxKind::SaveDialog, BoxKind::Message}));
    EXPECT_EQ(ui.boxes[0].proposed.native(), "专家 09时05分07秒导出的数据.si");
    EXPECT_EQ(ui.boxes[1].text, gbk("导出完毕。"));
    EXPECT_EQ(files.files.at("/d/new.si"), outputText(form));
    // An export does not become the current file even when save started it, so the next save asks
    // for a name again.
    EXPECT_TRUE(form.currentFileName.empty());
}

TEST_F(FileCommands, NewDataDeclinedChangesNothing) {
    Form form = importedForm();
    const std::string before = outputText(form);
    ScriptedUi ui(&form);
    ui.answers.push_back(false);
    btnNewClick(form, ui);
    ASSERT_EQ(kinds(ui), std::vector<BoxKind>{BoxKind::Confirm});
    EXPECT_EQ(ui.boxes[0].text, gbk("确定清空数据吗？"));
    EXPECT_EQ(outputText(form), before);
    EXPECT_EQ(form.currentFileName, "/d/imported.si");
}

TEST_F(FileCommands, NewDataClearsTheFormAndUnlocksIt) {
    Form form = importedForm();
    // Items 0 and 5 are ticked and the chooser is opened before clearing, so the checks below can
    // tell that new-data leaves this list alone.
    form.setChecked(idx::CheckListBox1, 0, true);
    form.setChecked(idx::CheckListBox1, 5, true);
    Button2Click(form);  // the language chooser is open

    ScriptedUi ui(&form);
    ui.answers.push_back(true);
    btnNewClick(form, ui);

    // A newly built form supplies the expected default texts. Drop-downs are compared with -1,
    // meaning nothing chosen, and the other kinds are only checked for being enabled.
    const Form fresh;
    for (int index = 0; index < form.count(); ++index) {
        SCOPED_TRACE(form.control(index).name);
        switch (form.kind(index)) {
            case Kind::TextField:
            case Kind::Memo:
                EXPECT_EQ(form.text(index), fresh.text(index));
                break;
            case Kind::DropDown:
                EXPECT_EQ(form.control(index).itemIndex, -1);
                break;
            default:
                break;
        }
        EXPECT_EQ(form.control(index).enabled, true);
    }
    // These defaults are placeholders and not empty strings. They are spelled out because the
    // comparison with a fresh form would also pass if both held the same wrong text.
    EXPECT_EQ(form.text(idx::edit2), gbk("XXXX年XX月"));
    EXPECT_EQ(form.text(idx::edit9), gbk("XXXX年至XXXX年"));
    EXPECT_EQ(form.text(idx::edit25), Text("XXXX-XXXXXXXX"));
    EXPECT_EQ(form.text(idx::edit26), Text("XXXXXXXXXXX"));
    // The second-level list keeps the entries of the first level chosen before.
    EXPECT_EQ(form.control(idx::comboBox7).items.size(), 13u);
    // The language chooser stays as the person left it.
    EXPECT_TRUE(form.control(idx::CheckListBox1).visible);
    EXPECT_EQ(form.control(idx::CheckListBox1).checked,
              (std::vector<bool>{true, false, false, false, false, true}));
    EXPECT_EQ(form.text(idx::Button2), gbk("确定"));

    // The form came from a locked file, so clearing has to undo the lock along with the state
    // shown beside it: print preview, the check button's caption and the counter.
    EXPECT_FALSE(form.formLocked);
    EXPECT_FALSE(form.printPreviewEnabled());
    EXPECT_EQ(form.checkButtonCaption(), gbk("内容检查"));
    EXPECT_EQ(form.counterText(), Text("0"));
    EXPECT_TRUE(form.currentFileName.empty());
    EXPECT_EQ(form.caption(), gbk("Qelvane"));

    // Save now has no file and runs export.
    ScriptedUi later(&form);
    later.saveAnswers.push_back(std::nullopt);
    ButtonSaveClick(form, later, services);
    EXPECT_EQ(kinds(later), std::vector<BoxKind>{BoxKind::SaveDialog});
}

// On the real disk, in a folder whose name the code page cannot hold.
TEST(FileCommandsOnDisk, ExportImportAndSaveKeepTheBytes) {
    testing::TempDir dir;
    const std::filesystem::path folder = dir / "数据😀";
    std::filesystem::create_directory(folder);
    const FileServices services{nativeFileSystem(), [] { return TimeOfDay{8, 0, 0}; }};

    // Bytes that do not decode survive import and save byte for byte.
    const std::filesystem::path fixture =
        std::filesystem::path(QELVANE_DATAFILE_FIXTURES) / "undecodable-bytes.si";
    const std::filesystem::path copy = folder / "专家.si";
    // Save writes back to the file it read, so the test works on a copy and the fixture stays as
    // the reference for both comparisons below.
    std::filesystem::copy_file(fixture, copy);
    Form form;
    ScriptedUi ui(&form);
    importPath(form, ui, copy, services);
    ASSERT_TRUE(ui.boxes.empty());
    EXPECT_EQ(form.currentFileName, copy);
    EXPECT_EQ(form.caption(), gbk("Qelvane 专家.si"));
    ButtonSaveClick(form, ui, services);
    EXPECT_EQ(ui.boxes.back().text, gbk("保存完毕。"));
    EXPECT_EQ(testing::readFile(copy), testing::readFile(fixture));

    // The same form is exported after the save, under a name without an ending, so the result is
    // looked for as "导出.si". It must hold the undecodable bytes too.
    ui.saveAnswers.push_back(folder / "导出");
    btnSaveClick(form, ui, services);
    EXPECT_EQ(ui.boxes.back().text, gbk("导出完毕。"));
    EXPECT_EQ(testing::readFile(folder / "导出.si"), testing::readFile(fixture));
    // The two entries are the saved copy and the exported file. A temporary file left by either
    // write would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << "no temporary file left";
}

}  // namespace
}  // namespace qelvane
