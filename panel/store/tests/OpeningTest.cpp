// Opening a store: addresses read strictly, opening that writes nothing, readers and writers of one
// SQLite file at the same time, read-only stores, and messages that say what went wrong.

#include "panel/review/Intake.h"
#include "panel/store/Address.h"
#include "panel/store/Schema.h"
#include "panel/store/Sql.h"
#include "panel/store/Store.h"
#include "panel/tests/Samples.h"
#include "testing/NoFreeDescriptor.h"
#include "testing/PgTestDatabase.h"
#include "testing/TempDir.h"
#include "testing/Unprivileged.h"
#include "text/qt/QtText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::testing::PgTestDatabase;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;

std::string expertFile(int n, const char* mobile = nullptr) {
    return testing::sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk("专家") + Text(std::to_string(n)));
        f.setText(idx::edit26, Text(mobile ? std::string(mobile) : std::to_string(13800000000LL + n)));
    });
}

void writeExperts(const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        writeFile(folder / ("expert" + std::to_string(i) + ".si"), expertFile(i));
    }
}

// Adds the files through the intake; its failure as the StoreError it was.
ScanSummary add(Store& store, const std::vector<std::filesystem::path>& paths) {
    Result<ScanSummary> added = Intake(store).addFiles(paths);
    if (!added) {
        throw StoreError(toQString(added.error().message()));
    }
    return added.value();
}

QString at(const std::filesystem::path& path) {
    return fromPath(path);
}

// The message of the StoreError `action` throws; empty when it throws none.
template <typename Action>
QString failureOf(Action&& action) {
    try {
        action();
    } catch (const StoreError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        return e.message();
    }
    return QString();
}

struct Outcome {
    int status = -1;
    QString out, err;
};

