/*
 * Holds the batch examination of data files against the window's own check, and the search for
 * files against lists and a plain walk. For the contents, windowsFirstBox imports the same bytes
 * that examineBytes gets and clicks the window's check, and the two first findings must agree. For
 * the search, the tests build trees with pipes, links and locked folders and compare the files
 * found in order, by way of pathsOf. Where a folder must be unreadable, the search runs inside an
 * AsNobody scope and its result is kept outside, so that the comparison happens once the scope has
 * ended.
 */
#include "panel/Examine.h"

#include "check/ContentCheck.h"
#include "datafile/DataFile.h"
#include "files/Failure.h"
#include "panel/Discover.h"
#include "panel/Fields.h"
#include "panel/tests/Samples.h"
#include "testing/ScriptedUi.h"
#include "testing/TempDir.h"
#include "testing/Unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace qelvane::panel {
namespace {

using qelvane::testing::BoxKind;
using qelvane::testing::ScriptedUi;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;
using testing::sampleFile;

// What the window's own content check shows first for the file: imported, then checked, every
// question answered No.
qelvane::testing::Box windowsFirstBox(const std::string& bytes, int& fieldIndex) {
    Form form;
    EXPECT_TRUE(loadFromBytes(form, bytes, "expert.si"));
    // The lock is stored in the file and comes in with the import, so it is cleared before the
    // check is clicked.
    form.formLocked = false;
    ScriptedUi ui(&form);
    // The answers have to be in place beforehand, because the click runs the whole check in one
    // call. There are 64, so the questions after the first box find an answer too.
    ui.answers.assign(64, false);
    btnCheckClick(form, ui);
    EXPECT_FALSE(ui.boxes.empty());
    fieldIndex = form.focus();
    return ui.boxes.front();
}

TEST(ContentFaults, FirstFaultIsWhatTheWindowShowsFirst) {
    struct Case {
        const char* what;
        int index;
        std::function<void(Form&)> change;
    };
    // The lambda copies the index and the pointer, as both parameters are gone once setText
    // returns; the literals it points to live on.
    auto setText = [](int index, const char* utf8) { return [=](Form& f) { f.setText(index, gbk(utf8)); }; };
    // Each case spoils one field of a sample that otherwise passes, so the first finding can come
    // from that field alone. Near misses aim at one check each: "1975-06-01" has the ten GBK bytes
    // of "1975年06月" but another layout, and "1380000000a" has the 11 characters of a mobile but
    // ends in a letter.
    const std::vector<Case> cases = {
        {"name missing", idx::edit1, setText(idx::edit1, "")},
        {"drop-down unchosen", idx::comboBox3, [](Form& f) { f.setItemIndex(idx::comboBox3, -1); }},
        {"memo empty", idx::Memo1, setText(idx::Memo1, " \r\n ")},
        {"full-width digit", idx::edit3, setText(idx::edit3, "主任１")},
        {"placeholder left", idx::edit2, setText(idx::edit2, "XXXX年XX月")},
        {"birth length", idx::edit2, setText(idx::edit2, "1975年6月")},
        {"birth layout", idx::edit2, setText(idx::edit2, "1975-06-01")},
        {"birth month", idx::edit2, setText(idx::edit2, "1975年13月")},
        {"period order", idx::edit9, setText(idx::edit9, "1997年至1993年")},
        {"optional period", idx::edit17, setText(idx::edit17, "1997至")},
        {"memo too short", idx::Memo1, setText(idx::Memo1, "研究")},
        {"memo too long", idx::Memo1, [](Form& f) { f.setText(idx::Memo1, checktest::memoCounting(301)); }},
        {"telephone without hyphen", idx::edit25, setText(idx::edit25, "01012345678")},
        {"telephone letters", idx::edit25, setText(idx::edit25, "010-1234567a")},
        {"mobile length", idx::edit26, setText(idx::edit26, "1380000000")},
        {"mobile letters", idx::edit26, setText(idx::edit26, "1380000000a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = sampleFile(c.change);
        int windowField = -1;
        // The expected text for a question, further down, is written out for the digit １ alone;
        // another case that makes the window ask would need a text of its own.
        const qelvane::testing::Box first = windowsFirstBox(bytes, windowField);
        const Examination e = examineBytes("expert.si", bytes);
        ASSERT_TRUE(e.readable());
        ASSERT_FALSE(e.faults.empty());
        EXPECT_EQ(e.faults.front().index, c.index);
        // Where the window asks, the batch, which asks nobody, says what it found.
        EXPECT_EQ(e.faults.front().message,
                  first.kind == BoxKind::Confirm ? gbk("发现全角数字“１”，应为半角数字“1”。") : first.text);
        if (first.kind != BoxKind::Message) {
            // Boxes that are not plain messages are compared by place as well, which ties the
            // window's box to the field the case changed.
            EXPECT_EQ(first.at, ScriptedUi().fieldMessagePoint(c.index));
        }
    }
}

TEST(ContentFaults, EveryFaultInTheWalksOrderOncePerField) {
    const std::string bytes = sampleFile([](Form& f) {
        f.setText(idx::edit26, gbk("１３８"));  // digit question, then too short: one fault
        f.setText(idx::edit1, Text());
        f.setText(idx::edit4, Text());
        f.setText(idx::edit2, gbk("1975年13月"));
        f.setText(idx::Memo1, gbk("研究"));
    });
    const Examination e = examineBytes("expert.si", bytes);
    // The field indices are gathered in the order of the faults, so one comparison shows a wrong
    // order, a missing fault and a field listed twice.
    std::vector<int> fields;
    for (const Fault& fault : e.faults) {
        fields.push_back(fault.index);
    }
    // The order is that of the checks, not of the fields: the empty edit1 and edit4, then the
    // full-width digits of edit26, then the month 13 of edit2, then the short memo.
    EXPECT_EQ(fields, (std::vector<int>{idx::edit1, idx::edit4, idx::edit26, idx::edit2, idx::Memo1}));
    // Said, not asked: the batch answers nobody's question.
    EXPECT_EQ(toUtf8(e.faults[2].message), "发现全角数字“１３８”，应为半角数字“138”。");
}

TEST(ContentFaults, ValidFileHasNoneAndKeepsItsValues) {
    const Examination e = examineBytes("expert.si", sampleFile([](Form& f) { f.formLocked = true; }));
    EXPECT_TRUE(e.passed());
    EXPECT_TRUE(e.locked);
    // The values run parallel to storedFields(), so storedPosition() serves as the index into
    // both. The size is asserted before anything is indexed.
    ASSERT_EQ(e.values.size(), storedFields().size());
    EXPECT_EQ(e.values[static_cast<std::size_t>(storedPosition(idx::edit1))], gbk("张三"));
    EXPECT_EQ(e.values[static_cast<std::size_t>(storedPosition(idx::comboBox1))], gbk("男"));
}

TEST(StoredFields, NamesAndLabelsAsTheWindowShowsThem) {
    ASSERT_EQ(storedFields().size(), 33u);
    EXPECT_EQ(storedFields().front().name, "edit1");
    // Without the spaces that spread a short caption over its frame.
    for (const auto& [index, label] : {std::pair{idx::edit1, "姓名"}, std::pair{idx::comboBox1, "性别"},
                                       std::pair{idx::comboBox3, "党派"}, std::pair{idx::edit3, "职务"}}) {
        EXPECT_EQ(toUtf8(storedFields()[static_cast<std::size_t>(storedPosition(index))].label), label);
    }
    // A field of a repeated group carries the group, its number and its column in the label, as
    // the bare caption would not tell the rows apart.
    EXPECT_EQ(toUtf8(storedFields()[static_cast<std::size_t>(storedPosition(idx::edit21 + 1))].label),
              "受教育情况4 学校");
    EXPECT_EQ(toUtf8(storedFields()[static_cast<std::size_t>(storedPosition(idx::edit25))].label),
              "单位电话（包括区号）");
    EXPECT_EQ(storedFields().back().name, "ComboBox9");
    // A control that is not stored gives -1. The casts to size_t above would turn that into a huge
    // index, so they suit stored fields alone.
    EXPECT_EQ(storedPosition(idx::panel1), -1);
}

TEST(ExamineFile, FilesThatCannotBeReadAreListedWithTheirReason) {
    TempDir dir;
    writeFile(dir / "empty.si", "");
    // The beginning is that of a real data file; what is missing is the rest.
    writeFile(dir / "truncated.si", sampleFile().substr(0, 120));
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        // 7 and 256 have no common factor, so each run of 256 bytes holds every byte value once:
        // 0, 7, 14 and so on. The 4096 bytes are 16 such runs, the same in each test run.
        binary.push_back(static_cast<char>(i * 7 % 256));
    }
    writeFile(dir / "binary.si", binary);
    // Nobody writes to this pipe, so opening it the ordinary way for reading would block and the
    // test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.si").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string reason;  // a part of the reason
    };
    const Case cases[] = {
        {"empty.si", "文件是空的，不是专家信息文件。"},
        {"truncated.si", "导入失败：不是完整的专家信息文件。"},
        {"binary.si", "导入失败：不是完整的专家信息文件。"},
        {"pipe.si", toUtf8(files::notARegularFile())},
        {"missing.si", toUtf8(files::reasonFor(ENOENT))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Examination e = examineFile(dir / c.name, nativeFileSystem());
        ASSERT_FALSE(e.readable());
        // The reason may stand anywhere in the text, so a case holds on whether or not the message
        // also names the path.
        EXPECT_NE(toUtf8(*e.error).find(c.reason), std::string::npos) << toUtf8(*e.error);
        EXPECT_TRUE(e.values.empty());
    }
    // The first flag outranks the second: with both set the status is 2, not 1.
    EXPECT_EQ(batchStatus(true, true), 2);
    EXPECT_EQ(batchStatus(false, true), 1);
    EXPECT_EQ(batchStatus(false, false), 0);
}

// Keeps the order of the search, so comparing two results also compares their order.
std::vector<std::filesystem::path> pathsOf(const Discovery& found) {
    std::vector<std::filesystem::path> paths;
    for (const FoundFile& file : found.files) {
        paths.push_back(file.path);
    }
    return paths;
}

TEST(Discover, FoldersSearchedForDataFilesNamedFilesTakenAsGiven) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir / "a" / "b");
    writeFile(dir / "a" / "one.si", "x");
    writeFile(dir / "a" / "b" / "two.SI", "x");
    writeFile(dir / "a" / "notes.txt", "x");
    // Sorts after the folder b as a path, before it as a string.
    writeFile(dir / "a" / "b-c.si", "x");
    // This link leads back to the folder above it; a search that followed it would go round in
    // circles or find one.si a second time.
    fs::create_directory_symlink(dir / "a", dir / "a" / "b" / "loop");
    writeFile(dir / "other.txt", "x");
    // Four ways in: a folder, a file without the .si ending that is taken because it was named, a
    // file the folder yields too and that must appear once, and a file that does not exist but is
    // still listed.
    const Discovery found = discover({dir / "a", dir / "other.txt", dir / "a" / "one.si", dir / "gone.si"});
    const std::vector<fs::path> expected = {dir / "a" / "b" / "two.SI", dir / "a" / "b-c.si",
                                            dir / "a" / "one.si", dir / "gone.si", dir / "other.txt"};
    // Paths compare part by part, so the folder b comes before b-c.si. As plain strings b-c.si
    // would come first, since '-' sorts before '/'.
    std::vector<fs::path> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(pathsOf(found), sortedExpected);
    // Holds the folder as it was named, without the folder b below it or the parents of the files
    // named one by one.
    EXPECT_EQ(found.folders, std::vector<fs::path>{dir / "a"});
    EXPECT_TRUE(found.unread.empty());
}

