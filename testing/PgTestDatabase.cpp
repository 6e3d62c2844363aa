/*
 * Creates a uniquely named PostgreSQL database and drops it again, each time over a short-lived
 * connection to the database that the server's URL names. The constructor reads that URL from the
 * environment, has the database created and derives the new URL by swapping only the path, so user
 * and host carry over. The destructor sends the drop through the server's URL too, as PostgreSQL
 * refuses to drop the database a session is connected to.
 */
#include "testing/PgTestDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qelvane::testing {

namespace {

// Runs one statement on the server's maintenance database, on a connection of its own.
void runOnServer(const QString& serverUrl, const QString& statement) {
    static QAtomicInt counter;
    // Qt keeps connections by name for the whole process, so a fresh number per call keeps one
    // call from replacing another's connection.
    const QString connection = u"qelvane-pg-test-admin-%1"_s.arg(counter.fetchAndAddRelaxed(1));
    // Filled inside the block and thrown after it: db and query must be gone before
    // removeDatabase, which also has to run when the statement failed.
    QString error;
    {
        const QUrl url(serverUrl);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
        db.setHostName(QUrlQuery(url).queryItemValue(u"host"_s, QUrl::FullyDecoded));
        db.setUserName(url.userName());
        // The path keeps its leading slash, so "/postgres" becomes "postgres".
        db.setDatabaseName(url.path().mid(1));
        if (!db.open()) {
            error = u"cannot reach the test server %1: %2"_s.arg(serverUrl, db.lastError().text());
        } else if (QSqlQuery query(db); !query.exec(statement)) {
            error = u"%1: %2"_s.arg(statement, query.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty()) {
        throw std::runtime_error(error.toStdString());
    }
}

}  // namespace

PgTestDatabase::PgTestDatabase() : server_(qEnvironmentVariable("QELVANE_TEST_PG")) {
    if (server_.isEmpty()) {
        throw std::runtime_error(
            "QELVANE_TEST_PG is not set: run the test through ctest, whose fixture starts "
            "the PostgreSQL server");
    }
    // Process id plus 64 random bits as 16 zero-padded hex digits: only lower-case letters, digits
    // and underscores, so the name can stand unquoted in the statements.
    name_ = u"test_%1_%2"_s.arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    runOnServer(server_, u"CREATE DATABASE %1"_s.arg(name_));
    QUrl url(server_);
    url.setPath(u"/"_s + name_);
    url_ = url.toString();
}

PgTestDatabase::~PgTestDatabase() {
    // An exception leaving a destructor would end the whole test process.
    try {
        // FORCE: a connection the test left open must not keep the database.
        runOnServer(server_, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(name_));
    } catch (const std::exception&) {
        // The server is removed at the end of the run anyway.
    }
}

}  // namespace qelvane::testing