// Runs qelvane-panel in `folder`, as the user nobody when `asNobody` (and this test runs as root).
Outcome runPanel(const QStringList& arguments, const std::filesystem::path& folder = "/tmp",
                 bool asNobody = false, const QProcessEnvironment& environment = {}) {
    QProcess process;
    process.setWorkingDirectory(at(folder));
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    if (asNobody && ::geteuid() == 0) {
        process.setChildProcessModifier(qelvane::testing::becomeNobodyInChild);
    }
    process.start(QStringLiteral(QELVANE_PANEL_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// ---- Addresses ----

TEST(StoreAddress, WhatDoesNotParseIsRefusedWithoutShowingThePassword) {
    const QStringList refused = {
        u"postgresql:/sec1:PASSWORD@127.0.0.1/panel"_s,
        u"postgresql:sec1:PASSWORD@127.0.0.1/panel"_s,
        u"postgresql://sec1:PASSWORD@[::1/panel"_s,
        u"postgresql://sec1:PASSWORD@[127.0.0.1]/panel"_s,
        u"postgresql://sec1:PASSWORD@::1/panel"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1:99999/panel"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1:0/panel"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1:abc/panel"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1:/panel"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1/panel?port="_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1/panel?port=abc"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1:5432/panel?port=5433"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1/panel?prot=5433"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1/panel?sslmode=maybe"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1/"_s,
        u"postgresql://sec1:PASSWORD@127.0.0.1/panel/more"_s,
        u"postgresql://sec1:PASS#WORD@127.0.0.1/panel"_s,
        u"postgresql://sec1:PASS/WORD@127.0.0.1/panel"_s,
        u"postgresql://sec1:PASSWORD%zz@127.0.0.1/panel"_s,
        u"postgresql://sec1:PASSWORD@host name/panel"_s,
        u"mysql://sec1:PASSWORD@127.0.0.1/panel"_s,
        u"file:PASSWORD"_s,
        u""_s,
        u"  "_s,
    };
    for (const QString& location : refused) {
        SCOPED_TRACE(location.toStdString());
        const QString message = failureOf([&] { parseStoreAddress(location); });
        ASSERT_FALSE(message.isEmpty()) << "accepted";
        EXPECT_FALSE(message.contains(u"PASS"_s) || message.contains(u"WORD"_s)) << message.toStdString();
        EXPECT_FALSE(shownStoreAddress(location).contains(u"PASS"_s));
    }
}

TEST(StoreAddress, AMistypedAddressNeverBecomesAFile) {
    TempDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(at(dir.path())));
    for (const QString& location : {u"postgresql:/sec1:PASSWORD@127.0.0.1/panel"_s,
                                    u"postgresql://sec1:PASSWORD@127.0.0.1:abc/panel"_s}) {
        const QString opening = failureOf([&] { Store::open(location); });
        EXPECT_FALSE(opening.isEmpty());
        EXPECT_FALSE(opening.contains(u"PASSWORD"_s)) << opening.toStdString();
        EXPECT_FALSE(failureOf([&] { Store::openExisting(location); }).contains(u"PASSWORD"_s));
    }
    QDir::setCurrent(before);
    EXPECT_TRUE(qelvane::testing::namesIn(dir.path()).empty());

    // The command line alike, and a reading command says why, without the password.
    for (const char* command : {"table", "add"}) {
        const Outcome run =
            runPanel({QString::fromLatin1(command), u"--db"_s, u"postgresql:/sec1:PASSWORD@127.0.0.1/panel"_s,
                      command == std::string("table") ? u"-o"_s : u"."_s,
                      command == std::string("table") ? u"t.csv"_s : u"."_s},
                     dir.path());
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(u"两个斜杠"_s)) << run.err.toStdString();
        EXPECT_FALSE((run.out + run.err).contains(u"PASSWORD"_s)) << run.err.toStdString();
        EXPECT_TRUE(qelvane::testing::namesIn(dir.path()).empty());
    }
}

TEST(StoreAddress, ServerAddressesAndFileNamesAreReadAsWritten) {
    struct Case {
        QString location;
        QString user, password, host;
        int port;
        QString database, sslMode;
        int timeout;
    };
    const std::vector<Case> servers = {
        {u"postgresql://sec1:PASSWORD@127.0.0.1/panel"_s,
         u"sec1"_s,
         u"PASSWORD"_s,
         u"127.0.0.1"_s,
         0,
         u"panel"_s,
         {},
         0},
        {u"postgres://u:p%40ss%2Fw%3A@[::1]:6543/%E8%AF%84%E5%AE%A1?sslmode=require&connect_timeout=5"_s,
         u"u"_s, u"p@ss/w:"_s, u"::1"_s, 6543, u"评审"_s, u"require"_s, 5},
        {u"postgresql://秘书@/评审库?host=/run/postgresql&port=5433"_s,
         u"秘书"_s,
         {},
         u"/run/postgresql"_s,
         5433,
         u"评审库"_s,
         {},
         0},
        {u"postgresql://秘书甲@评审服务器:5432/评审库"_s,
         u"秘书甲"_s,
         {},
         u"评审服务器"_s,
         5432,
         u"评审库"_s,
         {},
         0},
        {u"postgresql:///panel?user=a&password=b"_s, u"a"_s, u"b"_s, {}, 0, u"panel"_s, {}, 0},
    };
    for (const Case& c : servers) {
        SCOPED_TRACE(c.location.toStdString());
        const StoreAddress address = parseStoreAddress(c.location);
        ASSERT_TRUE(address.server);
        const ServerAddress& s = *address.server;
        EXPECT_EQ(s.user, c.user);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.database, c.database);
        EXPECT_EQ(s.sslMode, c.sslMode);
        EXPECT_EQ(s.connectTimeout, c.timeout);
        // Shown without the password, and read back to the same server.
        const QString shown = shownStoreAddress(c.location);
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(shown.contains(c.password)) << shown.toStdString();
        }
        const ServerAddress again = *parseStoreAddress(shown).server;
        EXPECT_EQ(again.user, s.user) << shown.toStdString();
        EXPECT_TRUE(again.password.isEmpty());
        EXPECT_EQ(again.host, s.host) << shown.toStdString();
        EXPECT_EQ(again.port, s.port);
        EXPECT_EQ(again.database, s.database);
        EXPECT_EQ(again.sslMode, s.sslMode);
    }
    for (const QString& file : {u"panel.sqlite"_s, u"./panel:2024.sqlite"_s, u"/home/秘书/备份:1.sqlite"_s,
                                u"2024:panel.sqlite"_s, u"评审:库.sqlite"_s}) {
        const StoreAddress address = parseStoreAddress(file);
        EXPECT_FALSE(address.server) << file.toStdString();
        EXPECT_EQ(address.file, file);
        EXPECT_EQ(shownStoreAddress(file), file);
    }
}

