#pragma once
// Small helpers over Qt SQL that turn every failure into a StoreError naming what was being done.

#include "panel/store/Store.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qelvane::panel::sql {

// SQLite's own connection under Qt's driver, for the calls that Qt's binding and stepping would slow
// down; throws StoreError when the driver holds none.
sqlite3* sqliteHandle(QSqlDatabase& db);

// A prepared statement; throws StoreError when it cannot be prepared.
QSqlQuery prepare(QSqlDatabase& db, const QString& statement);
// Binds the values in order and runs the statement; throws StoreError when it fails.
void run(QSqlQuery& query, std::initializer_list<QVariant> values = {});
// After next() gave false: throws StoreError when the rows ended because the read failed (a damaged
// page, a server gone midway) rather than because there were no more.
void checkEnded(const QSqlQuery& query);
// Prepares and runs a statement once.
QSqlQuery exec(QSqlDatabase& db, const QString& statement, std::initializer_list<QVariant> values = {});

// The rows of a statement without parameters, one at a time, each column as an integer or as UTF-8
// bytes. On SQLite through its own interface: Qt's driver makes a variant and a QString of every value,
// which for many rows costs more than SQLite's reading. A read that fails, at the start or midway,
// throws StoreError.
class Rows {
  public:
    Rows(QSqlDatabase& db, const QString& statement);
    ~Rows();
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // The next row; false after the last.
    bool next();
    std::int64_t integer(int column);
    bool isNull(int column);
    // The column's text, valid until the next row; empty for NULL.
    std::string_view text(int column);

  private:
    [[noreturn]] void failOnSqlite(int result, bool midway);

    sqlite3* handle_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    std::optional<QSqlQuery> query_;
    std::vector<QByteArray> texts_;  // of the current row, read through Qt
};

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
