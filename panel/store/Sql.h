#pragma once
// Small helpers over Qt SQL that turn every failure into a StoreError naming what was being done.

#include "panel/store/Store.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

namespace qelvane::panel::sql {

// A prepared statement; throws StoreError when it cannot be prepared.
QSqlQuery prepare(QSqlDatabase& db, const QString& statement);
// Binds the values in order and runs the statement; throws StoreError when it fails.
void run(QSqlQuery& query, std::initializer_list<QVariant> values = {});
// After next() gave false: throws StoreError when the rows ended because the read failed (a damaged
// page, a server gone midway) rather than because there were no more.
void checkEnded(const QSqlQuery& query);
// Prepares and runs a statement once.
QSqlQuery exec(QSqlDatabase& db, const QString& statement, std::initializer_list<QVariant> values = {});

// A transaction that rolls back unless committed.
class Transaction {
  public:
    explicit Transaction(QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    QSqlDatabase& db_;
    bool open_ = true;
};

}  // namespace qelvane::panel::sql