// ---- Opening, reading and writing at once ----

class SqliteStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // Other users may enter: the tests open the store as nobody, too.
        ::chmod(dir_.path().c_str(), 0777);
        location_ = at(dir_ / "panel.sqlite");
    }
    std::filesystem::path file(const char* suffix = "") const {
        return dir_ / (std::string("panel.sqlite") + suffix);
    }
    TempDir dir_;
    QString location_;
};

QByteArray hashOf(const std::filesystem::path& path) {
    return QCryptographicHash::hash(QByteArray::fromStdString(qelvane::testing::readFile(path)),
                                    QCryptographicHash::Sha256);
}

TEST_F(SqliteStore, OpeningWritesNothingSoAWriterNeverStopsIt) {
    writeExperts(dir_ / "in", 3);
    add(*Store::open(location_), {dir_ / "in"});
    const QByteArray before = hashOf(file());
    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "to read" : "to add");
        std::unique_ptr<Store> store = reading ? Store::openExisting(location_) : Store::open(location_);
        EXPECT_EQ(store->count({}), 3);
        EXPECT_EQ(std::filesystem::file_size(file("-wal")), 0u) << "opening wrote to the store";
    }
    EXPECT_EQ(hashOf(file()), before);

    // Another program holds the write lock: opening, to read or to add, does not wait for it.
    QSqlDatabase writer = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other-writer"_s);
    writer.setDatabaseName(location_);
    ASSERT_TRUE(writer.open());
    {
        QSqlQuery hold(writer);
        ASSERT_TRUE(hold.exec(u"BEGIN IMMEDIATE"_s));
        ASSERT_TRUE(hold.exec(u"UPDATE expert_file SET note = 'x'"_s));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Store::openExisting(location_)->count({}), 3);
        EXPECT_EQ(Store::open(location_)->rows({}).front().note, QString());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        ASSERT_TRUE(hold.exec(u"ROLLBACK"_s));
    }
    writer.close();
    writer = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"other-writer"_s);
}

TEST_F(SqliteStore, AReadOnlyStoreIsReadButNeitherAddedToNorChanged) {
    writeExperts(dir_ / "in", 4);
    add(*Store::open(location_), {dir_ / "in"});
    ASSERT_FALSE(std::filesystem::exists(file("-wal"))) << "the store was not closed cleanly";
    struct Case {
        const char* what;
        mode_t file, folder;
    };
    for (const Case& c :
         {Case{"a file only for reading", 0444, 0777}, Case{"in a folder only for reading", 0644, 0555}}) {
        SCOPED_TRACE(c.what);
        ::chmod(file().c_str(), c.file);
        ::chmod(dir_.path().c_str(), c.folder);
        {
            qelvane::testing::AsNobody nobody;
            std::unique_ptr<Store> store = Store::openExisting(location_);
            EXPECT_TRUE(store->readOnly());
            EXPECT_EQ(store->count({}), 4);
            EXPECT_EQ(store->rows({}).size(), 4u);
            const QString change = failureOf([&] { store->setNote(store->rows({}).front().id, u"x"_s); });
            EXPECT_TRUE(change.contains(u"只读"_s)) << change.toStdString();
            const QString adding = failureOf([&] { add(*Store::open(location_), {dir_ / "in"}); });
            EXPECT_TRUE(adding.contains(u"只读"_s)) << adding.toStdString();
        }
        // The command line, as another user.
        const std::filesystem::path out =
            dir_.path().parent_path() / ("qelvane-read-only-" + std::to_string(::getpid()) + ".csv");
        const Outcome table = runPanel({u"table"_s, u"--db"_s, location_, u"-o"_s, at(out)}, "/tmp", true);
        EXPECT_EQ(table.status, 0) << table.err.toStdString();
        EXPECT_TRUE(std::filesystem::exists(out));
        std::filesystem::remove(out);
        ::chmod(dir_.path().c_str(), 0777);
        ::chmod(file().c_str(), 0644);
    }
}

