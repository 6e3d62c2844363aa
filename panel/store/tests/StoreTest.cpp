/*
 * Fills stores through Intake and checks what their rows, counts and faults say after files
 * change, vanish, come back or cannot be read. The StoreOn tests run once for each kind of store,
 * with a fixture that gives each run its own folder and, for PostgreSQL, its own database. Files
 * are written by expertFile and looked up again by rowOf, which returns a copy that can be held
 * against later states. The migration and version tests alter the schema through the store's own
 * connection, close the store by leaving the scope, and open the same location again.
 */
#include "panel/store/Store.h"

#include "panel/review/Intake.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "testing/PgTestDatabase.h"
#include "testing/TempDir.h"
#include "testing/Unprivileged.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <memory>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::PgTestDatabase;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;
using testing::sampleFile;

// The same behaviour on both kinds of store: an SQLite file, and a database of its own on the test
// run's PostgreSQL server.
class StoreOn : public ::testing::TestWithParam<const char*> {
  protected:
    // The server's database is made for the PostgreSQL runs alone, so the SQLite runs need no
    // server.
    void SetUp() override {
        if (isPostgres()) {
            server_ = std::make_unique<PgTestDatabase>();
        }
    }
    // The parameter is a const char*; the string_view makes this compare the text and not the
    // pointers.
    bool isPostgres() const { return std::string_view(GetParam()) == "postgresql"; }
    // Stays the same for the whole test, so a store closed and opened again here is the same store
    // with its rows.
    QString location() const {
        return server_ ? server_->url() : QString::fromStdString((dir_ / "panel.sqlite").string());
    }

    TempDir dir_;
    // Null on an SQLite run, which is how location() chooses between the URL and the file.
    std::unique_ptr<PgTestDatabase> server_;
};

// The rest of the sample passes the check, so the two arguments decide the verdict: an 11-digit
// mobile passes, "1380000" gives one fault.
std::string expertFile(const char* name, const char* mobile) {
    return sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk(name));
        f.setText(idx::edit26, Text(mobile));
    });
}