// A folder that cannot be read is named with its reason; the others are still searched.
TEST(Discover, AFolderThatCannotBeReadIsListedAndTheSearchGoesOn) {
    namespace fs = std::filesystem;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    fs::create_directories(dir / "a" / "locked");
    fs::create_directories(dir / "a" / "open");
    writeFile(dir / "a" / "locked" / "hidden.si", "x");
    writeFile(dir / "a" / "open" / "seen.si", "x");
    ::chmod((dir / "a" / "locked").c_str(), 0);
    // Declared outside the block so that the result outlives the AsNobody scope; root would not be
    // stopped by mode 0.
    Discovery found;
    {
        qelvane::testing::AsNobody nobody;
        found = discover({dir / "a"});
    }
    EXPECT_EQ(pathsOf(found), std::vector<fs::path>{dir / "a" / "open" / "seen.si"});
    ASSERT_EQ(found.unread.size(), 1u);
    EXPECT_EQ(found.unread[0].path, dir / "a" / "locked");
    // The message names the folder as well as the reason, so it can be understood on its own.
    EXPECT_EQ(toUtf8(found.unread[0].error),
              "无法打开文件夹“" + (dir / "a" / "locked").string() + "”。拒绝访问。");
}

// Every entry named as a data file that is no folder is found, so that its examination can say why it
// cannot be read; a link to a folder is not followed. The listing gives each regular file's size and
// time when asked, and a folder named with a trailing slash or through "." is the folder itself.
TEST(Discover, EveryKindOfEntryIsFoundWithWhatTheListingSays) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir / "a" / "sub");
    writeFile(dir / "a" / "good.si", "12345");
    // The 250 nanoseconds would be lost in a time cut to seconds or microseconds. Access and
    // modification time are set alike.
    const timespec times[2] = {{1'600'000'000, 250}, {1'600'000'000, 250}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a" / "good.si").c_str(), times, 0), 0);
    ASSERT_EQ(::mkfifo((dir / "a" / "pipe.si").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir / "a" / "device.si");
    fs::create_symlink(dir / "a" / "nothing", dir / "a" / "dangling.si");
    fs::create_symlink(dir / "a" / "good.si", dir / "a" / "link.si");
    // Named like a data file but leading to a folder, so it is missing from the expected list
    // below.
    fs::create_directory_symlink(dir / "a" / "sub", dir / "a" / "folder.si");
    struct Expected {
        const char* name;
        bool regular;
        std::int64_t size;
    };
    // Listed in the order of the paths, because the loop compares by position. link.si has the
    // size and time of good.si, its target; what is no regular file has size -1 and time 0.
    const Expected expected[] = {{"dangling.si", false, -1},
                                 {"device.si", false, -1},
                                 {"good.si", true, 5},
                                 {"link.si", true, 5},
                                 {"pipe.si", false, -1}};
    // The current folder belongs to the whole process, so it is remembered here and set back at
    // the end for the tests that follow.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir / "a");
    // Each of these names the same folder, the last four with a trailing slash or relative to the
    // current folder. The results must still carry the full path without such remains.
    const std::vector<fs::path> namings = {dir / "a", dir.path().string() + "/a/", ".", "./", "sub/.."};
    for (const fs::path& named : namings) {
        SCOPED_TRACE(named.string());
        const Discovery found = discover({named}, FileTimes::Read);
        EXPECT_EQ(found.folders, std::vector<fs::path>{dir / "a"});
        ASSERT_EQ(found.files.size(), std::size(expected));
        for (std::size_t i = 0; i < found.files.size(); ++i) {
            const FoundFile& file = found.files[i];
            EXPECT_EQ(file.path, dir / "a" / expected[i].name);
            // True for dangling.si as well: the link itself is there, even though its target is
            // not.
            EXPECT_TRUE(file.exists);
            EXPECT_EQ(file.regular, expected[i].regular) << file.path;
            EXPECT_EQ(file.size, expected[i].size) << file.path;
            EXPECT_EQ(file.modifiedNs, expected[i].regular ? 1'600'000'000'000'000'250 : 0) << file.path;
        }
    }
    fs::current_path(cwd);
}

// The files a plain walk finds below `folder`, one folder after the other in the order of the paths, with
// the folders it cannot read: what the search, on many threads at once, must give.
void walk(const std::filesystem::path& folder, Discovery& found) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) {
        // The reason is left empty, so results can be compared with this walk by the paths of
        // their unread folders, not by the text.
        found.unread.push_back({folder, {}});
        return;
    }
    // A directory listing comes in no particular order. Sorting each level and descending where a
    // folder stands gives the order of the paths over the whole tree.
    std::vector<fs::directory_entry> entries(listing, fs::directory_iterator());
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const bool dataFile = name.size() >= 3 && (name.ends_with(".si") || name.ends_with(".SI"));
        // A link whose target cannot be looked at is no folder and no regular file.
        const bool folderThere = entry.is_directory(error);
        // A link to a folder is neither entered here nor, even with a .si name, taken as a file by
        // the branch below.
        if (folderThere && !entry.is_symlink(error)) {
            walk(entry.path(), found);
        } else if (dataFile && !folderThere) {
            FoundFile file{entry.path(), true, entry.is_regular_file(error)};
            // Asking for the size of something that is not a regular file would throw, so for the
            // others the size keeps its initial value.
            if (file.regular) {
                file.size = static_cast<std::int64_t>(entry.file_size());
            }
            found.files.push_back(file);
        }
    }
}

