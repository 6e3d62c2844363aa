#pragma once
// What a failed database call means for the secretary: the cause in Chinese and what to do, the
// driver's own words after it (never the statement, never a value, never a password).

#include <QSqlDriver>
#include <QSqlError>
#include <QString>

namespace qelvane::panel {

QString failureText(const QSqlError& error, QSqlDriver::DbmsType dbms);
// Of an SQLite `file` that could not be opened. SQLite says only that it cannot open it; where the
// system's reason is the limit of open files, that is said, not a missing folder or a lack of rights.
QString openFailureText(const QSqlError& error, const QString& file);

}  // namespace qelvane::panel
