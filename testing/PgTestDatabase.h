#pragma once
// A database of its own for one test on the test run's PostgreSQL server (QELVANE_TEST_PG, set by the
// ctest fixture that starts the server), dropped with everything in it at the end.

#include <QString>

namespace qelvane::testing {

class PgTestDatabase {
  public:
    // Throws std::runtime_error with the reason when the server cannot be reached.
    PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;
    ~PgTestDatabase();

    const QString& name() const { return name_; }
    // postgresql://… naming the database, in the form the programs take with --db.
    const QString& url() const { return url_; }

  private:
    QString server_;
    QString name_;
    QString url_;
};

}  // namespace qelvane::testing
