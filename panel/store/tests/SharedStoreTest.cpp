// A store shared on a PostgreSQL server: two secretaries adding the same folder at once, and a
// connection that is lost and comes back.

#include "panel/store/Store.h"

#include "panel/review/Intake.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "testing/PgTestDatabase.h"
#include "testing/TempDir.h"
#include "text/qt/QtText.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <map>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::PgTestDatabase;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

// Name and mobile follow from n: 10000000 + n keeps eight digits after 138, so n = 1 gives
// 13810000001, the 11 digits that pass. A tail of "9" makes 12 digits, the fault the rewritten
// files need.
std::string expertFile(int n, const char* mobileTail = "") {
    return testing::sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk("专家") + Text(std::to_string(n)));
        f.setText(idx::edit26, Text("138" + std::to_string(10000000 + n) + mobileTail));
    });
}

// Gives the first column of the first row. Without a row the string is null, which toInt() turns
// into 0; the COUNT queries used here yield a row even on an empty table.
QString scalar(Store& store, const QString& statement) {
    QSqlQuery q = sql::exec(store.database(), statement);
    return q.next() ? q.value(0).toString() : QString();
}

// Starts `qelvane-panel add --db URL FOLDER` in several processes at once and waits for them all.
void addAtOnce(int processes, const QString& url, const std::filesystem::path& folder) {
    // All processes are started before the first is waited for, since start() does not wait for
    // the program to end; waiting in the first loop would run them one after another.
    std::vector<std::unique_ptr<QProcess>> secretaries;
    for (int k = 0; k < processes; ++k) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(QELVANE_PANEL_PROGRAM), {u"add"_s, u"--db"_s, url, fromPath(folder)});
        secretaries.push_back(std::move(process));
    }
    for (auto& process : secretaries) {
        // The limit is two minutes for each wait. A failed ASSERT leaves just this function, so
        // the calling test still goes on to its own checks.
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAll().toStdString();
    }
}

TEST(SharedStore, ANewStoreOpenedByManyAtOnceGetsItsSchemaOnce) {
    PgTestDatabase database;
    TempDir dir;
    for (int i = 0; i < 20; ++i) {
        writeFile(dir / ("expert" + std::to_string(i) + ".si"), expertFile(i));
    }
    // No store is opened here beforehand, so the four processes meet an empty database and race to
    // create its schema.
    addAtOnce(4, database.url(), dir.path());
    std::unique_ptr<Store> store = Store::open(database.url());
    EXPECT_EQ(store->schemaVersion(), Store::kSchemaVersion);
    EXPECT_EQ(scalar(*store, u"SELECT COUNT(*) FROM schema_info"_s).toInt(), 1);
    EXPECT_EQ(store->count({}), 20);
}

TEST(SharedStore, TwoProcessesAddingTheSameThousandFilesAtOnceLeaveEachOnceWithItsReview) {
    PgTestDatabase database;
    TempDir dir;
    const auto folder = dir / "files";
    std::filesystem::create_directories(folder);
    constexpr int kFiles = 1000;
    auto name = [&](int i) { return folder / ("expert" + std::to_string(i) + ".si"); };
    for (int i = 0; i < kFiles; ++i) {
        writeFile(name(i), expertFile(i));
    }
    // A first secretary has added half of them and reviewed some.
    std::unique_ptr<Store> store = Store::open(database.url());
    std::vector<std::filesystem::path> half;
    for (int i = 0; i < kFiles; i += 2) {
        half.push_back(name(i));
    }
    EXPECT_EQ(Intake(*store).addFiles(half).value().added, kFiles / 2);
    std::map<QString, std::pair<ReviewStatus, QString>> reviewed;
    for (const FileRow& row : store->rows({})) {
        // Id 6 is approved and id 9 returned. The review is remembered by path, so the check below
        // finds it by file.
        if (row.id % 3 == 0) {
            const ReviewStatus status = row.id % 2 == 0 ? ReviewStatus::Approved : ReviewStatus::Returned;
            store->setStatus(row.id, status);
            store->setNote(row.id, u"已核对 %1"_s.arg(row.id));
            reviewed[row.path] = {status, u"已核对 %1"_s.arg(row.id)};
        }
    }
    // Some reviewed files change (a fault now), so both scans rewrite them.
    for (int i = 0; i < kFiles; i += 10) {
        writeFile(name(i), expertFile(i, "9"));
    }

    // Two secretaries add the whole folder at the same moment.
    addAtOnce(2, database.url(), folder);

    // 1000 rows with 1000 distinct paths rule out both a missed file and one stored twice.
    EXPECT_EQ(scalar(*store, u"SELECT COUNT(*) FROM expert_file"_s).toInt(), kFiles);
    EXPECT_EQ(scalar(*store, u"SELECT COUNT(DISTINCT path) FROM expert_file"_s).toInt(), kFiles);
    EXPECT_EQ(scalar(*store, u"SELECT COUNT(*) FROM expert_file WHERE vanished = 1"_s).toInt(), 0);
    int kept = 0;
    for (const FileRow& row : store->rows({})) {
        if (const auto found = reviewed.find(row.path); found != reviewed.end()) {
            EXPECT_EQ(row.status, found->second.first) << row.path.toStdString();
            EXPECT_EQ(row.note, found->second.second) << row.path.toStdString();
            ++kept;
        } else {
            EXPECT_EQ(row.status, ReviewStatus::Pending);
        }
        // A changed file was read again: its fault is there, once.
        const bool changed = row.path.endsWith(u"0.si"_s);
        EXPECT_EQ(row.verdict, changed ? Verdict::Faults : Verdict::Passed) << row.path.toStdString();
        EXPECT_EQ(static_cast<int>(store->faults(row.id).size()), row.faultCount);
    }
    // Without this count a reviewed file missing from the rows would pass unnoticed.
    EXPECT_EQ(kept, static_cast<int>(reviewed.size()));
}

TEST(SharedStore, ALostConnectionIsReportedAndTheStoreWorksAgainOnceItIsBack) {
    PgTestDatabase database;
    TempDir dir;
    writeFile(dir / "a.si", expertFile(1));
    std::unique_ptr<Store> store = Store::open(database.url());
    (void)Intake(*store).addFiles({dir / "a.si"}).value();
    const std::int64_t id = store->rows({}).front().id;
    ASSERT_TRUE(store->reachable());

    // Until cutConnections(false), reconnecting is expected to fail too, so the loss must show in
    // the write's StoreError and in reachable() and reconnect() alike.
    database.cutConnections(true);
    EXPECT_THROW(store->setNote(id, u"丢失"_s), StoreError);
    EXPECT_FALSE(store->reachable());
    EXPECT_FALSE(store->reconnect());

    database.cutConnections(false);
    ASSERT_TRUE(store->reconnect());
    // The same Store object and the id read before the loss stay in use; no new Store::open is
    // needed.
    store->setNote(id, u"恢复后写入"_s);
    EXPECT_EQ(store->rows({}).front().note, u"恢复后写入"_s);
}

}  // namespace
}  // namespace qelvane::panel
