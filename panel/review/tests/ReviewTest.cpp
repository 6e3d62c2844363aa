// The review layer as the front ends see it: a read of the store that fails midway, from damaged pages
// or a server gone, is an Error that leaves an older table or booklet as it was; the table names the
// field of the first fault.

#include "panel/review/Review.h"

#include "panel/review/tests/ManyExperts.h"
#include "panel/store/Sql.h"
#include "panel/store/Store.h"
#include "panel/tests/Samples.h"
#include "testing/PgTestDatabase.h"
#include "testing/TempDir.h"
#include "text/qt/QtText.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <fstream>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::PgTestDatabase;
using qelvane::testing::readFile;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

// One output to try, with the flag choosing between writeBooklet and writeTable, so the same
// checks run over both kinds of writer.
struct Output {
    const char* name;
    bool booklet;
};

// Damages the store file before the review opens it, then writes each output over a file that
// already has content. Three things must hold each time: the write returns an error, the message
// says reading broke off midway, and the older text is still at the path.
TEST(Review, AReadOfDamagedPagesWritesNothingOverTheOldOutput) {
    TempDir dir;
    const QString location = fromPath(dir / "panel.sqlite");
    testing::fillStore(location, dir / "files");
    // SQLite reads a page from the write-ahead log in preference to the main file, so rows still
    // in the log could hide the damage. The existence test comes first because file_size throws
    // for a missing file.
    ASSERT_FALSE(std::filesystem::exists(dir / "panel.sqlite-wal") &&
                 std::filesystem::file_size(dir / "panel.sqlite-wal") > 0)
        << "every row is in the main file";
    testing::damageMiddle(dir / "panel.sqlite");
    const std::unique_ptr<Review> review = Review::open(location, Review::Access::Read).value();
    for (const Output& output :
         {Output{"experts.csv", false}, Output{"experts.xlsx", false}, Output{"booklet.pdf", true}}) {
        SCOPED_TRACE(output.name);
        const auto path = dir / output.name;
        writeFile(path, "the older output");
        // The callback counts rows for the failure message. writeBooklet takes no callback here,
        // so for the booklet the count stays 0.
        int rows = 0;
        const Result<> written = output.booklet
                                     ? review->writeBooklet(path, {}, nativeFileSystem())
                                     : review->writeTable(path, {}, nativeFileSystem(), [&] { ++rows; });
        ASSERT_FALSE(written) << "rows written: " << rows;
        EXPECT_TRUE(toQString(written.error().message()).contains(u"读到中途时出错"_s))
            << toUtf8(written.error().message());
        EXPECT_EQ(readFile(path), "the older output");
    }
}

