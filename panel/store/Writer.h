#pragma once
// The store's side of adding files (the rows already known are read by KnownFiles.h): a writer that
// upserts rows in batches (a transaction per batch, so that a crash loses at most the batch being written
// and never leaves half a file behind), and the marks over the whole table once a scan is through
// (vanished files, the newest file of each expert).

#include "panel/store/Store.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelvane::panel {

namespace sql {
class Transaction;
}

// One file's row as the intake hands it over.
struct FileRecord {
    QString path;  // the row's key
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    QString contentHash;  // null for a file that could not be read
    QByteArray raw;       // the file's bytes; null for a file that could not be read
    bool locked = false;
    Verdict verdict = Verdict::Unreadable;
    QString error;      // null unless unreadable
    QString expertKey;  // null when the file names nobody
    // The stored values, storedFields() order; empty for a file that could not be read.
    std::vector<QString> values;
    // Field (control name) and message of each fault, in the check's order.
    std::vector<std::pair<QString, QString>> faults;
};

// A value as the writer binds it: text as UTF-8.
struct EncodedValue {
    enum class Kind : std::uint8_t { Null, Integer, Text, Bytes };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    QByteArray bytes;
};

// A record in the form the writer binds. Made on any thread by RowWriter::encode, so that the writing
// thread only binds.
struct EncodedRow {
    std::vector<EncodedValue> values;
    std::vector<std::pair<QByteArray, QByteArray>> faults;  // field and message, UTF-8
};

class RowWriter {
  public:
    // Starts the first batch; `batchSize` rows make a transaction.
    RowWriter(Store& store, int batchSize);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Safe to call from any thread while the writer lives.
    EncodedRow encode(const FileRecord& record) const;

    // Inserts the row or updates the one of its path, replacing its faults; on a server perhaps only
    // with the next rows, before the batch is committed. The write's number, for idOf().
    std::size_t write(const EncodedRow& row);
    // Sends the rows held back within the batch: the rows written so far are then in the database, and
    // their ids known.
    void send();
    // Once sent or finished: the row's id of a write.
    std::int64_t idOf(std::size_t written) const;
    // A stored file seen again unchanged after it had vanished.
    void reappear(const QString& path);
    // Commits the batch once it holds `batchSize` rows or files seen.
    void countFile();
    // Commits what is written so far; the writer then writes nothing more.
    void finish();

    // The statements on one kind of database.
    class Statements;

  private:
    QSqlDatabase& db_;
    int batchSize_;
    QByteArray stamp_;  // when the writer began: the added and updated time of its rows
    int inBatch_ = 0;
    std::unique_ptr<sql::Transaction> transaction_;
    std::unique_ptr<Statements> statements_;
    // The ids of the writes, in their order; a deque, so that a place a server's write fills later stays.
    std::deque<std::int64_t> ids_;
};

// What a scan found once it had seen every file.
struct ScanMarks {
    std::vector<std::int64_t> vanished;  // ids of the files gone
    // (from, to): the review's status and note of the row `from` taken over by the row `to`.
    std::vector<std::pair<std::int64_t, std::int64_t>> carried;
};

// A scan is about to write rows: until it has marked the groups, the store counts it among the scans
// whose marks are pending, so that a scan killed before its marks leaves them to the next one.
void beginScanMarks(Store& store);
// How many scans' marks are pending: those writing now, and those killed before their marks.
int scanMarksPending(Store& store);

// Marks the files gone vanished, carries the reviews over and marks, among the files still there, the
// newest of each expert's group, in one transaction that on a shared server first takes the table's
// lock, so that two secretaries' scans never deadlock. The pending scans' count goes down by
// `settles`: the scan's own beginScanMarks, and those pending before it began, whose rows are marked now.
void markAfterScan(Store& store, const ScanMarks& marks, int settles = 0);

// A submission's bytes stored once, within a RowWriter's transaction. On a shared server the first
// waits, to the end of the transaction, for other ones of the same row or the same expert.
void lockSubmission(Store& store, const QString& path, const QString& expertKey);
// The row of this path, if there is one.
std::optional<std::int64_t> storedId(Store& store, const QString& path);
// The row came over the web intake named `label` at `receivedAt` (ISO 8601, UTC).
void markReceived(Store& store, std::int64_t id, const QString& label, const QString& receivedAt);
// Marks the newest file of the group of the row `id`, whose expert key is `expertKey` (null for none).
void markNewestOfGroup(Store& store, std::int64_t id, const QString& expertKey);

}  // namespace qelvane::panel
