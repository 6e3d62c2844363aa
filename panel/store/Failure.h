#pragma once
// What a failed database call means for the secretary: the cause in Chinese and what to do, the
// driver's own words after it (never the statement, never a value, never a password).

#include <QSqlDriver>
#include <QSqlError>
#include <QString>

namespace qelvane::panel {

QString failureText(const QSqlError& error, QSqlDriver::DbmsType dbms);

}  // namespace qelvane::panel