// A search wide and deep enough to be spread over every thread (many folders, folders of many files,
// folders within folders) finds what a walk one folder at a time finds, in the same order, with each
// file's size and every unread folder in the order of the paths.
TEST(Discover, ASearchOverManyThreadsFindsWhatAWalkFinds) {
    namespace fs = std::filesystem;
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path root = dir / "all";
    for (int a = 0; a < 12; ++a) {
        const fs::path level = root / ("batch" + std::to_string(a % 3)) / ("part" + std::to_string(a));
        fs::create_directories(level / "inner");
        // part4 alone gets 1300 files, so one folder is far larger than its neighbours; the others
        // get 0 to 77.
        const int files = a == 4 ? 1300 : a * 7;
        for (int f = 0; f < files; ++f) {
            writeFile(level / ("expert" + std::to_string(f) + (f % 5 == 0 ? ".SI" : ".si")),
                      std::string(f % 9, 'x'));
        }
        writeFile(level / "notes.txt", "x");
        writeFile(level / "inner" / "deep.si", "deep");
        writeFile(level / "inner-after.si", "sorts after the folder inner");
        fs::create_directory_symlink(level / "inner", level / ("linked" + std::to_string(a) + ".si"));
        fs::create_symlink(level / "inner" / "deep.si", level / "link.si");
        fs::create_symlink(level / "nothing", level / "dangling.si");
    }
    // Locked once the tree is complete, as nothing could be written there afterwards. part4 lies
    // in batch1 because 4 % 3 is 1, and part8 in batch2 because 8 % 3 is 2.
    for (const char* locked : {"batch1/part4/inner", "batch2/part8"}) {
        ::chmod((root / locked).c_str(), 0);
    }
    Discovery expected;
    {
        // The walk gives up its rights just as the search does below, so both meet the same two
        // locked folders.
        qelvane::testing::AsNobody nobody;
        walk(root, expected);
    }
    // On every core, on one thread alone (--threads=1), and on a few.
    for (const unsigned threads : {0u, 1u, 3u}) {
        SCOPED_TRACE(threads);
        Discovery found;
        {
            qelvane::testing::AsNobody nobody;
            found = discover({root}, FileTimes::Read, threads);
        }
        // Keeps two empty results from passing as equal. What can be read holds 1678 numbered
        // files and 43 others, 1721 together.
        ASSERT_GT(found.files.size(), 1500u);
        EXPECT_EQ(pathsOf(found), pathsOf(expected));
        // The comparison of the paths above does not end the test when it fails, so the shorter
        // list sets the limit here.
        for (std::size_t i = 0; i < std::min(found.files.size(), expected.files.size()); ++i) {
            SCOPED_TRACE(found.files[i].path.string());
            EXPECT_EQ(found.files[i].exists, expected.files[i].exists);
            EXPECT_EQ(found.files[i].regular, expected.files[i].regular);
            EXPECT_EQ(found.files[i].size, expected.files[i].size);
        }
        std::vector<fs::path> unread;
        for (const UnreadFolder& folder : found.unread) {
            unread.push_back(folder.path);
        }
        // The folder inner below part8 is not listed, as the search cannot get far enough to see
        // it.
        EXPECT_EQ(unread,
                  (std::vector<fs::path>{root / "batch1" / "part4" / "inner", root / "batch2" / "part8"}));
    }
}