// Sets the time explicitly, because files written right after each other could not be told apart
// reliably as older and newer.
void setModified(const std::filesystem::path& path, long seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Vanished rows are included, so a removed file can still be looked up. A path the store does not
// hold gives nullopt; callers that dereference the result at once rely on the file having been
// added.
std::optional<FileRow> rowOf(Store& store, const std::filesystem::path& path) {
    RowQuery all;
    all.includeVanished = true;
    for (const FileRow& row : store.rows(all)) {
        if (row.path == QString::fromStdString(path.string())) {
            return row;
        }
    }
    return std::nullopt;
}

TEST_P(StoreOn, RescanUpdatesAddsMarksVanishedAndKeepsTheReview) {
    const auto folder = dir_ / "files";
    std::filesystem::create_directories(folder);
    writeFile(folder / "a.si", expertFile("张三", "13800000001"));
    writeFile(folder / "b.si", expertFile("李四", "13800000002"));
    // The .si name brings the file into the folder's scan although its content cannot be read. It
    // counts twice in the summary: as one of the three added and as the one unreadable.
    writeFile(folder / "c.si", "not a data file");
    std::unique_ptr<Store> store = Store::open(location());
    ScanSummary first = Intake(*store).addFiles({folder}).value();
    EXPECT_EQ(first.added, 3);
    EXPECT_EQ(first.unreadable, 1);

    const FileRow a = *rowOf(*store, folder / "a.si");
    EXPECT_EQ(a.verdict, Verdict::Passed);
    EXPECT_EQ(a.values.size(), 33);
    EXPECT_EQ(a.values[0], u"张三"_s);
    EXPECT_EQ(a.contentHash.size(), 64);
    // The sample is built a second time for the comparison, so this also relies on equal arguments
    // giving equal bytes.
    EXPECT_EQ(store->raw(a.id), QByteArray::fromStdString(expertFile("张三", "13800000001")));
    store->setStatus(a.id, ReviewStatus::Returned);
    store->setNote(a.id, u"电话待核实"_s);
    const FileRow c = *rowOf(*store, folder / "c.si");
    EXPECT_EQ(c.verdict, Verdict::Unreadable);
    EXPECT_FALSE(c.error.isEmpty());
    EXPECT_TRUE(c.values.isEmpty());

    // a.si changes and gets a fault, b.si goes away, d.si comes.
    writeFile(folder / "a.si", expertFile("张三", "1380000"));
    // A time far ahead, in 2033, differs from the first one even if both writes fall within the
    // same tick of the clock.
    setModified(folder / "a.si", 2'000'000'000);
    std::filesystem::remove(folder / "b.si");
    writeFile(folder / "d.si", expertFile("王五", "13800000004"));
    const ScanSummary second = Intake(*store).addFiles({folder}).value();
    // Each file falls under one of these: d.si is added, a.si updated, c.si unchanged, b.si
    // vanished.
    EXPECT_EQ(second.added, 1);
    EXPECT_EQ(second.updated, 1);
    EXPECT_EQ(second.unchanged, 1);
    EXPECT_EQ(second.vanished, 1);

    RowQuery all;
    all.includeVanished = true;
    // The vanished b.si keeps its row, so it counts among the 4 but not among the 3 that a default
    // query gives.
    EXPECT_EQ(store->count(all), 4);
    EXPECT_EQ(store->count({}), 3);
    const FileRow changed = *rowOf(*store, folder / "a.si");
    // The row is updated in place. Its id has to stay the same, or the status, the note and the
    // faults looked up by a.id would belong to another row.
    EXPECT_EQ(changed.id, a.id);
    EXPECT_EQ(changed.verdict, Verdict::Faults);
    EXPECT_EQ(changed.firstFault, u"手机号码应该为11位。"_s);
    EXPECT_EQ(changed.status, ReviewStatus::Returned);
    EXPECT_EQ(changed.note, u"电话待核实"_s);
    EXPECT_EQ(changed.addedAt, a.addedAt);
    const std::vector<StoredFault> faults = store->faults(a.id);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].field, u"edit26"_s);
    EXPECT_EQ(faults[0].label, u"手机"_s);
    EXPECT_TRUE(rowOf(*store, folder / "b.si")->vanished);

    // b.si comes back: the same row again, not a new one; adding again changes nothing.
    writeFile(folder / "b.si", expertFile("李四", "13800000002"));
    (void)Intake(*store).addFiles({folder}).value();
    // The scan before this one brings b.si back and its summary is dropped; this one finds nothing
    // to do. The 4 unchanged include c.si, which is counted as unreadable as well.
    const ScanSummary third = Intake(*store).addFiles({folder}).value();
    EXPECT_EQ(third.unchanged, 4);
    EXPECT_EQ(third.unreadable, 1) << "c.si is still there and still no data file";
    EXPECT_EQ(third.added + third.updated + third.vanished, 0);
    EXPECT_EQ(store->count(all), 4);
    EXPECT_FALSE(rowOf(*store, folder / "b.si")->vanished);

    // The review survives reopening the store.
    store.reset();
    // The first store is destroyed before this one opens, so the note and status can come only
    // from what was stored.
    store = Store::open(location());
    EXPECT_EQ(store->file(a.id)->note, u"电话待核实"_s);
    RowQuery returned;
    returned.status = ReviewStatus::Returned;
    EXPECT_EQ(store->count(returned), 1);
}