// `table` while `add` runs, each in its own process, several times over.
TEST_F(SqliteStore, TablesWhileAFolderIsAdded) {
    writeExperts(dir_ / "first", 1);
    writeExperts(dir_ / "in", 6000);
    add(*Store::open(location_), {dir_ / "first"});
    QProcess adding;
    adding.start(QStringLiteral(QELVANE_PANEL_PROGRAM),
                 {u"add"_s, u"--threads=1"_s, u"--db"_s, location_, at(dir_ / "in")});
    ASSERT_TRUE(adding.waitForStarted());
    int duringTheAdd = 0;
    for (int round = 0; round < 8 && adding.state() != QProcess::NotRunning; ++round) {
        const Outcome table = runPanel({u"table"_s, u"--db"_s, location_, u"-o"_s, at(dir_ / "t.csv")});
        EXPECT_EQ(table.status, 0) << table.err.toStdString();
        duringTheAdd += adding.state() != QProcess::NotRunning ? 1 : 0;
    }
    ASSERT_TRUE(adding.waitForFinished(120000));
    EXPECT_EQ(adding.exitCode(), 0) << adding.readAllStandardError().toStdString();
    EXPECT_GT(duringTheAdd, 0) << "the add ended before a table was made";
    EXPECT_EQ(Store::openExisting(location_)->count({}), 6001);
}

TEST_F(SqliteStore, TwoAddsAtOnceBothSucceed) {
    writeExperts(dir_ / "in", 300);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // The first rounds on a new store, the others on one that is there.
        if (round < 4) {
            for (const char* suffix : {"", "-wal", "-shm"}) {
                std::filesystem::remove(file(suffix));
            }
        }
        std::vector<std::unique_ptr<QProcess>> adds;
        for (int k = 0; k < 2; ++k) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(QELVANE_PANEL_PROGRAM),
                           {u"add"_s, u"--db"_s, location_, at(dir_ / "in")});
            adds.push_back(std::move(process));
        }
        // One after the other: the second finds every file the first added, unchanged.
        QStringList said;
        for (auto& process : adds) {
            ASSERT_TRUE(process->waitForFinished(120000));
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
            said << QString::fromUtf8(process->readAllStandardOutput());
        }
        if (round < 4) {
            said.sort();
            EXPECT_TRUE(said[0].contains(u"新增 0 个"_s) && said[0].contains(u"未变 300 个"_s))
                << said[0].toStdString();
            EXPECT_TRUE(said[1].contains(u"新增 300 个"_s)) << said[1].toStdString();
        }
        EXPECT_EQ(Store::openExisting(location_)->count({}), 300);
    }
}

// ---- Messages ----

TEST_F(SqliteStore, EachFailureSaysWhatItIs) {
    writeFile(dir_ / "random.sqlite", std::string(8192, '\x5a') + "\x01\x02");
    writeFile(dir_ / "text.sqlite", std::string(600, 'a') + "\nnot a database\n");
    std::filesystem::create_directories(dir_ / "folder.sqlite");
    // A store cut short, as by a copy that stopped.
    writeExperts(dir_ / "in", 300);
    const QString cut = at(dir_ / "cut.sqlite");
    add(*Store::open(cut), {dir_ / "in"});
    std::filesystem::resize_file(dir_ / "cut.sqlite", std::filesystem::file_size(dir_ / "cut.sqlite") / 3);
    struct Case {
        const char* what;
        std::function<void()> action;
        QString says;
    };
    const std::vector<Case> cases = {
        {"random bytes", [&] { Store::openExisting(at(dir_ / "random.sqlite")); }, u"不是评审库"_s},
        {"a text file", [&] { Store::open(at(dir_ / "text.sqlite")); }, u"不是评审库"_s},
        {"a folder", [&] { Store::openExisting(at(dir_ / "folder.sqlite")); }, u"是一个文件夹"_s},
        {"a damaged store",
         [&] {
             std::unique_ptr<Store> store = Store::openExisting(cut);
             store->rows({});
         },
         u"已损坏"_s},
        {"a full disk",
         [&] {
             std::unique_ptr<Store> store = Store::open(location_);
             sql::exec(store->database(), u"PRAGMA max_page_count = 8"_s);
             add(*store, {dir_ / "in"});
         },
         u"磁盘已满"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = failureOf(c.action);
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"请"_s)) << "no advice: " << message.toStdString();
        for (const QString& statement : {u"SELECT"_s, u"INSERT"_s, u"PRAGMA"_s, u"预写日志"_s}) {
            EXPECT_FALSE(message.contains(statement)) << message.toStdString();
        }
    }
    // An SQLite database of another program is not taken over.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other-program"_s);
        other.setDatabaseName(at(dir_ / "other.sqlite"));
        ASSERT_TRUE(other.open());
        QSqlQuery(other).exec(u"CREATE TABLE accounts (id INTEGER)"_s);
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other-program"_s);
    EXPECT_TRUE(failureOf([&] { Store::open(at(dir_ / "other.sqlite")); }).contains(u"不是评审库"_s));
}

