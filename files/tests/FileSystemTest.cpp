/*
 * Runs NativeFileSystem against real files in temporary folders and afterwards compares the bytes,
 * the names left in the folder and the exact message texts. Failures of the disk come from
 * FailingDisk, and two subclasses here override readSome to change a file in the middle of a
 * reading. Each test makes its own TempDir and file system object, so none depends on another's
 * files. The last two tests need no disk: they check how a path becomes text for messages and for
 * exact storage.
 */
#include "files/FileSystem.h"
#include "testing/FailingDisk.h"
#include "testing/NoFreeDescriptor.h"
#include "testing/TempDir.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qelvane {
namespace {

using testing::FailingDisk;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The largest 64-bit value, which no file size can exceed, so the size check never refuses a file.
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

// Builds the whole expected message in code page 936, the encoding that Error carries. The path
// goes through displayPath, so characters the code page lacks turn into "?" here too.
Text message(std::string_view what, const std::filesystem::path& path, std::string_view reason) {
    return gbk(what) + gbk("“") + displayPath(path) + gbk("”。") + gbk(reason);
}

// Success has to be tested first, because error() may only be called on a failed result. The text
// becomes UTF-8 so that a failed assertion prints readably.
template <typename T>
std::string errorText(const Result<T>& result) {
    return result ? std::string("no error") : toUtf8(result.error().message());
}

// 32 bytes with CR LF line ends and multi-byte characters, so a translation of line ends or a cut
// in the text shows up in the comparison.
const std::string kContent = "第一行\r\n第二行\r\n-1\r\nv3.0\r\n";

TEST(FileSystem, ReplaceCreatesAndReplacesWithoutLeavingATemporaryFile) {
    TempDir dir;
    NativeFileSystem files;
    const auto path = dir / "专家.si";
    ASSERT_TRUE(files.replace(path, "first, longer content"));
    EXPECT_EQ(readFile(path), "first, longer content");
    ASSERT_TRUE(files.replace(path, kContent));
    EXPECT_EQ(readFile(path), kContent);
    // Going from 32 bytes to none shows that nothing of the old length survives and that an empty
    // write still counts as a replacement.
    ASSERT_TRUE(files.replace(path, ""));
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"专家.si"});
    // 252 + 3 = 255 bytes. A temporary name made by just adding a suffix to this one would be too
    // long to create.
    const std::string longest(252, 'n');  // with ".si" at the limit of a file name
    ASSERT_TRUE(files.replace(dir / (longest + ".si"), "x"));
    EXPECT_EQ(readFile(dir / (longest + ".si")), "x");
    EXPECT_TRUE(files.isFile(path));
    EXPECT_FALSE(files.isFile(dir.path()));
    EXPECT_FALSE(files.isFile(dir / "none.si"));
}

TEST(FileSystem, AStreamedWriteReachesTheFileOnlyAtCommit) {
    TempDir dir;
    NativeFileSystem files;
    const auto path = dir / "report.pdf";
    writeFile(path, "old");
    {
        auto writer = files.write(path);
        ASSERT_TRUE(writer) << errorText(writer);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(writer.value()->write("0123456789"));
        }
        // The writer has taken all 10,000 bytes by now, yet a reader that opens the path still
        // gets the old file.
        EXPECT_EQ(readFile(path), "old");
        ASSERT_TRUE(writer.value()->commit());
    }
    EXPECT_EQ(readFile(path).size(), 10000u);
    {
        // This writer is destroyed at the end of the block without a commit. The size must stay
        // 10,000, and the folder must hold no second name.
        auto abandoned = files.write(path);
        ASSERT_TRUE(abandoned);
        ASSERT_TRUE(abandoned.value()->write("never committed"));
    }
    EXPECT_EQ(readFile(path).size(), 10000u);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"report.pdf"});
}

TEST(FileSystem, ReplaceKeepsThePermissionsAndFollowsLinks) {
    TempDir dir;
    NativeFileSystem files;
    const auto target = dir / "target.si";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    const auto link = dir / "link.si";
    std::filesystem::create_symlink("target.si", link);

    ASSERT_TRUE(files.replace(link, "new"));
    // A rename over the link itself would put a regular file in its place and leave the target
    // with the old bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, including set-id
    // and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"link.si", "target.si"}));
}

TEST(FileSystem, ShortWritesStillWriteEverything) {
    TempDir dir;
    FailingDisk disk;
    // At 7 bytes a call the 32 bytes of kContent take five calls, 7+7+7+7+4, so the writer has to
    // carry on from where each short write stopped.
    disk.chunk = 7;
    ASSERT_TRUE(disk.replace(dir / "a.si", kContent));
    EXPECT_EQ(readFile(dir / "a.si"), kContent);
}