TEST_P(StoreOn, SameExpertGroupedAndTheNewestMarked) {
    const TempDir& dir = dir_;
    writeFile(dir / "old.si", expertFile("张三", "13800000001"));
    writeFile(dir / "new.si", expertFile("张三", "13800000001"));
    writeFile(dir / "other.si", expertFile("张三", "13900000009"));
    // Shares its mobile with other.si, which must not be enough to put the two in one group:
    // other.si is still expected to count one file.
    writeFile(dir / "nameless.si", expertFile("", "13900000009"));
    writeFile(dir / "broken.si", "no data file");
    setModified(dir / "old.si", 1'600'000'000);
    setModified(dir / "new.si", 1'700'000'000);
    std::unique_ptr<Store> store = Store::open(location());
    (void)Intake(*store)
        .addFiles({dir / "old.si", dir / "new.si", dir / "other.si", dir / "nameless.si", dir / "broken.si"})
        .value();
    const FileRow older = *rowOf(*store, dir / "old.si");
    const FileRow newer = *rowOf(*store, dir / "new.si");
    const FileRow other = *rowOf(*store, dir / "other.si");
    EXPECT_EQ(older.expertKey, newer.expertKey);
    EXPECT_NE(older.expertKey, other.expertKey);
    EXPECT_FALSE(older.newest);
    EXPECT_TRUE(newer.newest);
    EXPECT_TRUE(other.newest);
    EXPECT_EQ(newer.filesOfExpert, 2);
    EXPECT_EQ(other.filesOfExpert, 1);
    RowQuery experts;
    experts.newestOnly = true;
    // A file that names nobody is an expert of its own (the table lists it, with its fault); a file
    // that is no data file is none.
    EXPECT_TRUE(rowOf(*store, dir / "nameless.si")->newest);
    EXPECT_EQ(rowOf(*store, dir / "nameless.si")->filesOfExpert, 1);
    EXPECT_FALSE(rowOf(*store, dir / "broken.si")->newest);
    // The three are new.si, other.si and nameless.si; old.si gives way to new.si, and broken.si
    // belongs to no expert.
    EXPECT_EQ(store->count(experts), 3);

    // The newest goes away: the older one becomes the newest.
    std::filesystem::remove(dir / "new.si");
    (void)Intake(*store).addFiles({dir / "old.si", dir / "new.si"}).value();
    // The removed new.si was named again in the scan, which is how its absence is noticed when no
    // folder is given; the mark then has to pass to old.si.
    EXPECT_TRUE(rowOf(*store, dir / "old.si")->newest);
}

TEST_P(StoreOn, AnOlderStoreIsMigratedForwardKeepingItsRows) {
    writeFile(dir_ / "a.si", expertFile("张三", "13800000001"));
    {
        // The inner scope closes this store before the migrating one opens the same location.
        std::unique_ptr<Store> store = Store::open(location());
        (void)Intake(*store).addFiles({dir_ / "a.si"}).value();
        // As version 2 left it: without the third step's index (nor the kept counts of a later step,
        // which SQLite has, nor the invitations' tables).
        sql::exec(store->database(), u"DROP INDEX expert_file_group"_s);
        // DROP without IF EXISTS fails on something that is not there, so the PostgreSQL run has
        // to skip these.
        if (!isPostgres()) {
            for (const QString& trigger :
                 {u"kept_count_insert"_s, u"kept_count_update"_s, u"kept_count_delete"_s}) {
                sql::exec(store->database(), u"DROP TRIGGER "_s + trigger);
            }
            sql::exec(store->database(), u"DROP TABLE kept_count"_s);
        }
        sql::exec(store->database(), u"DROP TABLE submission"_s);
        sql::exec(store->database(), u"DROP TABLE intake"_s);
        // The number set back to 2 is what makes the next open run the later steps, after the
        // objects they create have been dropped above.
        sql::exec(store->database(), u"UPDATE schema_info SET version = 2"_s);
    }
    std::unique_ptr<Store> store = Store::open(location());
    EXPECT_EQ(store->schemaVersion(), Store::kSchemaVersion);
    // Each server keeps its indexes in a catalogue of its own: pg_indexes for PostgreSQL,
    // sqlite_master for SQLite.
    QSqlQuery index =
        sql::exec(store->database(),
                  isPostgres() ? u"SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'expert_file_group'"_s
                               : u"SELECT COUNT(*) FROM sqlite_master WHERE name = 'expert_file_group'"_s);
    ASSERT_TRUE(index.next());
    EXPECT_EQ(index.value(0).toInt(), 1);
    EXPECT_EQ(store->count(RowQuery{}), 1);
}

TEST_P(StoreOn, SchemaVersionedAndANewerStoreRefused) {
    {
        std::unique_ptr<Store> store = Store::open(location());
        EXPECT_EQ(store->schemaVersion(), Store::kSchemaVersion);
        EXPECT_EQ(store->driverName(), isPostgres() ? u"QPSQL"_s : u"QSQLITE"_s);
        sql::exec(store->database(), u"UPDATE schema_info SET version = 99"_s);
    }
    try {
        Store::open(location());
        // FAIL returns from the test without throwing, so the handler below sees nothing but what
        // Store::open threw.
        FAIL() << "a store of a newer version was opened";
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.message().contains(u"99"_s)) << e.what();
    }
}

// A re-scan that cannot read a folder does not take its files for gone, and says which folder it was.
TEST(Store, AFolderThatCannotBeReadKeepsItsFiles) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    // The temporary folder was opened to everybody first: the second scan runs as AsNobody and
    // SQLite must be able to create its side files next to the database.
    const auto folder = dir / "files";
    std::filesystem::create_directories(folder / "locked");
    writeFile(folder / "a.si", expertFile("张三", "13800000001"));
    writeFile(folder / "locked" / "b.si", expertFile("李四", "13800000002"));
    const QString location = QString::fromStdString((dir / "panel.sqlite").string());
    (void)Intake(*Store::open(location)).addFiles({folder}).value();
    // SQLite may already have removed the -wal and -shm files when the last connection closed.
    // Their chmod then fails without harm, as its result is not looked at.
    for (const char* made : {"panel.sqlite", "panel.sqlite-wal", "panel.sqlite-shm"}) {
        ::chmod((dir / made).c_str(), 0666);
    }
    ::chmod((folder / "locked").c_str(), 0);
    ScanSummary again;
    {
        // Mode 0 does not stop root, so the scan gives up its rights to meet a folder it really
        // cannot read. The summary is declared outside the block so that the checks run after the
        // rights are back.
        qelvane::testing::AsNobody nobody;
        again = Intake(*Store::open(location)).addFiles({folder}).value();
    }
    EXPECT_EQ(again.vanished, 0);
    // This is a.si. The file in the locked folder is counted neither as unchanged nor as vanished,
    // since nothing is known about it.
    EXPECT_EQ(again.unchanged, 1);
    ASSERT_EQ(again.unreadFolders.size(), 1);
    EXPECT_TRUE(again.unreadFolders[0].contains(u"拒绝访问"_s)) << again.unreadFolders[0].toStdString();
    const std::unique_ptr<Store> store = Store::open(location);
    EXPECT_FALSE(rowOf(*store, folder / "locked" / "b.si")->vanished);
}

