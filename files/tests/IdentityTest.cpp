// A save keeps what the user relies on: the file's other names, its owner, attributes and ACLs, the
// file a link names, and it refuses what is not a regular file.

#include "files/FileSystem.h"
#include "testing/FailingDisk.h"
#include "testing/TempDir.h"
#include "testing/Unprivileged.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace qelvane {
namespace {

using testing::AsNobody;
using testing::FailingDisk;
using testing::kNobody;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Uses lstat, so a link is described itself and not the file it names. A failed call is recorded
// as a test failure, but the caller goes on with a zeroed struct.
struct stat statOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Gives an empty string for a success, so a comparison with an expected message also fails when a
// save that had to be refused went through.
std::string errorText(const Result<>& result) {
    return result ? std::string() : toUtf8(result.error().message());
}

// Builds the whole message, quotation marks and full stops included, so the tests pin its exact
// wording: "无法写入文件", "/t/x.si" and "文件是只读的。" give "无法写入文件“/t/x.si”。文件是只读的。".
std::string expected(std::string_view what, const std::filesystem::path& path, std::string_view reason) {
    return std::string(what) + "“" + path.string() + "”。" + std::string(reason);
}

// A folder shared by the test's users, with the state folder for the copies in it.
class SharedFolder : public TempDir {
  public:
    // The modes are set with chmod because the umask cuts down those of a newly created folder,
    // and another user must be able to write here. The environment variable belongs to the whole
    // process, so of two such folders alive at once the later one would receive the copies of
    // both.
    SharedFolder() {
        ::chmod(path().c_str(), 0777);
        state_ = path() / "state";
        std::filesystem::create_directory(state_);
        ::chmod(state_.c_str(), 0777);
        ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
    }
    // A copy's destructor would unset the variable while the first object still relies on it.
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    ~SharedFolder() { ::unsetenv("XDG_STATE_HOME"); }
    // No copy of old bytes is left behind.
    bool noCopies() const { return namesIn(state_ / "qelvane").empty(); }