TEST(FileSystem, AFailedWriteLeavesTheOldFileExactlyAsItWas) {
    struct Case {
        const char* name;
        // A function rather than a path, because the folder is made anew for each case and the
        // case may first have to put something into it.
        std::function<std::filesystem::path(const TempDir&)> target;
        std::function<void(FailingDisk&)> disk;
        const char* message;
        const char* reason;
    };
    const Case cases[] = {
        {"missing folder", [](const TempDir& d) { return d / "没有的文件夹" / "x.si"; }, [](FailingDisk&) {},
         "无法创建文件", "系统找不到指定的路径。"},
        {"name of a folder",
         [](const TempDir& d) {
             std::filesystem::create_directory(d / "folder.si");
             return d / "folder.si";
         },
         [](FailingDisk&) {}, "无法创建文件", "这是一个文件夹，不是文件。"},
        {"disk full midway", [](const TempDir& d) { return d / "x.si"; },
         [](FailingDisk& disk) {
             // Room for 12 of the 32 bytes makes the write fail after a part has gone out, not at
             // the start.
             disk.chunk = 5;
             disk.capacity = 12;
         },
         "无法写入文件", "磁盘空间不足。"},
        {"flush fails", [](const TempDir& d) { return d / "x.si"; },
         [](FailingDisk& disk) { disk.flushFails = true; }, "无法写入文件", "设备 I/O 错误。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "x.si", "the old content\r\n");
        const std::filesystem::path target = c.target(dir);
        // Taken after c.target has run, since that may create folder.si; listed earlier, the names
        // would differ even when nothing was left behind.
        const std::set<std::string> before = namesIn(dir.path());
        FailingDisk disk;
        c.disk(disk);
        const Result<> result = disk.replace(target, kContent);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), message(c.message, target, c.reason));
        EXPECT_EQ(readFile(dir / "x.si"), "the old content\r\n");
        EXPECT_EQ(namesIn(dir.path()), before) << "the temporary file is removed";
    }
}

TEST(FileSystem, ReadGivesTheBytesOrAnError) {
    TempDir dir;
    NativeFileSystem files;
    // The length is given because the second byte is NUL, where a string built from the bare
    // literal would end.
    const std::string bytes("a\0b\r\n\xFF", 6);
    writeFile(dir / "a.si", bytes);
    const Result<std::string> read = files.read(dir / "a.si", kNoLimit);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), bytes);
    // Nobody writes to this pipe, so a reader that opened it in blocking mode would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.si").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.qvr");
    std::filesystem::create_symlink("loop.si", dir / "loop.si");
    // A socket cannot even be opened: the system says ENXIO.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket.si").string();
    // sun_path is a small fixed array. The check comes before the copy so that a long temporary
    // folder fails the test instead of overrunning it, and "less than" leaves room for the closing
    // NUL.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {dir / "missing.si", "系统找不到指定的路径。"},
        {dir.path(), "这是一个文件夹，不是文件。"},
        {dir / "pipe.si", "这不是普通文件（可能是设备、管道或套接字）。"},
        {dir / "zero.qvr", "这不是普通文件（可能是设备、管道或套接字）。"},
        {dir / "loop.si", "链接的层次太多，可能是链接指向了自己。"},
        {dir / "socket.si", "没有这样的设备或地址（可能是套接字，或已拔出的设备）。"},
        {dir / "a.si", "文件太大，超过了 0 MB。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // a.si holds 6 bytes, one more than the limit of 5. The message names the limit in
        // megabytes, hence "0 MB".
        const Result<std::string> failed = files.read(c.path, c.path == dir / "a.si" ? 5 : kNoLimit);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message(), message("无法打开文件", c.path, c.reason));
    }
    ::close(listening);
}

TEST(FileSystem, TheLimitOfOpenFilesIsNamedInChinese) {
    TempDir dir;
    writeFile(dir / "a.si", "x");
    NativeFileSystem files;
    // The lambda confines the shortage of descriptors to the one read; they are free again before
    // the assertions run and the folder is removed.
    const Result<std::string> failed = [&] {
        const testing::NoFreeDescriptor none;
        return files.read(dir / "a.si", kNoLimit);
    }();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              message("无法打开文件", dir / "a.si",
                      "同时打开的文件太多。请关闭一些程序，或提高可打开文件数的上限（ulimit -n）后再试。"));
}

// A file that another program makes longer while it is read, as `yes >> x.si` would.
class GrowingFile : public NativeFileSystem {
  public:
    explicit GrowingFile(std::filesystem::path path) : path_(std::move(path)) {}
    long readSome(int fd, char* data, std::size_t size) override {
        if (++calls_ <= 8) {  // a reading to the end would take the 8 MB that came meanwhile
            // The stream is a temporary, flushed and closed at the end of this statement, so the
            // megabyte is in the file before the real read below.
            std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(1 << 20, 'y');
        }
        // At most 1000 bytes a call, so the 5000 take at least five calls and the file grows
        // before each of them.
        return NativeFileSystem::readSome(fd, data, std::min<std::size_t>(size, 1000));
    }

  private:
    std::filesystem::path path_;
    int calls_ = 0;
};

