/*
 * Runs the save and export commands against files on a real temporary folder while the write is
 * made to fail or the permissions forbid it. Each case stores a file, runs one command with
 * scripted answers, then compares the boxes shown, the bytes on disk and the names left in the
 * folder. The first test puts a failing disk behind the commands. The second uses the native file
 * system in a forked child, because it gives up root rights and sets an environment variable that
 * must not reach the test process.
 */
#include "datafile/DataFile.h"
#include "datafile/FileCommands.h"
#include "files/FileSystem.h"
#include "testing/FailingDisk.h"
#include "testing/Samples.h"
#include "testing/ScriptedUi.h"
#include "testing/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace qelvane {
namespace {

using testing::FailingDisk;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A save or export that fails part way through the bytes, or at the flush, shows the file layer's error
// and no success, and leaves the file read before exactly as it was, with no temporary file beside it.
TEST(SavingOnAFailingDisk, TheErrorIsShownAndTheFileIsKept) {
    const struct {
        const char* name;
        bool save;
        bool flushFails;
        const char* reason;
    } cases[] = {
        {"save, disk full midway", true, false, "磁盘空间不足。"},
        {"export, disk full midway", false, false, "磁盘空间不足。"},
        {"save, flush fails", true, true, "设备 I/O 错误。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "imported.si";
        // The stored form is locked, so importing it sets formLocked, and the last check can tell
        // that a failed write did not change the lock.
        const std::string stored = outputText(testing::filledForm({"成就", "第二行"}, true));
        writeFile(path, stored);
        Form form;
        testing::ScriptedUi reading(&form);
        importPath(form, reading, path, FileServices{nativeFileSystem(), [] { return TimeOfDay{}; }});
        ASSERT_TRUE(reading.boxes.empty());
        // The edit makes the form differ from the file. Without it a completed write could leave
        // the same bytes as before, and the comparison with stored would prove nothing.
        form.setText(idx::edit1, gbk("改过的名字"));

        FailingDisk disk;
        disk.chunk = 100;
        // Half of the stored size makes the disk run full after some bytes have gone out. For the
        // flush case the disk keeps its default capacity, so that the error comes from the flush.
        disk.capacity = c.flushFails ? disk.capacity : stored.size() / 2;
        disk.flushFails = c.flushFails;
        const FileServices services{disk, [] { return TimeOfDay{8, 0, 0}; }};
        testing::ScriptedUi ui(&form);
        if (c.save) {
            ButtonSaveClick(form, ui, services);
        } else {
            // Export is sent to the very file that was imported. That file exists, so the command
            // also asks whether to replace it, and the queued true lets it go on to the write.
            ui.saveAnswers.push_back(path);
            ui.answers.push_back(true);
            btnSaveClick(form, ui, services);
        }
        ASSERT_FALSE(ui.boxes.empty());
        // Success texts are shown as Message boxes, so no box of that kind may appear. The
        // export's dialog and question may come before the error, which is why only the last box
        // is checked for its text.
        for (const auto& box : ui.boxes) {
            EXPECT_NE(box.kind, testing::BoxKind::Message) << toUtf8(box.text);
        }
        EXPECT_EQ(ui.boxes.back().kind, testing::BoxKind::Error);
        EXPECT_EQ(ui.boxes.back().text,
                  gbk("无法写入文件“") + displayPath(path) + gbk("”。") + gbk(c.reason));
        EXPECT_EQ(ui.boxes.back().at, std::nullopt);
        EXPECT_GT(disk.written, 0u) << "the failure came after some bytes";
        EXPECT_EQ(readFile(path), stored);
        // The whole set of names is compared, so a leftover temporary file would show up as a
        // second entry.
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"imported.si"});
        EXPECT_EQ(form.currentFileName, path);
        EXPECT_TRUE(form.formLocked);
    }
}

