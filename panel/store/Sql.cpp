#include "panel/store/Sql.h"

#include <QSqlError>

namespace qelvane::panel::sql {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw StoreError(u"数据库操作失败（%1）：%2"_s.arg(what, error.text()));
}

}  // namespace

QSqlQuery prepare(QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        fail(statement.left(60), query.lastError());
    }
    return query;
}

void run(QSqlQuery& query, std::initializer_list<QVariant> values) {
    int position = 0;
    for (const QVariant& value : values) {
        query.bindValue(position++, value);
    }
    if (!query.exec()) {
        fail(query.lastQuery().left(60), query.lastError());
    }
}

QSqlQuery exec(QSqlDatabase& db, const QString& statement, std::initializer_list<QVariant> values) {
    QSqlQuery query = prepare(db, statement);
    run(query, values);
    return query;
}

Transaction::Transaction(QSqlDatabase& db) : db_(db) {
    if (!db_.transaction()) {
        fail(u"开始事务"_s, db_.lastError());
    }
}

Transaction::~Transaction() {
    if (open_) {
        db_.rollback();
    }
}

void Transaction::commit() {
    if (!db_.commit()) {
        fail(u"提交事务"_s, db_.lastError());
    }
    open_ = false;
}

}  // namespace qelvane::panel::sql