// With no descriptor free, the store's file cannot be opened although its folder is there: the message
// names the limit, not a missing folder or a lack of rights.
TEST_F(SqliteStore, TheLimitOfOpenFilesIsNamedNotAMissingFolder) {
    writeExperts(dir_ / "in", 2);
    add(*Store::open(location_), {dir_ / "in"});
    // The error is looked at once descriptors are free again: the sanitizers' checks of a call on it
    // need one.
    std::exception_ptr failure;
    {
        const qelvane::testing::NoFreeDescriptor none;
        try {
            Store::openExisting(location_);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    ASSERT_TRUE(failure);
    const QString message = failureOf([&] { std::rethrow_exception(failure); });
    EXPECT_TRUE(message.contains(u"同时打开的文件太多"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"ulimit -n"_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"文件夹不存在"_s)) << message.toStdString();
    EXPECT_NO_THROW(Store::openExisting(location_));
}

TEST_F(SqliteStore, QtsOwnLinesStayOffTheTerminal) {
    writeExperts(dir_ / "in", 2);
    add(*Store::open(location_), {dir_ / "in"});
    const QString newer = at(dir_ / "newer.sqlite");
    {
        std::unique_ptr<Store> store = Store::open(newer);
        sql::exec(store->database(), u"UPDATE schema_info SET version = 99"_s);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"XDG_RUNTIME_DIR"_s);
    const std::vector<QStringList> runs = {
        {u"table"_s, u"--db"_s, newer, u"-o"_s, at(dir_ / "t.csv")},
        {u"booklet"_s, u"--db"_s, location_, u"-o"_s, at(dir_ / "b.pdf")},
        {u"add"_s, u"--db"_s, at(dir_ / "folder"), at(dir_ / "in")},
    };
    std::filesystem::create_directories(dir_ / "folder");
    // The table's library fails for want of files it may open: its own lines stay off too.
    std::filesystem::create_directories(dir_ / "tmp");
    environment.insert(u"TMPDIR"_s, at(dir_ / "tmp"));
    for (const char* files : {"8", "9"}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(u"/bin/sh"_s,
                      {u"-c"_s, u"ulimit -n %1; exec \"$0\" \"$@\""_s.arg(QLatin1StringView(files)),
                       QStringLiteral(QELVANE_PANEL_PROGRAM), u"table"_s, u"--db"_s, location_, u"-o"_s,
                       at(dir_ / "t.xlsx")});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString said = QString::fromUtf8(process.readAllStandardError());
        // Under the sanitizers, their own checks find no descriptor left either and end the program first.
        const bool sanitizerGaveUp = said.contains(u"runtime error:"_s);
        EXPECT_TRUE(sanitizerGaveUp ||
                    (process.exitCode() == 1 && said.startsWith(u"qelvane-panel table："_s)))
            << said.toStdString();
        EXPECT_FALSE(said.contains(u"[ERROR]"_s)) << said.toStdString();
    }
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome run = runPanel(arguments, dir_.path(), false, environment);
        for (const QString& line : run.err.split(u'\n', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(line.startsWith(u"qelvane-panel"_s) || line.startsWith(u"名册"_s))
                << line.toStdString();
        }
        EXPECT_FALSE(run.err.contains(u"QSqlDatabase"_s) || run.err.contains(u"QStandardPaths"_s))
            << run.err.toStdString();
    }
}

// Messages of a shared store on the test run's PostgreSQL server; its user qelvane_password must give
// "right-password" (testing/pgserver.sh).
TEST(ServerStore, EachFailureSaysWhatItIs) {
    PgTestDatabase database;
    const QString server = qEnvironmentVariable("QELVANE_TEST_PG");
    const QString socket = server.section(u"host="_s, 1);
    const QString as = u"postgresql://qelvane_password:%1@/"_s + database.name() + u"?host="_s + socket;
    database.runOnServer(u"GRANT ALL ON DATABASE %1 TO qelvane_password"_s.arg(database.name()));
    database.runOnServer(u"ALTER DATABASE %1 OWNER TO qelvane_password"_s.arg(database.name()));
    ASSERT_TRUE(Store::open(as.arg(u"right-password"_s)));

    struct Case {
        const char* what;
        std::function<void()> action;
        QString says;
    };
    const std::vector<Case> cases = {
        {"a wrong password", [&] { Store::open(as.arg(u"wrong-secret"_s)); }, u"不接受这个用户名和密码"_s},
        {"no password",
         [&] { Store::open(u"postgresql://qelvane_password@/%1?host=%2"_s.arg(database.name(), socket)); },
         u"要求密码"_s},
        {"no server",
         [&] { Store::open(u"postgresql://qelvane:wrong-secret@/panel?host=/nonexistent-folder"_s); },
         u"连不上数据库服务器"_s},
        {"an unknown database",
         [&] { Store::open(u"postgresql://qelvane:wrong-secret@/no_such_database?host=%1"_s.arg(socket)); },
         u"没有这个数据库"_s},
        {"a server that stopped",
         [&] {
             std::unique_ptr<Store> store = Store::open(database.url());
             database.cutConnections(false);
             store->count({});
         },
         u"连接断了"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = failureOf(c.action);
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"请"_s) && message.contains(u"数据库的说明："_s))
            << message.toStdString();
        EXPECT_FALSE(message.contains(u"secret"_s) || message.contains(u"SELECT"_s)) << message.toStdString();
    }
}

// The server's notices, as a new store's schema is made, stay off the terminal too.
TEST(ServerStore, TheServersNoticesStayOffTheTerminal) {
    PgTestDatabase database;
    TempDir dir;
    std::filesystem::create_directories(dir / "none");
    const Outcome run = runPanel({u"add"_s, u"--db"_s, database.url(), at(dir / "none")}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(u"NOTICE"_s) || run.err.contains(u"WARNING"_s)) << run.err.toStdString();
}

// ---- The window's search, order and filters on both kinds of store ----

class QueriesOn : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (std::string_view(GetParam()) == "postgresql") {
            server_ = std::make_unique<PgTestDatabase>();
        }
    }
    QString location() const { return server_ ? server_->url() : at(dir_ / "panel.sqlite"); }
    TempDir dir_;
    std::unique_ptr<PgTestDatabase> server_;
};