  private:
    std::filesystem::path state_;
};

// Each case states whether the inode must survive: a kept inode means the file was written in
// place, a new one that another file took its name. Content, owner, group, mode and the folder's
// names must come out right either way. The cases give files to another user, which takes root's
// rights.
TEST(Identity, ASaveKeepsTheFileWhereReplacingItWouldChangeIt) {
    struct Case {
        const char* name;
        // Makes the file to save (and what shares it); the saver runs as nobody when `asNobody`.
        std::function<void(const std::filesystem::path& folder, const std::filesystem::path& file)> make;
        bool asNobody;
        bool keepsInode;  // written in place
    };
    const Case cases[] = {
        {"a second hard link",
         [](const auto& folder, const auto& file) {
             // Putting a new file under one name would leave the other name on the old inode with
             // the old bytes.
             writeFile(file, "old bytes");
             std::filesystem::create_hard_link(file, folder / "other name.si");
         },
         false, true},
        {"another user's file, saved by root",
         [](const auto&, const auto& file) {
             // Root can give a new file to the old owner, so nothing is lost by replacing it and a
             // new inode is expected.
             writeFile(file, "old bytes");
             // A failed ASSERT leaves just this lambda, which has to return void for it; the loop
             // below then still runs the save.
             ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
             ::chmod(file.c_str(), 0640);
         },
         false, false},
        {"root's writable file, saved by another user",
         [](const auto&, const auto& file) {
             // An ordinary user cannot give a new file to root, so the owner survives only if the
             // existing file is written.
             writeFile(file, "old bytes");
             ::chmod(file.c_str(), 0666);
         },
         true, true},
        {"a writable file in a sticky folder of root's",
         [](const auto& folder, const auto& file) {
             ::chmod(folder.c_str(), 01777);
             // In a sticky folder a user may not rename over a file when neither the file nor the
             // folder is theirs, though mode 0646 lets others write its bytes.
             writeFile(file, "old bytes");
             ::chmod(file.c_str(), 0646);
         },
         true, true},
        {"a writable file in a folder one may not write",
         [](const auto& folder, const auto& file) {
             // Here the saver owns the file but can neither create a name beside it nor rename
             // over it, as 0755 leaves the folder's writing to its owner.
             writeFile(file, "old bytes");
             ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
             ::chmod(folder.c_str(), 0755);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, since the cases change the permissions of the folder as
        // well as of the file.
        SharedFolder dir;
        // The file lives one level down, so that the state folder does not show up among the names
        // compared below.
        const auto folder = dir / "folder";
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0777);
        const auto file = folder / "专家.si";
        c.make(folder, file);
        // Taken after the case has set owner, mode and links, so these are the values the save has
        // to preserve.
        const struct stat before = statOf(file);
        const std::set<std::string> names = namesIn(folder);
        Result<> saved;
        // The inner block ends the life of the AsNobody object right after the save, before the
        // checks begin.
        if (c.asNobody) {
            AsNobody nobody;
            saved = nativeFileSystem().replace(file, "the new, longer bytes");
        } else {
            saved = nativeFileSystem().replace(file, "the new, longer bytes");
        }
        ASSERT_TRUE(saved) << errorText(saved);
        EXPECT_EQ(readFile(file), "the new, longer bytes");
        const struct stat after = statOf(file);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Checks both directions: where keepsInode is false, an unchanged inode number is a
        // failure too.
        EXPECT_EQ(after.st_ino == before.st_ino, c.keepsInode);
        // Equal sets mean that no temporary file stayed and no name was lost.
        EXPECT_EQ(namesIn(folder), names);
        EXPECT_TRUE(dir.noCopies());
        // True for the hard link case, where the second name must show the new bytes as well.
        if (before.st_nlink > 1) {
            EXPECT_EQ(readFile(folder / "other name.si"), "the new, longer bytes");
        }
    }
}

// In a set-group-id folder a new file takes the folder's group; the replaced file keeps its own.
TEST(Identity, TheGroupIsKeptInASetGroupIdFolder) {
    TempDir dir;
    const auto folder = dir / "shared";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), kNobody), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    const auto file = folder / "x.si";
    writeFile(file, "old");
    // The file was created in the set-group-id folder and so took the folder's group. It gets the
    // process's own group here, so that a save which makes a new file and leaves its group alone
    // is caught.
    ASSERT_EQ(::chown(file.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_TRUE(nativeFileSystem().replace(file, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, ::getegid());
    EXPECT_EQ(readFile(file), "new");
}

TEST(Identity, ExtendedAttributesAndAclsAreKept) {
    TempDir dir;
    const auto file = dir / "x.si";
    writeFile(file, "old");
    // An ACL that lets nobody read: the owner, the named user, the group, the mask and the others.
    struct Entry {
        // Matches one entry of the kernel's ACL attribute: 2 + 2 + 4 bytes without padding, so the
        // struct can be appended as raw bytes.
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    // The kernel expects the entries in ascending order of their tags. The id counts for the named
    // user alone; the others carry ~0u. Permission 6 is read and write, 4 is read.
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, kNobody}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}};
    // The header is four bytes long. The length is given because a plain C string would end at the
    // first zero byte. With five entries the value has 4 + 5 * 8 = 44 bytes.
    std::string acl("\x02\x00\x00\x00", 4);
    for (const Entry& e : entries) {
        acl.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    ASSERT_EQ(::setxattr(file.c_str(), "user.qelvane.note", "kept", 4, 0), 0) << std::strerror(errno);

    ASSERT_TRUE(nativeFileSystem().replace(file, "new"));
    EXPECT_EQ(readFile(file), "new");
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"system.posix_acl_access", acl},
                                      {"user.qelvane.note", "kept"}}) {
        // Room enough for both values. A longer one would make getxattr return -1, which the
        // assertion below reports.
        char buffer[256];
        const ssize_t n = ::getxattr(file.c_str(), name, buffer, sizeof buffer);
        ASSERT_GE(n, 0) << name;
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), value) << name;
    }
}

