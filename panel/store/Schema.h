#pragma once
// The store's schema in SQL that SQLite and PostgreSQL both accept, apart from the few words each names
// its own way (the dialect). Migrations run in order; migration k brings the schema to version k + 1.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

namespace qelvane::panel::schema {

struct Dialect {
    QString identity;  // an integer primary key the database numbers itself
    QString blob;      // raw bytes
    bool sqlite = false;
};
Dialect dialectOf(const QSqlDatabase& db);

// The columns of the stored values, storedFields() order: the control names in lower case.
const QStringList& valueColumns();

// The columns of the stored values as the views name them, for what they hold ("name", "mobile"), in
// valueColumns() order: whoever reads the store with SQL needs no control names.
const QStringList& viewColumns();

// The statements of every migration, the first one first.
std::vector<QStringList> migrations(const Dialect& dialect);

}  // namespace qelvane::panel::schema