TEST_P(QueriesOn, SearchOrderAndFiltersOverEveryColumnTheWindowShows) {
    writeFile(dir_ / "Alpha.si", expertFile(1));
    writeFile(dir_ / "beta.si", expertFile(2, "1380"));
    writeFile(dir_ / "gamma.si", "no data file");
    std::unique_ptr<Store> store = Store::open(location());
    add(*store, {dir_ / "Alpha.si", dir_ / "beta.si", dir_ / "gamma.si"});
    const std::int64_t alpha = store->rows({}).front().id;
    store->setStatus(alpha, ReviewStatus::Returned);
    store->setNote(alpha, u"电话待核实"_s);

    const QStringList shown = {u"verdict"_s,     u"status"_s, u"note"_s,       u"edit1"_s,     u"combobox1"_s,
                               u"edit2"_s,       u"edit4"_s,  u"edit6"_s,      u"combobox6"_s, u"combobox7"_s,
                               u"combobox9"_s,   u"edit26"_s, u"edit27"_s,     u"combobox8"_s, u"path"_s,
                               u"first_fault"_s, u"error"_s,  u"modified_ns"_s};
    auto names = [&](RowQuery query) {
        query.searchColumns = shown;
        QStringList found;
        for (const FileRow& row : store->rows(query)) {
            found << row.path.section(u'/', -1);
        }
        return found;
    };
    struct Search {
        QString text;
        QStringList found;
    };
    for (const Search& s : std::vector<Search>{{u"专家1"_s, {u"Alpha.si"_s}},
                                               {u"ALPHA"_s, {u"Alpha.si"_s}},
                                               {u"手机号码"_s, {u"beta.si"_s}},
                                               {u"待核实"_s, {u"Alpha.si"_s}},
                                               {u"退回"_s, {u"Alpha.si"_s}},
                                               {u"%"_s, {}},
                                               {u".si"_s, {u"Alpha.si"_s, u"beta.si"_s, u"gamma.si"_s}}}) {
        RowQuery query;
        query.search = s.text;
        EXPECT_EQ(names(query), s.found) << s.text.toStdString();
    }
    for (const QString& column : shown) {
        for (bool descending : {false, true}) {
            RowQuery query;
            query.orderBy = column;
            query.descending = descending;
            EXPECT_EQ(names(query).size(), 3) << column.toStdString();
        }
    }
    RowQuery byName;
    byName.orderBy = u"edit1"_s;
    byName.descending = true;
    EXPECT_EQ(names(byName), (QStringList{u"beta.si"_s, u"Alpha.si"_s, u"gamma.si"_s}));
    RowQuery returned;
    returned.status = ReviewStatus::Returned;
    EXPECT_EQ(names(returned), QStringList{u"Alpha.si"_s});
    RowQuery faulty;
    faulty.verdict = Verdict::Faults;
    faulty.search = u"si"_s;
    EXPECT_EQ(names(faulty), QStringList{u"beta.si"_s});
    RowQuery province;
    province.province = store->rows({}).front().values[schema::valueColumns().indexOf(u"combobox9"_s)];
    EXPECT_EQ(names(province), (QStringList{u"Alpha.si"_s, u"beta.si"_s}));
    EXPECT_EQ(store->count(province), 2);
}