TEST(Identity, LinksLeadToTheFileTheyName) {
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    // A relative target is resolved from the link's own folder. The file does not exist yet, so
    // the save has to create it at the far end of the link.
    std::filesystem::create_symlink("data/made.si", dir / "dangling.si");
    // Two kinds of loop: a link that names itself, and a pair where a.si leads to b.si and back.
    std::filesystem::create_symlink("loop.si", dir / "loop.si");
    std::filesystem::create_symlink("a.si", dir / "b.si");
    std::filesystem::create_symlink("b.si", dir / "a.si");

    ASSERT_TRUE(nativeFileSystem().replace(dir / "dangling.si", "made"));
    // A save that renamed its new file over the link would turn it into a regular file and leave
    // data/made.si missing.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.si"));
    EXPECT_EQ(readFile(dir / "data" / "made.si"), "made");

    for (const char* name : {"loop.si", "a.si"}) {
        const Result<> saved = nativeFileSystem().replace(dir / name, "x");
        EXPECT_EQ(errorText(saved),
                  expected("无法创建文件", dir / name, "链接的层次太多，可能是链接指向了自己。"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
    }
}

TEST(Identity, OnlyARegularFileIsWritten) {
    TempDir dir;
    // An ordinary open of a pipe for writing waits for a reader, so a save that did not look at
    // the type first could hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.si").c_str(), 0666), 0);
    ASSERT_EQ(::mknod((dir / "null.si").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and the last byte is left out of the copy, so the path stays
    // terminated even when it is cut short.
    std::strncpy(address.sun_path, (dir / "socket.si").c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket's entry in the folder.
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("null.si", dir / "link to a device.si");
    std::filesystem::create_symlink("pipe.si", dir / "link to a pipe.si");

    for (const char* name : {"pipe.si", "null.si", "socket.si", "link to a device.si", "link to a pipe.si"}) {
        SCOPED_TRACE(name);
        const Result<> saved = nativeFileSystem().replace(dir / name, "bytes");
        EXPECT_EQ(errorText(saved),
                  expected("无法创建文件", dir / name, "这不是普通文件（可能是设备、管道或套接字）。"));
    }
    // The types are looked at again because a rename over one of these names would have put a
    // regular file in its place.
    EXPECT_TRUE(S_ISFIFO(statOf(dir / "pipe.si").st_mode));
    EXPECT_TRUE(S_ISCHR(statOf(dir / "null.si").st_mode));
    EXPECT_TRUE(S_ISSOCK(statOf(dir / "socket.si").st_mode));
    // Three special files and two links.
    EXPECT_EQ(namesIn(dir.path()).size(), 5u) << "no temporary file is left";
    ::close(server);
}

// Root may write a file whatever its mode says, so a failing open cannot be relied on for the
// refusal; the mode itself has to be examined.
TEST(Identity, AFileWithoutWritePermissionIsRefusedAlsoForRoot) {
    TempDir dir;
    const auto file = dir / "只读.si";
    writeFile(file, "old");
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(errorText(nativeFileSystem().replace(file, "new")),
              expected("无法写入文件", file, "文件是只读的。"));
    EXPECT_EQ(readFile(file), "old");
}

TEST(Identity, AWriteInPlaceThatFailsPutsTheOldBytesBack) {
    for (const bool flushFails : {false, true}) {
        SCOPED_TRACE(flushFails ? "flush fails" : "disk full midway");
        SharedFolder dir;
        const auto file = dir / "x.si";
        const std::string old(10000, 'o');
        writeFile(file, old);
        // The second name forces the save to write in place, where a failure can leave old and new
        // bytes mixed.
        std::filesystem::create_hard_link(file, dir / "y.si");
        FailingDisk disk;
        disk.chunk = 1000;
        // The first round keeps the default capacity so that the flush is what fails. The second
        // sets 3000, far below the 20000 new bytes, to stop the save partway.
        disk.capacity = flushFails ? disk.capacity : 3000;
        disk.flushFails = flushFails;
        const Result<> saved = disk.replace(file, std::string(20000, 'n'));
        EXPECT_EQ(errorText(saved),
                  expected("无法写入文件", file, flushFails ? "设备 I/O 错误。" : "磁盘空间不足。"));
        // Compares all 10000 bytes, so both a leftover of new bytes and a wrong length would show.
        EXPECT_EQ(readFile(file), old);
        EXPECT_EQ(readFile(dir / "y.si"), old);
        EXPECT_TRUE(dir.noCopies());
    }
}

TEST(Identity, TheTemporaryFilesOfAKilledSaveAreRemovedOnTheNextSave) {
    TempDir dir;
    writeFile(dir / "x.si", "old");
    // The first two match the saved file's name between a leading dot and a number, and must go.
    // The others stay: one has a word for the number, one belongs to y.si, one lacks the dot.
    for (const char* name :
         {".x.si.123.tmp", ".x.si.4567.tmp", ".x.si.running.tmp", ".y.si.1.tmp", "x.si.1.tmp"}) {
        writeFile(dir / name, "left behind");
    }
    // A save still running holds its temporary file locked; that one stays.
    const int running = ::open((dir / ".x.si.999.tmp").c_str(), O_WRONLY | O_CREAT, 0644);
    // The lock belongs to this open descriptor, so it conflicts with a lock tried through another
    // one even in the same process. It must stay open until the save is done.
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    ASSERT_TRUE(nativeFileSystem().replace(dir / "x.si", "new"));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"x.si", ".x.si.999.tmp", ".x.si.running.tmp",
                                                          ".y.si.1.tmp", "x.si.1.tmp"}));
    ::close(running);
}

TEST(Identity, AFileLargerThanTheLimitIsRefusedWithoutReadingIt) {
    TempDir dir;
    const auto sparse = dir / "sparse.si";
    writeFile(sparse, "");
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);  // 1 GB that takes no room on the disk
    // The limit is 536870912 bytes, half the file's size, and returns in the message as 512 MB.
    const Result<std::string> read = nativeFileSystem().read(sparse, std::uint64_t{512} << 20);
    ASSERT_FALSE(read);
    EXPECT_EQ(toUtf8(read.error().message()), expected("无法打开文件", sparse, "文件太大，超过了 512 MB。"));
}

}  // namespace
}  // namespace qelvane
