// The command line killed in the middle of adding files leaves a store that opens, holds whole batches
// only, and takes the rest on the next run without duplicates.

#include "panel/store/Store.h"

#include "panel/review/Intake.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "testing/TempDir.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

constexpr int kFiles = 6000;
constexpr int kBatch = 500;

// Rows committed so far, read without taking part in the writer's locking.
int committedRows(const QString& location) {
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"watcher"_s);
        db.setDatabaseName(location);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"_s);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(u"SELECT COUNT(*) FROM expert_file"_s) && q.next()) {
                rows = q.value(0).toInt();
            }
        }
    }
    QSqlDatabase::removeDatabase(u"watcher"_s);
    return rows;
}

TEST(StoreCrash, KilledMidScanLeavesAConsistentStore) {
    TempDir dir;
    const auto folder = dir / "files";
    std::filesystem::create_directories(folder);
    const std::string bytes = testing::sampleFile();
    for (int i = 0; i < kFiles; ++i) {
        writeFile(folder / ("expert" + std::to_string(i) + ".si"), bytes);
    }
    const std::string db = (dir / "panel.sqlite").string();
    const QString location = QString::fromStdString(db);
    Store::open(location).reset();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(QELVANE_PANEL_PROGRAM, QELVANE_PANEL_PROGRAM, "add", "--threads=1", "--db", db.c_str(),
                folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen < kBatch && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen = committedRows(location);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the scan ended before it could be killed";

    std::unique_ptr<Store> store = Store::open(location);
    QSqlQuery check = sql::exec(store->database(), u"PRAGMA integrity_check"_s);
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.value(0).toString(), u"ok"_s);
    const int rows = store->count({});
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, kFiles);
    EXPECT_EQ(rows % kBatch, 0) << "a batch was committed in part";

    const ScanSummary rest = Intake(*store).addFiles({folder}).value();
    EXPECT_EQ(rest.added, kFiles - rows);
    EXPECT_EQ(rest.unchanged, rows);
    EXPECT_EQ(store->count({}), kFiles);
}

}  // namespace
}  // namespace qelvane::panel
