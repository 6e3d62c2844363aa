/*
 * Checks the on-disk file system on real temporary folders: a replacement must put the whole new
 * content in place or leave the old file untouched, with no temporary file behind in either case.
 * FailingDisk passes its calls on to the real disk but can shorten writes, run full or fail to
 * flush. Some tests call replace and read directly, while others go through the save handlers with
 * a scripted user interface and look at the error box. The permission test does its work in a
 * forked child, since it may have to give up root first.
 */
#include "datafile/DataFile.h"
#include "datafile/FileCommands.h"
#include "datafile/FileSystem.h"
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

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A disk that takes at most `chunk` bytes a call, fills up after `capacity` bytes, or fails to flush.
class FailingDisk : public NativeFileSystem {
  public:
    // The defaults set no limit, so a new FailingDisk acts like the real disk until a test changes
    // a field.
    std::size_t chunk = std::numeric_limits<std::size_t>::max();
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    bool flushFails = false;
    // Bytes accepted so far. It is not reset between files, so capacity counts for the whole life
    // of the object.
    std::size_t written = 0;

  protected:
    long writeSome(int fd, const char* data, std::size_t size) override {
        if (written >= capacity) {
            errno = ENOSPC;
            return -1;
        }
        // written is below capacity here, so the subtraction cannot wrap around.
        const long n = NativeFileSystem::writeSome(fd, data, std::min({size, chunk, capacity - written}));
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        }
        return n;
    }
    int flushToDisk(int fd) override {
        if (flushFails) {
            errno = EIO;
            return -1;
        }
        return NativeFileSystem::flushToDisk(fd);
    }
};

// A set makes the comparison independent of the order in which the folder is listed. Hidden names
// are included, so a leftover temporary file shows up even if its name starts with a dot.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string sampleFile() {
    return outputText(testing::filledForm({"第一行", "第二行"}, true));
}

TEST(NativeFileSystem, ReplaceCreatesAndReplacesWithoutLeavingATemporaryFile) {
    TempDir dir;
    NativeFileSystem files;
    const auto path = dir / "专家.si";
    files.replace(path, "first, longer content");
    EXPECT_EQ(readFile(path), "first, longer content");
    // The comparison below builds the sample a second time, so it relies on sampleFile giving the
    // same bytes on each call.
    files.replace(path, sampleFile());
    EXPECT_EQ(readFile(path), sampleFile());
    // Empty content must still replace the file: neither skipping the write nor leaving a tail of
    // the old bytes would pass.
    files.replace(path, "");
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"专家.si"});
    const std::string longest(252, 'n');  // with ".si" at the limit of a file name
    // 252 + 3 = 255 bytes, so a temporary name made by lengthening the target's own name would be
    // refused by the system.
    files.replace(dir / (longest + ".si"), "x");
    EXPECT_EQ(readFile(dir / (longest + ".si")), "x");
    EXPECT_TRUE(files.isFile(path));
    EXPECT_FALSE(files.isFile(dir.path()));
    EXPECT_FALSE(files.isFile(dir / "none.si"));
}

// The mode is set with chmod, which the umask does not touch. A new file created with 0666 under a
// umask of 022 would get 0644, so 0640 shows that the old mode was carried over.
TEST(NativeFileSystem, ReplaceKeepsThePermissionsAndFollowsLinks) {
    TempDir dir;
    NativeFileSystem files;
    const auto target = dir / "target.si";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    const auto link = dir / "link.si";
    std::filesystem::create_symlink(target, link);

    files.replace(link, "new");
    // Renaming a new file onto the link's own name would have turned the link into a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"link.si", "target.si"}));
}

TEST(NativeFileSystem, ShortWritesStillWriteEverything) {
    TempDir dir;
    FailingDisk disk;
    // With 7 bytes a call, 20 bytes would need three calls (7, 7, 6), so the writer has to go on
    // from where the last call stopped.
    disk.chunk = 7;
    disk.replace(dir / "a.si", sampleFile());
    EXPECT_EQ(readFile(dir / "a.si"), sampleFile());
}

