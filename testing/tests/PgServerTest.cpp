// The test run's PostgreSQL server: reachable only on its Unix socket, one database per test.

#include "testing/PgTestDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Keeps one named connection for the running test: open() sets it up and value() queries it, so
// open() has to come first.
class PgServerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The member lets go of the connection first, because removeDatabase expects no handle to
        // be using it any more.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"pg-server-test"_s);
    }
    QSqlDatabase open(const QString& url) {
        const QUrl parsed(url);
        // A second open() in the same test reuses the name, which replaces the earlier connection;
        // value() then asks the database opened last.
        db_ = QSqlDatabase::addDatabase(u"QPSQL"_s, u"pg-server-test"_s);
        db_.setHostName(QUrlQuery(parsed).queryItemValue(u"host"_s, QUrl::FullyDecoded));
        db_.setUserName(parsed.userName());
        db_.setDatabaseName(parsed.path().mid(1));
        EXPECT_TRUE(db_.open()) << db_.lastError().text().toStdString();
        return db_;
    }
    QString value(const QString& statement) {
        QSqlQuery query(db_);
        EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        // A query starts before its first row, so this step is needed before reading, and it fails
        // the test when no row came back.
        EXPECT_TRUE(query.next());
        return query.value(0).toString();
    }

  private:
    QSqlDatabase db_;
};

TEST_F(PgServerTest, ListensOnlyOnItsSocketAndKeepsChineseText) {
    qelvane::testing::PgTestDatabase database;
    open(database.url());
    EXPECT_EQ(value(u"SELECT current_database()"_s), database.name());
    // An empty setting means that the server listens on no TCP address; Qt treats a null and an
    // empty string as equal here.
    EXPECT_EQ(value(u"SHOW listen_addresses"_s), QString());
    EXPECT_EQ(value(u"SHOW server_encoding"_s), u"UTF8"_s);
    EXPECT_EQ(value(u"SELECT '评审汇总'::text"_s), u"评审汇总"_s);
}

TEST_F(PgServerTest, EveryTestHasADatabaseOfItsOwnThatIsDroppedAtTheEnd) {
    QString firstName;
    {
        // Both exist at once, so the names are compared while neither database has been dropped.
        qelvane::testing::PgTestDatabase first;
        qelvane::testing::PgTestDatabase second;
        firstName = first.name();
        EXPECT_NE(first.name(), second.name());
        // This connection is still open when the block ends, so the drop of the first database has
        // to get past a live session.
        open(first.url());
        value(u"SELECT 1"_s);
    }
    // Asked through the server's own URL, as the first database can no longer be connected to.
    const QUrl server(qEnvironmentVariable("QELVANE_TEST_PG"));
    open(server.toString());
    EXPECT_EQ(value(u"SELECT count(*) FROM pg_database WHERE datname = '%1'"_s.arg(firstName)), u"0"_s);
}

}  // namespace