// Runs `check` in this (forked) process as a user without special rights, as the person at the desktop
// is: as root no permission would stop a write. Exits 0 when the check passed.
[[noreturn]] void runUnprivileged(const std::function<std::string()>& check, bool unprivileged = true) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. A process that is not root has nothing to give up and goes straight on. Exit code
    // 2 keeps a failed drop apart from a failed check, which gives 1.
    if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        std::fprintf(stderr, "cannot drop privileges\n");
        std::_Exit(2);
    }
    const std::string failure = check();
    std::fprintf(stderr, "%s\n", failure.c_str());
    // _Exit runs no destructors or exit handlers, so the child does not clean up what belongs to
    // the parent. The text printed before is not lost, since stderr is unbuffered.
    std::_Exit(failure.empty() ? 0 : 1);
}

// Saving as a person without special rights: a writable file in a folder one may not write is written
// in place; a file without write permission is refused, and so it is for root.
TEST(NativeFileSystemDeathTest, SavingIntoAReadOnlyFolderOrFile) {
    // The folder gets mode 0755 so that the user with id 65534 can pass through it to the files
    // below.
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The child's XDG_STATE_HOME points here, and everyone may write to it, so a copy that a save
    // leaves under it can be found by the check.
    const auto state = dir / "state";
    std::filesystem::create_directory(state);
    ::chmod(state.c_str(), 0777);
    // Nothing can be created or renamed in this folder without special rights, so replacing the
    // file by a temporary one is impossible. The file is made before the folder loses its write
    // permission.
    const auto readOnlyFolder = dir / "只读文件夹";
    std::filesystem::create_directory(readOnlyFolder);
    writeFile(readOnlyFolder / "x.si", "the old content\r\n");
    ::chmod((readOnlyFolder / "x.si").c_str(), 0666);  // the file itself may be written
    ::chmod(readOnlyFolder.c_str(), 0555);
    // The reverse setup: the folder would allow a new file to be renamed over x.si, yet the file's
    // own mode 0444 must be respected.
    const auto writableFolder = dir / "可写文件夹";
    std::filesystem::create_directory(writableFolder);
    writeFile(writableFolder / "x.si", "the old content\r\n");
    ::chmod((writableFolder / "x.si").c_str(), 0444);
    ::chmod(writableFolder.c_str(), 0777);

    const Form form = testing::filledForm({"成就"}, false);
    // The last row keeps the rights of the test process. Root is not stopped by mode 0444, so
    // there the refusal cannot come from a failed open.
    const struct {
        std::filesystem::path path;
        bool unprivileged;
        bool saved;
    } cases[] = {
        {readOnlyFolder / "x.si", true, true},
        {writableFolder / "x.si", true, false},
        {writableFolder / "x.si", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + (c.unprivileged ? " as nobody" : " as root"));
        // EXPECT_EXIT runs the block in a child process, so the dropped rights and the changed
        // environment end with it and the next case starts with the original ones.
        EXPECT_EXIT(
            {
                ::setenv("XDG_STATE_HOME", state.c_str(), 1);
                runUnprivileged(
                    [&]() -> std::string {
                        Form saving = form;
                        saving.currentFileName = c.path;
                        testing::ScriptedUi ui(&saving);
                        ButtonSaveClick(saving, ui,
                                        FileServices{nativeFileSystem(), [] { return TimeOfDay{}; }});
                        if (ui.boxes.size() != 1) {
                            return "expected exactly one box";
                        }
                        const Text expected =
                            c.saved ? gbk("保存完毕。")
                                    : gbk("无法写入文件“") + displayPath(c.path) + gbk("”。文件是只读的。");
                        if (ui.boxes[0].text != expected) {
                            return "box text: " + toUtf8(ui.boxes[0].text);
                        }
                        if (readFile(c.path) != (c.saved ? outputText(form) : "the old content\r\n")) {
                            return "the file does not hold what it should";
                        }
                        if (namesIn(c.path.parent_path()).size() != 1 ||
                            !namesIn(state / "qelvane").empty()) {
                            return "a temporary file or a copy was left";
                        }
                        // An empty string means success, which runUnprivileged turns into the exit
                        // code 0 expected below.
                        return {};
                    },
                    c.unprivileged);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace qelvane