// Texts with the characters a bulk copy escapes, and the file's bytes, come back as they were written.
TEST_P(QueriesOn, TextsAndBytesComeBackAsWritten) {
    const std::string memo = "C:\\评审\\new\tnote\r\nsecond line\\N\r\n\\x41";
    writeFile(dir_ / "a.si", testing::sampleFile([&](Form& f) {
                  f.setText(idx::edit1, gbk("王\\五"));
                  f.setText(idx::Memo1, gbk(memo.c_str()));
              }));
    for (int i = 0; i < 150; ++i) {
        writeFile(dir_ / ("b" + std::to_string(i) + ".si"), expertFile(i, i % 2 ? nullptr : "1380"));
    }
    std::unique_ptr<Store> store = Store::open(location());
    add(*store, {dir_.path()});
    RowQuery all;
    const std::vector<FileRow> rows = store->rows(all);
    ASSERT_EQ(rows.size(), 151u);
    const FileRow& a = rows.front();
    EXPECT_EQ(a.path, at(dir_ / "a.si"));
    EXPECT_EQ(a.values[schema::valueColumns().indexOf(u"edit1"_s)], u"王\\五"_s);
    EXPECT_EQ(a.values[schema::valueColumns().indexOf(u"memo1"_s)].toStdString(), memo);
    EXPECT_EQ(store->raw(a.id).toStdString(), qelvane::testing::readFile(dir_ / "a.si"));
    int faulty = 0;
    for (const FileRow& row : rows) {
        EXPECT_EQ(static_cast<int>(store->faults(row.id).size()), row.faultCount) << row.path.toStdString();
        faulty += row.faultCount > 0 ? 1 : 0;
    }
    EXPECT_EQ(faulty - (a.faultCount > 0 ? 1 : 0), 75) << "the files with a short mobile number";
}

// A connection of the test's own to the store's database, as an older program would have made it.
QSqlDatabase rawConnection(const QString& location, const QString& name) {
    const StoreAddress address = parseStoreAddress(location);
    QSqlDatabase db = QSqlDatabase::addDatabase(address.server ? u"QPSQL"_s : u"QSQLITE"_s, name);
    if (address.server) {
        db.setHostName(address.server->host);
        db.setUserName(address.server->user);
        db.setDatabaseName(address.server->database);
    } else {
        db.setDatabaseName(address.file);
    }
    EXPECT_TRUE(db.open());
    return db;
}