TEST(NativeFileSystem, AFailedWriteLeavesTheOldFileExactlyAsItWas) {
    struct Case {
        const char* name;
        // A function rather than a path, because each case gets its own temporary folder inside
        // the loop.
        std::function<std::filesystem::path(const TempDir&)> target;
        std::function<void(FailingDisk&)> disk;
        const char* message;
    };
    const Case cases[] = {
        {"missing folder", [](const TempDir& d) { return d / "没有的文件夹" / "x.si"; }, [](FailingDisk&) {},
         "无法创建文件"},
        {"name of a folder",
         [](const TempDir& d) {
             std::filesystem::create_directory(d / "folder.si");
             return d / "folder.si";
         },
         [](FailingDisk&) {}, "无法创建文件"},
        {"disk full midway", [](const TempDir& d) { return d / "x.si"; },
         [](FailingDisk& disk) {
             // The calls take 50, 50 and 20 bytes and the next one fails with ENOSPC. This needs a
             // sample of more than 120 bytes; a shorter one would fit and no error would come.
             disk.chunk = 50;
             disk.capacity = 120;
         },
         "无法写入文件"},
        {"flush fails", [](const TempDir& d) { return d / "x.si"; },
         [](FailingDisk& disk) { disk.flushFails = true; }, "无法写入文件"},
    };
    // Matched to the cases by index, so a new case needs its reason at the same position.
    const char* reasons[] = {"系统找不到指定的路径。", "这是一个文件夹，不是文件。", "磁盘空间不足。",
                             "设备 I/O 错误。"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "x.si", "the old content\r\n");
        const std::filesystem::path target = c.target(dir);
        // Taken after c.target has run, because the folder case creates folder.si there and it
        // must count as present before the write.
        const std::set<std::string> before = namesIn(dir.path());
        FailingDisk disk;
        c.disk(disk);
        try {
            disk.replace(target, sampleFile());
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.message(),
                      gbk(c.message) + gbk("“") + displayPath(target) + gbk("”。") + gbk(reasons[i]));
        }
        // In the first two cases x.si is a bystander; in the last two it is the target itself.
        EXPECT_EQ(readFile(dir / "x.si"), "the old content\r\n");
        EXPECT_EQ(namesIn(dir.path()), before) << "the temporary file is removed";
    }
}

// The same failure seen from the save button: the script supplies a path and one yes. The second
// box must be the confirmation and the third the error, while the first is only counted.
TEST(NativeFileSystem, ExportOntoAFailingDiskReportsTheErrorAndKeepsTheFile) {
    TempDir dir;
    const auto path = dir / "report.si";
    writeFile(path, "the old content\r\n");
    FailingDisk disk;
    disk.capacity = 10;
    const FileServices services{disk, [] { return TimeOfDay{8, 0, 0}; }};
    Form form = testing::filledForm({"成就"}, false);
    testing::ScriptedUi ui(&form);
    ui.saveAnswers.push_back(path);
    ui.answers.push_back(true);
    btnSaveClick(form, ui, services);
    // Fatal on purpose: the lines below index the boxes and must not run when there are fewer.
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[1].kind, testing::BoxKind::Confirm);
    EXPECT_EQ(ui.boxes[2].kind, testing::BoxKind::Error);
    EXPECT_EQ(ui.boxes[2].text, gbk("无法写入文件“") + displayPath(path) + gbk("”。磁盘空间不足。"));
    EXPECT_EQ(readFile(path), "the old content\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"report.si"});
}

// Runs `check` in this (forked) process as a user without special rights, as the person at the desktop
// is: as root no permission would stop a write. Exits 0 when the check passed.
[[noreturn]] void runUnprivileged(const std::function<std::string()>& check) {
    // The group goes first, because after setuid has given up root the process may no longer
    // change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        std::fprintf(stderr, "cannot drop privileges\n");
        std::_Exit(2);
    }
    const std::string failure = check();
    std::fprintf(stderr, "%s\n", failure.c_str());
    // _Exit skips exit handlers and static destructors, which the forked child shares as copies
    // with the test process.
    std::_Exit(failure.empty() ? 0 : 1);
}