// Each kind of file that cannot be read says why, and nothing waits on a pipe or opens a device.
TEST(ExamineFile, AFileThatIsNoRegularFileSaysWhy) {
    namespace fs = std::filesystem;
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.si").c_str(), 0644), 0);
    // The link itself is an ordinary entry; it is the target, a character device, that makes this
    // no regular file.
    fs::create_symlink("/dev/null", dir / "device.si");
    fs::create_symlink(dir / "nothing", dir / "dangling.si");
    struct Case {
        const char* name;
        const char* reason;
    };
    // Opening dangling.si or missing.si fails with the same ENOENT, so the different reasons
    // require a look at the link itself.
    const Case cases[] = {{"pipe.si", "这不是普通文件（可能是设备、管道或套接字）。"},
                          {"device.si", "这不是普通文件（可能是设备、管道或套接字）。"},
                          {"dangling.si", "链接指向的文件不存在。"},
                          {"missing.si", "系统找不到指定的路径。"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Examination e = examineFile(dir / c.name, nativeFileSystem());
        ASSERT_FALSE(e.readable());
        // The whole message is compared, path included, unlike the earlier test that looks for a
        // part of it.
        EXPECT_EQ(toUtf8(*e.error), "无法打开文件“" + (dir / c.name).string() + "”。" + c.reason);
    }
}

}  // namespace
}  // namespace qelvane::panel
