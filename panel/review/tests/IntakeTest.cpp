#include "panel/review/Intake.h"

#include "panel/Fields.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "testing/PgTestDatabase.h"
#include "testing/TempDir.h"
#include "text/qt/QtText.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::PgTestDatabase;
using qelvane::testing::readFile;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;
using testing::sampleFile;
namespace fs = std::filesystem;

// The same behaviour on both kinds of store: an SQLite file, and a database of its own on the test
// run's PostgreSQL server.
class IntakeOn : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (std::string_view(GetParam()) == "postgresql") {
            server_ = std::make_unique<PgTestDatabase>();
        }
        store_ = Store::open(server_ ? server_->url() : fromPath(dir_ / "panel.sqlite"));
    }

    ScanSummary add(const std::vector<fs::path>& paths, FileSystem& files = nativeFileSystem()) {
        Result<ScanSummary> added = Intake(*store_, files).addFiles(paths);
        if (!added) {
            ADD_FAILURE() << toUtf8(added.error().message());
            return {};
        }
        return std::move(added).value();
    }

    std::vector<FileRow> rows() {
        RowQuery all;
        all.includeVanished = true;
        return store_->rows(all);
    }

    std::optional<FileRow> rowOf(const fs::path& path) {
        for (const FileRow& row : rows()) {
            if (toPath(row.path) == path) {
                return row;
            }
        }
        return std::nullopt;
    }

    TempDir dir_;
    std::unique_ptr<PgTestDatabase> server_;
    std::unique_ptr<Store> store_;
};

std::string expertFile(const char* name, const char* mobile, const char* employer = nullptr) {
    return sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk(name));
        f.setText(idx::edit26, Text(mobile));
        if (employer != nullptr) {
            f.setText(idx::edit4, gbk(employer));
        }
    });
}

std::int64_t modifiedNsOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Files unpacked from an archive made on Windows keep their names in code page 936 bytes: each stays a
// row of its own, its path shown with a stand-in and naming the file exactly.
TEST_P(IntakeOn, NamesInCodePageBytesStayFilesOfTheirOwn) {
    const fs::path folder = dir_ / "收到";
    fs::create_directories(folder);
    const fs::path zhang = folder / std::string("\xD5\xC5\xC8\xFD.si");
    const fs::path li = folder / std::string("\xC0\xEE\xCB\xC4.si");
    writeFile(zhang, expertFile("张三", "13800000001"));
    writeFile(li, expertFile("李四", "13800000002"));
    EXPECT_EQ(add({folder}).added, 2);
    ASSERT_EQ(rows().size(), 2u);
    for (const fs::path& file : {zhang, li}) {
        const std::optional<FileRow> row = rowOf(file);
        ASSERT_TRUE(row) << "no row names " << file;
        EXPECT_TRUE(row->path.contains(QChar(0xFFFD))) << row->path.toStdString();
        EXPECT_EQ(store_->raw(row->id), QByteArray::fromStdString(readFile(file)));
    }
    store_->setStatus(rowOf(zhang)->id, ReviewStatus::Returned);
    const ScanSummary again = add({folder});
    EXPECT_EQ(again.unchanged, 2);
    EXPECT_EQ(again.updated + again.added, 0);
    EXPECT_EQ(rowOf(zhang)->status, ReviewStatus::Returned);
    EXPECT_EQ(rowOf(li)->status, ReviewStatus::Pending);
    EXPECT_EQ(rowOf(zhang)->values[0], u"张三"_s);
}

