/*
 * Runs SQL for the store through Qt, and on SQLite also through its C interface, turning failed
 * calls into a StoreError whose text comes from failureText. A statement with values goes through
 * prepare and then run, while one without goes straight to the driver. Rows picks its path once,
 * in its constructor: query_ is set for Qt, statement_ for SQLite, and the readers branch on
 * query_. Transaction begins in its constructor and rolls back in its destructor unless commit got
 * through.
 */
#include "panel/store/Sql.h"

#include "panel/store/Failure.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

namespace qelvane::panel::sql {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QSqlDriver* driver, const QSqlError& error) {
    throw StoreError(failureText(error, driver ? driver->dbmsType() : QSqlDriver::UnknownDbms));
}

[[noreturn]] void failMidway(const QSqlDriver::DbmsType dbms, const QSqlError& error) {
    throw StoreError(u"读到中途时出错，读到的内容不完整。"_s + failureText(error, dbms));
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

// Qt hands the connection out as a variant holding a sqlite3*, so the type name is checked before
// the cast. The driver still owns the connection, and callers must not close it.
sqlite3* sqliteHandle(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        throw StoreError(u"评审库的 SQLite 连接无法使用。请重新安装本程序。"_s);
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

QSqlQuery prepare(QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    // Has to be set before the statement is prepared. Rows can then only be read onwards, so Qt
    // need not cache those already passed.
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        fail(query.driver(), query.lastError());
    }
    return query;
}

void run(QSqlQuery& query, std::initializer_list<QVariant> values) {
    int position = 0;
    for (const QVariant& value : values) {
        // Positions count from 0, so the first value goes to the first question mark.
        query.bindValue(position++, value);
    }
    if (!query.exec()) {
        fail(query.driver(), query.lastError());
    }
}

void checkEnded(const QSqlQuery& query) {
    if (query.lastError().isValid()) {
        failMidway(query.driver() ? query.driver()->dbmsType() : QSqlDriver::UnknownDbms, query.lastError());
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

Rows::Rows(QSqlDatabase& db, const QString& statement) {
    if (!isSqlite(db)) {
        query_.emplace(exec(db, statement));
        // One buffer for each column, so reading a second column leaves the first one's view
        // intact.
        texts_.resize(static_cast<std::size_t>(query_->record().count()));
        return;
    }
    handle_ = sqliteHandle(db);
    const QByteArray utf8 = statement.toUtf8();
    const int result =
        sqlite3_prepare_v2(handle_, utf8.constData(), static_cast<int>(utf8.size()), &statement_, nullptr);
    if (result != SQLITE_OK) {
        // A failed prepare leaves statement_ null, so nothing leaks although a throwing
        // constructor never reaches the destructor.
        failOnSqlite(result, false);
    }
}

Rows::~Rows() {
    // Does nothing on the Qt path, where statement_ stays null.
    sqlite3_finalize(statement_);
}

bool Rows::next() {
    if (query_) {
        if (query_->next()) {
            return true;
        }
        checkEnded(*query_);
        return false;
    }
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result != SQLITE_DONE) {
        failOnSqlite(result, true);
    }
    return false;
}

std::int64_t Rows::integer(int column) {
    // NULL reads as 0 on both paths; isNull tells the two apart.
    return query_ ? query_->value(column).toLongLong() : sqlite3_column_int64(statement_, column);
}

bool Rows::isNull(int column) {
    return query_ ? query_->isNull(column) : sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view Rows::text(int column) {
    if (query_) {
        QByteArray& text = texts_[static_cast<std::size_t>(column)];
        text = query_->value(column).toString().toUtf8();
        return {text.constData(), static_cast<std::size_t>(text.size())};
    }
    // The text first, then its length in bytes, as SQLite asks.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string_view();
}

void Rows::failOnSqlite(int result, bool midway) {
    // The message belongs to the connection's latest call, so it is read before any other call on
    // handle_.
    const QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(handle_)), QSqlError::StatementError,
                          QString::number(result));
    if (midway) {
        failMidway(QSqlDriver::SQLite, error);
    }
    throw StoreError(failureText(error, QSqlDriver::SQLite));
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
        // A failure here is dropped, since a destructor must not throw.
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
    // Reached only when the commit succeeded. After a failed one open_ stays true, and the
    // destructor rolls back.
    open_ = false;
}

}  // namespace qelvane::panel::sql
