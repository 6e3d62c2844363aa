#include "panel/store/Sql.h"

#include "panel/store/Failure.h"

#include <QSqlDriver>
#include <QSqlError>

namespace qelvane::panel::sql {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QSqlDriver* driver, const QSqlError& error) {
    throw StoreError(failureText(error, driver ? driver->dbmsType() : QSqlDriver::UnknownDbms));
}

bool isSqlite(const QSqlDatabase& db) {
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::SQLite;
}

// Runs a statement of the transaction's own on SQLite.
void control(QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        fail(db.driver(), query.lastError());
    }
}

}  // namespace

QSqlQuery prepare(QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        fail(query.driver(), query.lastError());
    }
    return query;
}

void run(QSqlQuery& query, std::initializer_list<QVariant> values) {
    int position = 0;
    for (const QVariant& value : values) {
        query.bindValue(position++, value);
    }
    if (!query.exec()) {
        fail(query.driver(), query.lastError());
    }
}

void checkEnded(const QSqlQuery& query) {
    if (query.lastError().isValid()) {
        throw StoreError(u"读到中途时出错，读到的内容不完整。"_s +
                         failureText(query.lastError(),
                                     query.driver() ? query.driver()->dbmsType() : QSqlDriver::UnknownDbms));
    }
}

QSqlQuery exec(QSqlDatabase& db, const QString& statement, std::initializer_list<QVariant> values) {
    if (values.size() == 0) {
        // Run as it is: PostgreSQL prepares no CREATE, ALTER or LOCK statement.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(statement)) {
            fail(query.driver(), query.lastError());
        }
        return query;
    }
    QSqlQuery query = prepare(db, statement);
    run(query, values);
    return query;
}

Transaction::Transaction(QSqlDatabase& db) : db_(db) {
    if (isSqlite(db_)) {
        // The write lock up front, waiting out the busy timeout for a writer that holds it: a
        // transaction that read first could not wait for it when it comes to write.
        control(db_, u"BEGIN IMMEDIATE"_s);
    } else if (!db_.transaction()) {
        fail(db_.driver(), db_.lastError());
    }
}

Transaction::~Transaction() {
    if (!open_) {
        return;
    }
    if (isSqlite(db_)) {
        QSqlQuery(db_).exec(u"ROLLBACK"_s);
    } else {
        db_.rollback();
    }
}

void Transaction::commit() {
    if (isSqlite(db_)) {
        control(db_, u"COMMIT"_s);
    } else if (!db_.commit()) {
        fail(db_.driver(), db_.lastError());
    }
    open_ = false;
}

}  // namespace qelvane::panel::sql