// However the folder is named again, a file deleted from it is marked vanished.
TEST_P(IntakeOn, AFolderNamedAnyWayMarksItsDeletedFilesVanished) {
    struct Case {
        const char* name;
        bool fromInside;  // named from inside the folder
    };
    const fs::path folder = dir_ / "收到的文件";
    const Case cases[] = {{"", false}, {"/", false}, {".", true}, {"./", true}, {"$PWD/", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(folder / "a.si", expertFile("张三", "13800000001"));
        writeFile(folder / "b.si", expertFile("李四", "13800000002"));
        add({folder});
        fs::remove(folder / "b.si");
        const fs::path before = fs::current_path();
        fs::current_path(c.fromInside ? folder : dir_.path());
        const std::string name = c.name;
        const fs::path given = !c.fromInside     ? fs::path(folder.string() + name)
                               : name == "$PWD/" ? fs::path(fs::current_path().string() + "/")
                                                 : fs::path(name);
        const ScanSummary again = add({given});
        fs::current_path(before);
        EXPECT_EQ(again.vanished, 1);
        EXPECT_EQ(again.unchanged, 1);
        EXPECT_TRUE(rowOf(folder / "b.si")->vanished);
        EXPECT_FALSE(rowOf(folder / "a.si")->vanished);
        // Back for the next case.
        writeFile(folder / "b.si", expertFile("李四", "13800000002"));
        add({folder});
    }
}

// "L/../x.si" with L a link is the file the system opens, not the one a lexical shortening names.
TEST_P(IntakeOn, ALinkBeforeDotDotIsFollowedAsTheSystemDoes) {
    fs::create_directories(dir_ / "deep" / "inner");
    writeFile(dir_ / "x.si", expertFile("张三", "13800000001"));
    writeFile(dir_ / "deep" / "x.si", expertFile("李四", "13800000002"));
    fs::create_directory_symlink(dir_ / "deep" / "inner", dir_ / "L");
    const fs::path given = dir_ / "L" / ".." / "x.si";
    EXPECT_EQ(add({given}).added, 1);
    ASSERT_EQ(rows().size(), 1u);
    const FileRow row = rows().front();
    EXPECT_EQ(store_->raw(row.id), QByteArray::fromStdString(readFile(given)));
    EXPECT_EQ(row.values[0], u"李四"_s);
    EXPECT_EQ(toPath(row.path), dir_ / "deep" / "x.si");
}

// A pipe, a socket, a device and a link that leads nowhere, each named as a data file in a folder, are
// listed with the reason they cannot be read; nothing waits on them.
TEST_P(IntakeOn, SpecialFilesInAFolderAreListedWithTheirReason) {
    const fs::path folder = dir_ / "files";
    fs::create_directories(folder);
    writeFile(folder / "good.si", expertFile("张三", "13800000001"));
    ASSERT_EQ(::mkfifo((folder / "pipe.si").c_str(), 0644), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "socket.si").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("/dev/null", folder / "device.si");
    fs::create_symlink(folder / "nothing-there", folder / "dangling.si");
    const ScanSummary summary = add({folder});
    ::close(s);
    EXPECT_EQ(summary.added, 5);
    EXPECT_EQ(summary.unreadable, 4);
    EXPECT_TRUE(summary.missingFiles.isEmpty());
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"pipe.si", "不是普通文件"},
                          {"socket.si", "套接字"},
                          {"device.si", "不是普通文件"},
                          {"dangling.si", "链接指向的文件不存在"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FileRow> row = rowOf(folder / c.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->verdict, Verdict::Unreadable);
        EXPECT_TRUE(row->error.contains(QString::fromUtf8(c.reason))) << row->error.toStdString();
    }
}

