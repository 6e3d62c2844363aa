#pragma once
// The panel's store: one row per expert data file that was added, with its path, size, modification
// time and content hash, the 33 stored values (UTF-8 text for queries, and the file's raw bytes so
// nothing is lost), the lock flag, the check's verdict with its faults, and the panel's own columns,
// a review status and a note, which no re-scan touches.
//
// Public API, for the review layer (panel/review/), which every front end calls:
//   Store::open(location)     opens or creates the store and migrates its schema forward. The location
//                             is a file name for SQLite (the default, Store::defaultLocation()); a
//                             "postgresql://…" address names a server (Address.h).
//   Store::openExisting       the same for reading: never creates, opens a read-only store read-only.
//   Writer.h                  the rows the intake adds: the known rows, a batch writer, the marks;
//                             nothing is ever duplicated (the path is unique in the database).
//   count / rows / file / raw / faults      the queries the window needs, read lazily by range.
//   setStatus / setNote       the review's columns.
//   forEach                   every row of a query, one at a time, for the table and the booklet.
// Duplicates: files holding the same expert (same name, birth month and mobile number) share an
// expert key; the newest of each group (latest modification time) is marked.
// Every failure throws StoreError with a Chinese message, a read that fails midway as well.

#include "panel/Examine.h"
#include "panel/store/Records.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qelvane::panel {

class StoreError : public std::runtime_error {
  public:
    explicit StoreError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

  private:
    QString message_;
};

class Store {
  public:
    static constexpr int kSchemaVersion = 11;

    // The SQLite file under the user's data folder.
    static QString defaultLocation();
    // The location as it may be shown: a server's address without its password.
    static QString shownLocation(const QString& location);
    // Opens the store to add files to it: made when it is not there yet; throws when it is read-only.
    static std::unique_ptr<Store> open(const QString& location);
    // Opens a store that is there, to read it and review: never made anew, opened read-only when it may
    // not be written (readOnly() then tells), and written only when its schema must be migrated.
    static std::unique_ptr<Store> openExisting(const QString& location);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    int schemaVersion();
    QString driverName() const;
    bool readOnly() const;

    int count(const RowQuery& query);
    std::vector<FileRow> rows(const RowQuery& query);
    std::optional<FileRow> file(std::int64_t id);
    QByteArray raw(std::int64_t id);
    std::vector<StoredFault> faults(std::int64_t id);
    void forEach(const RowQuery& query, const std::function<void(const FileRow&)>& visit);
    // The ids of a query's rows in its order, without reading the rows: the window's table reads the
    // rows it shows with rowsWithIds, a page at a time.
    std::vector<std::int64_t> ids(const RowQuery& query);
    // The rows with these ids, in the order given; ids no longer in the store are left out. Without
    // the memo, which may be a megabyte, its value is empty.
    std::vector<FileRow> rowsWithIds(const std::vector<std::int64_t>& ids, bool withMemo = true);

    void setStatus(std::int64_t id, ReviewStatus status);
    void setNote(std::int64_t id, const QString& note);

    // One add at a time on an SQLite store, held from reading what is stored to the last mark, so that
    // a second add waits for the first to end: SQLite would let it in only in the moment between two
    // batches, which its waiting hardly ever meets. (The lock is on the store's folder, so adds to two
    // stores of one folder take turns too.) Nothing on a server, whose row locks order the writers.
    class AddingTurn {
      public:
        AddingTurn() = default;
        explicit AddingTurn(int folder) : folder_(folder) {}
        AddingTurn(AddingTurn&& other) noexcept : folder_(std::exchange(other.folder_, -1)) {}
        AddingTurn& operator=(AddingTurn&&) = delete;
        AddingTurn(const AddingTurn&) = delete;
        AddingTurn& operator=(const AddingTurn&) = delete;
        ~AddingTurn();

      private:
        int folder_ = -1;
    };
    // Waits for the turn.
    AddingTurn takeAddingTurn();

    // Whether the database answers; false when the connection to a server is lost.
    bool reachable();
    // Connects again after the connection was lost; true when the database answers again.
    bool reconnect();

    QSqlDatabase& database() { return db_; }

  private:
    Store(const QSqlDatabase& db, QString connectionName, bool readOnly);
    static std::unique_ptr<Store> openAt(const QString& location, bool create);
    void prepare(bool create);
    void useWriteAheadLog();
    QStringList tableNames();
    int storedVersion(bool create);
    void migrate();

    QSqlDatabase db_;
    QString connectionName_;
    bool readOnly_ = false;
};

}  // namespace qelvane::panel