// Every row of a table as text, in the order of its first column: all its columns, or those named.
QStringList dump(QSqlDatabase& db, const QString& table, const QStringList& columns = {}) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(
        u"SELECT %1 FROM %2 ORDER BY 1, 2"_s.arg(columns.isEmpty() ? u"*"_s : columns.join(u", "_s), table)));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            cells << (q.isNull(i) ? u"NULL"_s : q.value(i).toString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// Each schema version before the last, made by its own steps and holding reviewed rows, is migrated
// to the last keeping every row, status, note and fault.
TEST_P(QueriesOn, EachOlderSchemaIsMigratedKeepingEveryRow) {
    for (int from = 3; from < Store::kSchemaVersion; ++from) {
        SCOPED_TRACE(from);
        if (server_) {
            server_ = std::make_unique<PgTestDatabase>();
        } else {
            std::filesystem::remove(dir_ / "panel.sqlite");
        }
        QStringList files, faults;
        QSqlRecord columnsBefore;
        {
            QSqlDatabase db = rawConnection(location(), u"older-program"_s);
            const std::vector<QStringList> steps = schema::migrations(schema::dialectOf(db));
            QSqlQuery q(db);
            for (int step = 0; step < from; ++step) {
                for (const QString& statement : steps[static_cast<std::size_t>(step)]) {
                    ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
                }
            }
            for (const QString& statement :
                 {u"CREATE TABLE schema_info (version INTEGER NOT NULL)"_s,
                  u"INSERT INTO schema_info (version) VALUES (%1)"_s.arg(from),
                  u"INSERT INTO expert_file (id, path, size, modified_ns, verdict, newest, vanished, status, "
                  u"note, "
                  "added_at, updated_at, edit1, fault_count) VALUES "
                  "(1, '/in/a.si', 10, 100, 0, 1, 0, '通过', '已核对', 't1', 't2', '张三', 0), "
                  "(2, '/in/b.si', 20, 200, 1, 1, 0, '退回', '电话待核实', 't1', 't2', '李四', 2), "
                  "(3, '/in/c.si', 30, 300, 2, 0, 1, '待审', '', 't1', 't2', NULL, 0)"_s,
                  u"INSERT INTO fault (file_id, position, field, message) VALUES "
                  "(2, 0, 'edit26', '手机号码应该为11位。'), (2, 1, 'edit2', '出生年月有误。')"_s}) {
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
            }
            files = dump(db, u"expert_file"_s);
            faults = dump(db, u"fault"_s);
            columnsBefore = db.record(u"expert_file"_s);
            db.close();
        }
        QSqlDatabase::removeDatabase(u"older-program"_s);

        std::unique_ptr<Store> store = Store::open(location());
        EXPECT_EQ(store->schemaVersion(), Store::kSchemaVersion);
        QStringList before;
        for (int i = 0; i < columnsBefore.count(); ++i) {
            before << columnsBefore.fieldName(i);
        }
        EXPECT_EQ(dump(store->database(), u"expert_file"_s, before), files);
        EXPECT_EQ(dump(store->database(), u"fault"_s), faults);
        // Columns that came later hold what the files had before them.
        EXPECT_EQ(dump(store->database(), u"expert_file"_s, {u"id"_s, u"source"_s, u"received_at"_s}),
                  (QStringList{u"1|文件|NULL"_s, u"2|文件|NULL"_s, u"3|文件|NULL"_s}));
        EXPECT_EQ(store->faults(2).size(), 2u);
        EXPECT_EQ(store->count({}), 2);
        RowQuery experts;
        experts.newestOnly = true;
        EXPECT_EQ(store->count(experts), 2);
        // The checks still hold.
        for (const QString& wrong : {u"UPDATE expert_file SET status = '同意' WHERE id = 1"_s,
                                     u"UPDATE expert_file SET verdict = 3 WHERE id = 1"_s}) {
            EXPECT_FALSE(QSqlQuery(store->database()).exec(wrong)) << wrong.toStdString();
        }
        // The counts follow the rows from then on.
        sql::exec(store->database(), u"UPDATE expert_file SET vanished = 1 WHERE id = 1"_s);
        EXPECT_EQ(store->count({}), 1);
        EXPECT_EQ(store->count(experts), 1);
        sql::exec(store->database(), u"UPDATE expert_file SET vanished = 0, newest = 1 WHERE id = 3"_s);
        EXPECT_EQ(store->count({}), 2);
        EXPECT_EQ(store->count(experts), 2);
        sql::exec(store->database(), u"DELETE FROM expert_file WHERE id = 2"_s);
        EXPECT_EQ(store->count({}), 1);
        EXPECT_EQ(store->count(experts), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, QueriesOn, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<const char*>& kind) {
                             return std::string(kind.param);
                         });

}  // namespace
}  // namespace qelvane::panel