void setModified(const fs::path& path, long seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Another program writes the file while it is read: after the first bytes, in place as an editor saving
// over it does, or by renaming a new file over it; once, or at every reading.
class WrittenWhileRead : public NativeFileSystem {
  public:
    enum class How { InPlace, Renamed };
    WrittenWhileRead(fs::path path, std::string replacement, How how, int times)
        : path_(std::move(path)), replacement_(std::move(replacement)), how_(how), times_(times) {}

    long readSome(int fd, char* data, std::size_t size) override {
        if (++calls_ % 2 == 0 && times_ > 0) {
            --times_;
            if (how_ == How::InPlace) {
                writeFile(path_, replacement_);
                setModified(path_, 1'700'000'000 + calls_);
            } else {
                writeFile(path_.string() + ".new", replacement_);
                setModified(path_.string() + ".new", 1'700'000'000);
                fs::rename(path_.string() + ".new", path_);
            }
        }
        return NativeFileSystem::readSome(fd, data, std::min<std::size_t>(size, 64));
    }

  private:
    fs::path path_;
    std::string replacement_;
    How how_;
    int times_;
    int calls_ = 0;
};

// What is stored is a whole version of the file with its own time, never the old bytes with the new
// time nor a mix of two versions; a file that never holds still is listed as changing and not stored.
TEST_P(IntakeOn, AFileWrittenWhileItIsReadIsStoredWholeOrListedAsChanging) {
    using How = WrittenWhileRead::How;
    struct Case {
        const char* name;
        How how;
        int times;
        bool firstHoldsTheNewFile;  // else the old one, the one that was opened
    };
    const Case cases[] = {{"in-place.si", How::InPlace, 1, true},
                          {"renamed.si", How::Renamed, 1, false},
                          {"always.si", How::InPlace, 1000, false}};
    const std::string before = expertFile("张三", "13800000001");
    const std::string after = expertFile("李四", "13900000002");
    ASSERT_EQ(before.size(), after.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / c.name;
        writeFile(path, before);
        setModified(path, 1'600'000'000);
        WrittenWhileRead files(path, after, c.how, c.times);
        const ScanSummary first = add({path}, files);
        if (c.times > 1) {
            EXPECT_EQ(first.added, 0);
            EXPECT_EQ(first.changingFiles, QStringList{fromPath(path)});
            EXPECT_FALSE(rowOf(path));
            continue;
        }
        EXPECT_EQ(first.added, 1);
        const FileRow stored = *rowOf(path);
        EXPECT_EQ(store_->raw(stored.id), QByteArray::fromStdString(c.firstHoldsTheNewFile ? after : before));
        EXPECT_EQ(stored.modifiedNs,
                  c.firstHoldsTheNewFile ? modifiedNsOf(path) : std::int64_t{1'600'000'000} * 1'000'000'000);
        // The next scan sees the file as it is now.
        add({path});
        EXPECT_EQ(store_->raw(stored.id), QByteArray::fromStdString(after));
        EXPECT_EQ(rowOf(path)->values[0], u"李四"_s);
    }
}

// A folder moved or renamed keeps its files' reviews: the rows at the new place take status and note
// from the rows of the same content (or, changed as well, of the same expert) whose files are gone, and
// those are marked vanished. A copy beside the original takes nothing.
TEST_P(IntakeOn, AMovedFolderKeepsItsReviewsAndItsOldRowsVanish) {
    const fs::path in = dir_ / "in";
    fs::create_directories(in);
    writeFile(in / "a.si", expertFile("张三", "13800000001"));
    writeFile(in / "b.si", expertFile("李四", "13800000002"));
    writeFile(in / "c.si", expertFile("王五", "13800000003"));
    add({in});
    store_->setStatus(rowOf(in / "a.si")->id, ReviewStatus::Approved);
    store_->setNote(rowOf(in / "a.si")->id, u"材料齐全"_s);
    store_->setStatus(rowOf(in / "b.si")->id, ReviewStatus::Returned);
    store_->setNote(rowOf(in / "b.si")->id, u"电话待核实"_s);

    const fs::path moved = dir_ / "第一批";
    fs::rename(in, moved);
    // Changed on the way, by the same expert.
    writeFile(moved / "b.si", expertFile("李四", "13800000002", "省人民医院"));
    const ScanSummary summary = add({moved});
    EXPECT_EQ(summary.added, 3);
    EXPECT_EQ(summary.moved, 3);
    EXPECT_EQ(summary.vanished, 3);
    struct Expected {
        const char* name;
        ReviewStatus status;
        QString note;
    };
    const Expected expected[] = {{"a.si", ReviewStatus::Approved, u"材料齐全"_s},
                                 {"b.si", ReviewStatus::Returned, u"电话待核实"_s},
                                 {"c.si", ReviewStatus::Pending, QString()}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const FileRow now = *rowOf(moved / e.name);
        EXPECT_FALSE(now.vanished);
        EXPECT_EQ(now.status, e.status);
        EXPECT_EQ(now.note, e.note);
        EXPECT_TRUE(rowOf(in / e.name)->vanished);
    }
    RowQuery experts;
    experts.newestOnly = true;
    EXPECT_EQ(store_->count(experts), 3);

    // A copy while the original stays is a file of its own.
    fs::create_directories(dir_ / "副本");
    fs::copy_file(moved / "a.si", dir_ / "副本" / "a.si");
    const ScanSummary copied = add({dir_ / "副本"});
    EXPECT_EQ(copied.added, 1);
    EXPECT_EQ(copied.moved, 0);
    EXPECT_EQ(rowOf(dir_ / "副本" / "a.si")->status, ReviewStatus::Pending);
    EXPECT_EQ(rowOf(moved / "a.si")->status, ReviewStatus::Approved);
}

// Files whose size or time changed are read again, and count as updated only when their bytes did: a
// file saved again as it was stays unchanged, its review as it was; one saved with new bytes is updated.
TEST_P(IntakeOn, FilesReadAgainAreUpdatedOnlyWhenTheirBytesChanged) {
    const fs::path folder = dir_ / "files";
    fs::create_directories(folder);
    // Enough files beside them that the two read again are looked up alone.
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i)) + ".si";
        writeFile(folder / name, expertFile(name.c_str(), "13800000001"));
        setModified(folder / name, 1'650'000'000);
    }
    ASSERT_EQ(add({folder}).added, kFiles);
    store_->setStatus(rowOf(folder / "a.si")->id, ReviewStatus::Approved);
    setModified(folder / "a.si", 1'660'000'000);
    writeFile(folder / "b.si", expertFile("b.si", "13800000001", "省人民医院"));
    const ScanSummary again = add({folder});
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.updated, 1);
    EXPECT_EQ(again.unchanged, kFiles - 1);
    EXPECT_EQ(rowOf(folder / "a.si")->status, ReviewStatus::Approved);
    EXPECT_EQ(rowOf(folder / "a.si")->modifiedNs, modifiedNsOf(folder / "a.si"));
    EXPECT_EQ(rowOf(folder / "b.si")->values.value(storedPosition(idx::edit4)), u"省人民医院"_s);
}

// A folder of many files is settled from its listing in parts at once: every file comes out as it
// would one by one, whichever part it falls in, and the progress counts each file once.
TEST_P(IntakeOn, ManyFilesSettledInPartsComeOutAsOneByOne) {
    enum class Then { Kept, Changed, Deleted, Back };
    constexpr int kFiles = 2100;  // more than two parts
    constexpr long kTime = 1'650'000'000;
    auto then = [](int i) {
        return i % 7 == 0    ? Then::Changed
               : i % 11 == 0 ? Then::Deleted
               : i % 13 == 0 ? Then::Back
                             : Then::Kept;
    };
    const fs::path folder = dir_ / "many";
    fs::create_directories(folder);
    auto file = [&](int i) { return folder / ("f" + std::to_string(10000 + i) + ".si"); };
    const std::string bytes = expertFile("张三", "13800000001");
    for (int i = 0; i < kFiles; ++i) {
        writeFile(file(i), bytes);
        setModified(file(i), kTime);
    }
    ASSERT_EQ(add({folder}).added, kFiles);
    // Gone for one scan, then back as they were.
    for (int i = 0; i < kFiles; ++i) {
        if (then(i) == Then::Back) {
            fs::remove(file(i));
        }
    }
    add({folder});
    int changed = 0, deleted = 0, back = 0;
    for (int i = 0; i < kFiles; ++i) {
        switch (then(i)) {
            case Then::Changed:
                writeFile(file(i), expertFile("张三", "13800000001", "省人民医院"));
                ++changed;
                break;
            case Then::Deleted:
                fs::remove(file(i));
                ++deleted;
                break;
            case Then::Back:
                writeFile(file(i), bytes);
                setModified(file(i), kTime);
                ++back;
                break;
            case Then::Kept:
                break;
        }
    }
    writeFile(folder / "new.si", expertFile("李四", "13800000002"));
    std::size_t total = 0, done = 0;
    ScanOptions options;
    options.started = [&](std::size_t files) { total = files; };
    options.filesDone = [&](std::size_t files) { done += files; };
    const Result<ScanSummary> added = Intake(*store_).addFiles({folder, dir_ / "nosuch.si"}, options);
    ASSERT_TRUE(added) << toUtf8(added.error().message());
    const ScanSummary& summary = added.value();
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.updated, changed);
    EXPECT_EQ(summary.vanished, deleted);
    EXPECT_EQ(summary.unchanged, kFiles - changed - deleted);
    EXPECT_EQ(summary.missingFiles, QStringList{fromPath(dir_ / "nosuch.si")});
    EXPECT_EQ(total, static_cast<std::size_t>(kFiles - deleted + 2));
    EXPECT_EQ(done, total);
    std::map<fs::path, FileRow> byPath;
    for (FileRow& row : rows()) {
        byPath.emplace(toPath(row.path), std::move(row));
    }
    ASSERT_EQ(byPath.size(), static_cast<std::size_t>(kFiles + 1));
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(file(i));
        const FileRow& row = byPath.at(file(i));
        EXPECT_EQ(row.vanished, then(i) == Then::Deleted);
        EXPECT_EQ(row.values.value(storedPosition(idx::edit4)) == u"省人民医院"_s, then(i) == Then::Changed);
    }
    EXPECT_GT(back, 0);
}

// A scan killed after writing its rows but before marking the newest file of each expert leaves the
// marking to the next scan, even one that finds nothing changed.
TEST_P(IntakeOn, MarksAScanDidNotGetToAreMadeByTheNext) {
    writeFile(dir_ / "old.si", expertFile("张三", "13800000001"));
    writeFile(dir_ / "new.si", expertFile("张三", "13800000001", "省人民医院"));
    setModified(dir_ / "old.si", 1'600'000'000);
    setModified(dir_ / "new.si", 1'700'000'000);
    add({dir_ / "old.si", dir_ / "new.si"});
    ASSERT_FALSE(rowOf(dir_ / "old.si")->newest);
    // As a killed scan leaves it: its rows written, each still the newest of its own, the marks pending.
    sql::exec(store_->database(), u"UPDATE expert_file SET newest = 1"_s);
    sql::exec(store_->database(), u"UPDATE scan_marks SET pending = 1"_s);
    const ScanSummary again = add({dir_ / "old.si", dir_ / "new.si"});
    EXPECT_EQ(again.unchanged, 2);
    EXPECT_FALSE(rowOf(dir_ / "old.si")->newest);
    EXPECT_TRUE(rowOf(dir_ / "new.si")->newest);
    RowQuery experts;
    experts.newestOnly = true;
    EXPECT_EQ(store_->count(experts), 1);
}

// A submission over the web is stored once with its source and time, however often it is sent, also by
// two requests at the same moment; a later one of the same expert is the newest; bytes that are no data
// file are not stored.
TEST_P(IntakeOn, ASubmissionIsStoredOnceWithItsSourceAndTheLatestIsTheNewest) {
    const QDateTime first = QDateTime::fromString(u"2027-03-01T08:00:00.000Z"_s, Qt::ISODateWithMs);
    // A telephone number without its hyphen: a fault in a field that is not part of who the expert is.
    const std::string faulty = sampleFile([](Form& f) {
        f.setText(idx::edit1, gbk("张三"));
        f.setText(idx::edit26, Text("13800000001"));
        f.setText(idx::edit25, Text("01012345678"));
    });
    const std::string fixed = expertFile("张三", "13800000001");
    const Source web = Source::web(u"2027年度评审"_s, first);
    Result<Intook> sent = Intake(*store_).addBytes(faulty, web);
    ASSERT_TRUE(sent) << toUtf8(sent.error().message());
    EXPECT_GT(sent.value().id, 0);
    EXPECT_FALSE(sent.value().alreadyStored);
    EXPECT_EQ(sent.value().examination.faults.size(), 1u);
    EXPECT_EQ(sent.value().contentHash.size(), 64);
    const std::optional<FileRow> row = store_->file(sent.value().id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->source, kSourceWeb);
    EXPECT_EQ(row->sourceLabel, u"2027年度评审"_s);
    EXPECT_EQ(row->receivedAt, u"2027-03-01T08:00:00.000Z"_s);
    EXPECT_EQ(row->verdict, Verdict::Faults);
    EXPECT_EQ(store_->raw(row->id), QByteArray::fromStdString(faulty));
    EXPECT_EQ(row->contentHash, sent.value().contentHash);

    // The same request again, and twice at once on connections of their own.
    Result<Intook> again = Intake(*store_).addBytes(faulty, web);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value().id, sent.value().id);
    EXPECT_TRUE(again.value().alreadyStored);
    EXPECT_EQ(again.value().examination.faults.size(), 1u);
    const QString location = server_ ? server_->url() : fromPath(dir_ / "panel.sqlite");
    const std::string other = expertFile("李四", "13800000002");
    std::vector<std::optional<Intook>> atOnce(2);
    {
        std::vector<std::jthread> requests;
        requests.reserve(atOnce.size());
        for (std::optional<Intook>& answer : atOnce) {
            requests.emplace_back([&] {
                std::unique_ptr<Store> own = Store::open(location);
                Result<Intook> got = Intake(*own).addBytes(other, web);
                if (got) {
                    answer = got.value();
                }
            });
        }
    }
    ASSERT_TRUE(atOnce[0] && atOnce[1]);
    EXPECT_EQ(atOnce[0]->id, atOnce[1]->id);
    EXPECT_NE(atOnce[0]->alreadyStored, atOnce[1]->alreadyStored);
    EXPECT_EQ(rows().size(), 2u);

    // The expert sends the mended form an hour later: the newest of the group.
    Result<Intook> mended =
        Intake(*store_).addBytes(fixed, Source::web(u"2027年度评审"_s, first.addSecs(3600)));
    ASSERT_TRUE(mended);
    EXPECT_TRUE(mended.value().examination.passed());
    EXPECT_TRUE(store_->file(mended.value().id)->newest);
    EXPECT_FALSE(store_->file(sent.value().id)->newest);
    RowQuery experts;
    experts.newestOnly = true;
    EXPECT_EQ(store_->count(experts), 2);

    // Bytes that are no data file are refused with the reader's reason, and nothing is stored.
    Result<Intook> refused = Intake(*store_).addBytes("not a data file", web);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused.value().id, 0);
    EXPECT_FALSE(refused.value().examination.readable());
    EXPECT_EQ(rows().size(), 3u);

    // A file added from disk says so.
    writeFile(dir_ / "a.si", expertFile("王五", "13800000003"));
    add({dir_ / "a.si"});
    EXPECT_EQ(rowOf(dir_ / "a.si")->source, kSourceFile);
    EXPECT_TRUE(rowOf(dir_ / "a.si")->receivedAt.isEmpty());
}

// Adding the folder again when nothing changed writes nothing, so it does not wait for another program
// writing the store meanwhile (the window saving a review, say).
TEST(Intake, AddingAgainUnchangedLeavesAnotherWriterAlone) {
    TempDir dir;
    fs::create_directories(dir / "files");
    writeFile(dir / "files" / "a.si", expertFile("张三", "13800000001"));
    const QString location = fromPath(dir / "panel.sqlite");
    const std::unique_ptr<Store> store = Store::open(location);
    ASSERT_EQ(Intake(*store).addFiles({dir / "files"}).value().added, 1);
    const std::unique_ptr<Store> other = Store::open(location);
    sql::exec(other->database(), u"BEGIN IMMEDIATE"_s);
    const Result<ScanSummary> again = Intake(*store).addFiles({dir / "files"});
    sql::exec(other->database(), u"ROLLBACK"_s);
    ASSERT_TRUE(again) << toUtf8(again.error().message());
    EXPECT_EQ(again.value().unchanged, 1);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, IntakeOn, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<const char*>& kind) {
                             return std::string(kind.param);
                         });

}  // namespace
}  // namespace qelvane::panel