TEST(FileSystem, ReadingTakesWhatTheFileHeldWhenItWasOpened) {
    TempDir dir;
    const auto path = dir / "growing.si";
    writeFile(path, std::string(5000, 'a'));
    GrowingFile files(path);
    const Result<std::string> read = files.read(path, kNoLimit);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), std::string(5000, 'a'));
}

// Counts the readings and what the reader was told before the first of them.
class CountedReadings : public NativeFileSystem {
  public:
    long readSome(int fd, char* data, std::size_t size) override {
        // The count stands first in the condition so that it goes up on every call. The growth
        // happens inside the first call, after the file was opened and before its first bytes are
        // taken.
        if (++readings == 1 && growAfterFirst > 0) {
            std::ofstream(path, std::ios::binary | std::ios::app) << std::string(growAfterFirst, 'z');
        }
        return NativeFileSystem::readSome(fd, data, size);
    }
    std::filesystem::path path;
    std::size_t growAfterFirst = 0;
    int readings = 0;
};

// A stable reading tells the opened file's size once, before any byte is read, also when the file
// changes and is read again; a file that cannot be opened tells nothing.
TEST(FileSystem, AStableReadingTellsTheSizeOnceBeforeReading) {
    TempDir dir;
    struct Case {
        const char* what;
        std::size_t size;  // 0: no file
        std::size_t growAfterFirst;
        std::vector<std::uint64_t> told;
    };
    const Case cases[] = {
        {"a file", 5000, 0, {5000}},
        {"a file that grows while it is read", 300, 700, {300}},
        {"no file", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedReadings files;
        files.path = dir / (std::string(c.what) + ".si");
        if (c.size > 0) {
            writeFile(files.path, std::string(c.size, 'a'));
        }
        files.growAfterFirst = c.growAfterFirst;
        std::vector<std::uint64_t> told;
        // -1 means the callback has not run; 0 means it ran before any call of readSome.
        int readingsBeforeTold = -1;
        const Result<FileContent> content = files.readStable(files.path, kNoLimit, [&](std::uint64_t size) {
            told.push_back(size);
            readingsBeforeTold = files.readings;
        });
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(content.ok(), c.size > 0);
        if (!told.empty()) {
            EXPECT_EQ(readingsBeforeTold, 0);
        }
        if (c.growAfterFirst > 0) {
            ASSERT_TRUE(content);
            // 300 + 700 = 1000 bytes come back although 300 was told, because the second reading
            // does not tell the size again.
            EXPECT_EQ(content.value().bytes.size(), c.size + c.growAfterFirst);  // read again, whole
        }
    }
}

TEST(FileSystem, DisplayPathKeepsWhatTheCodePageHolds) {
    EXPECT_EQ(displayPath("/数据/专家.si"), gbk("/数据/专家.si"));
    EXPECT_EQ(displayPath("/数据😀/a.si"), gbk("/数据?/a.si"));
    // FF and the cut-off character E4 B8 give one "?" each. In one piece the literal would contain
    // the trigraph for a backslash, which some compiler modes replace.
    EXPECT_EQ(displayPath(std::string("/a\xFF\xE4\xB8/b", 7)), Text("/a?"
                                                                    "?/b"));
}

// A path's text names it exactly: bytes that are no UTF-8 show as a stand-in with their value, a name's
// own U+FFFD too, so that no two paths give one text and the text gives the path back.
TEST(FileSystem, PathTextKeepsEveryByteAndShowsAStandIn) {
    struct Case {
        std::string bytes, text;
    };
    const std::string standIn = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"/数据/专家.si", "/数据/专家.si"},
        {"/收到/\xD5\xC5\xC8\xFD.si",
         "/收到/" + standIn + "D5" + standIn + "C5" + standIn + "C8" + standIn + "FD.si"},
        {"/a\xFF/b", "/a" + standIn + "FF/b"},
        {"/cut\xE4\xB8", "/cut" + standIn + "E4" + standIn + "B8"},
        {"/overlong\xC0\xAF", "/overlong" + standIn + "C0" + standIn + "AF"},
        {"/surrogate\xED\xA0\x80", "/surrogate" + standIn + "ED" + standIn + "A0" + standIn + "80"},
        {"/own" + standIn + "D5", "/own" + standIn + "EF" + standIn + "BF" + standIn + "BD" + "D5"},
        {"/emoji😀\xF4\x90\x80\x80",
         "/emoji😀" + standIn + "F4" + standIn + "90" + standIn + "80" + standIn + "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pathText(c.bytes), c.text);
        // The way back is compared on native(), the raw bytes of the path.
        EXPECT_EQ(pathFromText(c.text).native(), c.bytes);
    }
    // Two experts' names in code page 936 bytes stay two paths.
    EXPECT_NE(pathText("/\xD5\xC5\xC8\xFD.si"), pathText("/\xC0\xEE\xCB\xC4.si"));
}

}  // namespace
}  // namespace qelvane