TEST(Store, UnknownKindsAndFilesThatAreNoStoreRefused) {
    TempDir dir;
    EXPECT_THROW(Store::open(u"mysql://host/db"_s), StoreError);
    // SQLite opens a file without reading it, so the refusal depends on Store::open going on to
    // use the database.
    writeFile(dir / "garbage.sqlite", std::string(4096, 'x'));
    EXPECT_THROW(Store::open(QString::fromStdString((dir / "garbage.sqlite").string())), StoreError);
}

TEST(Store, AServersPasswordIsNeverShown) {
    // The host parameter names a socket folder that does not exist, so the connection fails
    // without any server being involved.
    const QString location = u"postgresql://秘书:secret-word@/评审库?host=/nonexistent-socket-folder"_s;
    // The password goes together with its colon, while the user, the database and the parameters
    // stay readable.
    EXPECT_EQ(Store::shownLocation(location), u"postgresql://秘书@/评审库?host=/nonexistent-socket-folder"_s);
    EXPECT_EQ(Store::shownLocation(u"/home/秘书/评审库.sqlite"_s), u"/home/秘书/评审库.sqlite"_s);
    try {
        Store::open(location);
        FAIL() << "a server that is not there was opened";
    } catch (const StoreError& e) {
        EXPECT_FALSE(e.message().contains(u"secret-word"_s)) << e.what();
        EXPECT_TRUE(e.message().contains(u"评审库"_s)) << e.what();
    }
}

// The strings serve twice: isPostgres() compares them, and the naming function makes them the
// ending of the test's name, where GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothKinds, StoreOn, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<const char*>& kind) {
                             return std::string(kind.param);
                         });

}  // namespace
}  // namespace qelvane::panel