// The stored files' listing damaged midway: adding the folder again stops with the reason, taking none of
// the files left unlisted for new (each would be stored twice) and marking none vanished.
TEST(Review, AddingOverADamagedListingStopsAndChangesNothing) {
    TempDir dir;
    const QString location = fromPath(dir / "panel.sqlite");
    testing::fillStore(location, dir / "files");
    qint64 pageSize = 0;
    std::vector<qint64> pages;
    {
        // The inner block closes this connection before the file is overwritten by hand, so no
        // open connection keeps the page in its cache.
        const std::unique_ptr<Store> store = Store::open(location);
        QSqlQuery size = sql::exec(store->database(), u"PRAGMA page_size"_s);
        ASSERT_TRUE(size.next());
        pageSize = size.value(0).toLongLong();
        // dbstat is SQLite's own table of page usage. Leaf pages hold the entries themselves, so
        // damage to one is met while the entries are being read.
        QSqlQuery leaves = sql::exec(store->database(),
                                     u"SELECT pageno FROM dbstat WHERE name = "
                                     "'expert_file_scan' AND pagetype = 'leaf' ORDER BY pageno"_s);
        while (leaves.next()) {
            pages.push_back(leaves.value(0).toLongLong());
        }
    }
    // With more than ten leaves, the middle one has intact leaves on both sides, so reading can
    // begin well and fail later.
    ASSERT_GT(pages.size(), 10u) << "the listing takes many pages";
    {
        // Opening for both reading and writing keeps the existing content; opening for writing
        // alone would empty the file.
        std::fstream out(dir / "panel.sqlite", std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers pages from 1, so page 7 with a page size of 4096 starts at byte 6 * 4096
        // = 24576. The garbage is one page long and leaves the neighbouring pages as they were.
        out.seekp((pages[pages.size() / 2] - 1) * pageSize);
        const std::string garbage(static_cast<std::size_t>(pageSize), '\x5a');
        out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        ASSERT_TRUE(out.good());
    }
    // One file goes and one comes, so an add that ran to its end would have both a vanished file
    // and a new one to record. The counts at the end would show either.
    std::filesystem::remove(dir / "files" / "b.si");
    writeFile(dir / "files" / "d.si", testing::sampleFile([](Form& f) { f.setText(idx::edit1, gbk("丁")); }));
    {
        // This block ends the review's use of the store before the test opens it again to count.
        const std::unique_ptr<Review> review = Review::open(location, Review::Access::Write).value();
        const Result<ScanSummary> added = review->add({dir / "files"});
        ASSERT_FALSE(added);
        EXPECT_TRUE(toQString(added.error().message()).contains(u"读到中途时出错"_s))
            << toUtf8(added.error().message());
    }
    const std::unique_ptr<Store> store = Store::open(location);
    // NOT INDEXED makes SQLite count from the table's own rows. Without it the query could be
    // answered through the damaged index and fail for that reason.
    QSqlQuery rows =
        sql::exec(store->database(), u"SELECT COUNT(*), SUM(vanished) FROM expert_file NOT INDEXED"_s);
    ASSERT_TRUE(rows.next());
    // The count is that of the filled store: a stored d.si would add one, and a marked b.si would
    // make the sum 1.
    EXPECT_EQ(rows.value(0).toInt(), 3 * (testing::kCopies + 1));
    EXPECT_EQ(rows.value(1).toInt(), 0);
}

// Cuts the database connections from inside the row callback, so the loss falls while the table is
// being written and not before it starts.
TEST(Review, AServerGoneMidwayGivesNoTable) {
    PgTestDatabase database;
    TempDir dir;
    testing::fillStore(database.url(), dir / "files");
    const std::unique_ptr<Review> review = Review::open(database.url(), Review::Access::Read).value();
    const auto path = dir / "experts.csv";
    writeFile(path, "the older output");
    int rows = 0;
    const Result<> written = review->writeTable(path, {}, nativeFileSystem(), [&] {
        // Only the first row triggers the cut; later calls just count.
        if (++rows == 1) {
            database.cutConnections(false);
        }
    });
    ASSERT_FALSE(written) << "rows written: " << rows;
    // Fewer rows than the store holds shows that the write stopped midway. The exact number is
    // left open, since rows may still be reported after the cut.
    EXPECT_LT(rows, 3 * (testing::kCopies + 1));
    EXPECT_TRUE(toQString(written.error().message()).contains(u"读到中途时出错"_s))
        << toUtf8(written.error().message());
    EXPECT_EQ(readFile(path), "the older output");
}

// On either kind of store: the table's first fault names its field, and adding names what it cannot find
// and counts experts and files apart.
TEST(Review, TheFirstFaultNamesItsFieldAndAddingNamesWhatItCannotFind) {
    PgTestDatabase database;
    TempDir dir;
    std::filesystem::create_directories(dir / "files");
    // Three digits where a mobile number needs eleven give this file its fault; the other file's
    // fault is an empty name.
    writeFile(dir / "files" / "c.si",
              testing::sampleFile([](Form& f) { f.setText(idx::edit26, Text("138")); }));
    writeFile(dir / "files" / "nobody.si",
              testing::sampleFile([](Form& f) { f.setText(idx::edit1, Text()); }));
    for (const QString& location : {fromPath(dir / "panel.sqlite"), database.url()}) {
        SCOPED_TRACE(location.toStdString());
        const std::unique_ptr<Review> review = Review::open(location, Review::Access::Write).value();
        // A path that does not exist does not fail the add: the call succeeds, lists the path as
        // missing and still takes the folder after it.
        const Result<ScanSummary> added = review->add({dir / "nosuch", dir / "files"});
        ASSERT_TRUE(added);
        EXPECT_EQ(added.value().missingFiles, QStringList{fromPath(dir / "nosuch")});
        const Result<StoreCounts> counts = review->counts();
        ASSERT_TRUE(counts);
        // The summary joins two sources: the scan gives 2 new files and 1 not found, the store's
        // counts give 2 experts and 2 files.
        EXPECT_EQ(addSummary(added.value(), counts.value()),
                  u"文件：新增 2 个，更新 0 个，未变 0 个，已消失 0 个；其中无法读取 0 个，找不到 1 个。"
                  "库中现有专家 2 位，文件 2 个。"_s);
        const auto table = dir / "experts.csv";
        ASSERT_TRUE(review->writeTable(table, {}, nativeFileSystem()));
        // The commas at both ends pin whole cells: the verdict with its number of faults, then the
        // field's name and the message.
        EXPECT_NE(readFile(table).find(",有 1 处问题,手机：手机号码应该为11位。,"), std::string::npos)
            << readFile(table);
        EXPECT_NE(readFile(table).find(",有 1 处问题,姓名：发现未填写项目！,"), std::string::npos)
            << readFile(table);
    }
}

// Someone reading the store with SQL finds the values under what they hold, on either kind of store.
TEST(Review, TheStoresViewsNameTheColumnsForWhatTheyHold) {
    PgTestDatabase database;
    TempDir dir;
    std::filesystem::create_directories(dir / "files");
    writeFile(dir / "files" / "c.si", testing::sampleFile([](Form& f) {
                  f.setText(idx::edit1, gbk("丙"));
                  f.setText(idx::edit26, Text("138"));
              }));
    for (const QString& location : {fromPath(dir / "panel.sqlite"), database.url()}) {
        SCOPED_TRACE(location.toStdString());
        // The review is a temporary that ends with this statement, so it is gone before the store
        // is opened directly.
        ASSERT_TRUE(Review::open(location, Review::Access::Write).value()->add({dir / "files"}));
        const std::unique_ptr<Store> store = Store::open(location);
        QSqlQuery files = sql::exec(store->database(),
                                    u"SELECT name, mobile, province, employer_agrees, achievements, file "
                                    "FROM expert_files"_s);
        ASSERT_TRUE(files.next());
        EXPECT_EQ(files.value(0).toString(), u"丙"_s);
        EXPECT_EQ(files.value(1).toString(), u"138"_s);
        EXPECT_FALSE(files.value(2).toString().isEmpty());
        EXPECT_TRUE(files.value(5).toString().endsWith(u"c.si"_s));
        const QSqlRecord record = store->database().record(u"expert_files"_s);
        // Without a lower bound on the columns, the loop below would pass over an empty record and
        // prove nothing.
        ASSERT_GT(record.count(), 40);
        for (int i = 0; i < record.count(); ++i) {
            // Rejects names such as edit26, combobox1 or memo1, which are the form's control names
            // and not what the column holds.
            EXPECT_FALSE(record.fieldName(i).contains(QRegularExpression(u"^(edit|combobox|memo)\\d"_s)))
                << record.fieldName(i).toStdString();
        }
        EXPECT_EQ(record.indexOf(u"raw"_s), -1) << "the file's bytes stay in the table";
        QSqlQuery faults = sql::exec(store->database(), u"SELECT field, message FROM expert_faults"_s);
        ASSERT_TRUE(faults.next());
        // The faults view gives the same name as the column of expert_files, so a fault can be
        // matched to its value.
        EXPECT_EQ(faults.value(0).toString(), u"mobile"_s);
        EXPECT_EQ(faults.value(1).toString(), u"手机号码应该为11位。"_s);
    }
}

}  // namespace
}  // namespace qelvane::panel