// Two opposite cases. In the first the file is writable but its folder is not, so no temporary
// file can be made beside it. In the second the folder is writable, so a rename would succeed
// although the file is read-only; the save must heed the file's own mode. The outer folder gets
// 0755 so that the unprivileged child can pass through it.
TEST(NativeFileSystemDeathTest, ReadOnlyFileOrFolderIsNotReplaced) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const auto readOnlyFolder = dir / "只读文件夹";
    std::filesystem::create_directory(readOnlyFolder);
    writeFile(readOnlyFolder / "x.si", "the old content\r\n");
    ::chmod((readOnlyFolder / "x.si").c_str(), 0666);  // the file itself may be written
    ::chmod(readOnlyFolder.c_str(), 0555);
    const auto writableFolder = dir / "可写文件夹";
    std::filesystem::create_directory(writableFolder);
    writeFile(writableFolder / "x.si", "the old content\r\n");
    ::chmod((writableFolder / "x.si").c_str(), 0444);
    ::chmod(writableFolder.c_str(), 0777);

    for (const auto& path : {readOnlyFolder / "x.si", writableFolder / "x.si"}) {
        SCOPED_TRACE(path.string());
        // The check returns a text instead of using EXPECT macros, because a failure recorded in
        // the child's memory never reaches the parent; only the exit code and stderr do.
        EXPECT_EXIT(
            runUnprivileged([&path]() -> std::string {
                Form form = testing::filledForm({"成就"}, false);
                form.currentFileName = path;
                testing::ScriptedUi ui(&form);
                ButtonSaveClick(form, ui, FileServices{nativeFileSystem(), [] { return TimeOfDay{}; }});
                if (ui.boxes.size() != 1 || ui.boxes[0].kind != testing::BoxKind::Error) {
                    return "expected exactly one error box";
                }
                const Text expected = gbk("无法创建文件“") + displayPath(path) + gbk("”。拒绝访问。");
                if (ui.boxes[0].text != expected) {
                    return "error text: " + toUtf8(ui.boxes[0].text);
                }
                if (readFile(path) != "the old content\r\n") {
                    return "the old file changed";
                }
                // The folder held only x.si, so a second name means a leftover.
                if (namesIn(path.parent_path()).size() != 1) {
                    return "a temporary file was left";
                }
                return {};
            }),
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(NativeFileSystem, ReadGivesTheBytesOrAnError) {
    TempDir dir;
    NativeFileSystem files;
    // The explicit length keeps the zero byte; without it the string would end after the first
    // letter.
    const std::string bytes("a\0b\r\n\xFF", 6);
    writeFile(dir / "a.si", bytes);
    EXPECT_EQ(files.read(dir / "a.si"), bytes);
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
    // of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.si").c_str(), 0644), 0);
    for (const auto& path : {dir / "missing.si", dir.path(), dir / "pipe.si"}) {
        try {
            files.read(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileError& error) {
            // rfind with position 0 tests for a prefix; the reason after the path is left open.
            EXPECT_EQ(
                error.message().bytes().rfind(gbk("无法打开文件“").bytes() + displayPath(path).bytes(), 0),
                0u);
        }
    }
}

TEST(NativeFileSystem, DisplayPathKeepsWhatTheCodePageHolds) {
    EXPECT_EQ(displayPath("/数据/专家.si"), gbk("/数据/专家.si"));
    // The emoji is valid UTF-8 of four bytes but has no GBK form, and gives a single question
    // mark.
    EXPECT_EQ(displayPath("/数据😀/a.si"), gbk("/数据?/a.si"));
    // FF gives one question mark and the cut-off sequence E4 B8 another. The expected literal is
    // split because two question marks followed by a slash form a trigraph.
    EXPECT_EQ(displayPath(std::string("/a\xFF\xE4\xB8/b", 7)), Text("/a?"
                                                                    "?/b"));
}

}  // namespace
}  // namespace qelvane
