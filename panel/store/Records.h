#pragma once
// The records the store reads and writes, without the SQL: a file's row, its faults, which rows a
// query returns and what adding files did. The review layer hands them to the front ends.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace qelvane::panel {

enum class Verdict { Passed = 0, Faults = 1, Unreadable = 2 };
// Where a file came from, as the database holds it: a file on disk that was added, or a submission
// over the web intake.
inline const QString kSourceFile = QStringLiteral("文件");
inline const QString kSourceWeb = QStringLiteral("网上提交");
enum class ReviewStatus { Pending, Approved, Returned };
// "待审", "通过", "退回": the texts the database holds.
QString statusText(ReviewStatus status);
std::optional<ReviewStatus> parseStatus(const QString& text);
// The SHA-256 of a file's bytes, hexadecimal, as the store keeps it (FileRow::contentHash).
QString contentHash(std::string_view bytes);

struct StoredFault {
    QString field;  // control name, as "edit2"
    QString label;  // the window's label of the field
    QString message;
};

struct FileRow {
    std::int64_t id = 0;
    QString path;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    QString contentHash;  // SHA-256, hexadecimal; empty for a file that could not be read
    Verdict verdict = Verdict::Unreadable;
    QString error;
    int faultCount = 0;
    QString firstFault;       // the first fault's message
    QString firstFaultField;  // the control it is about, as "edit2"
    bool locked = false;
    QStringList values;  // storedFields() order; empty for an unreadable file
    QString expertKey;   // empty when the file holds no expert
    bool newest = false;
    int filesOfExpert = 0;  // files in the expert's group, this one included
    bool vanished = false;
    ReviewStatus status = ReviewStatus::Pending;
    QString note;
    QString addedAt, updatedAt;  // ISO 8601, UTC
    // Where the file came from, kSourceFile or kSourceWeb; for a submission, the intake's label and
    // when it was received (ISO 8601, UTC).
    QString source, sourceLabel, receivedAt;
};

// Which rows a query returns, in path order.
struct RowQuery {
    bool includeVanished = false;
    bool newestOnly = false;   // one row per expert: the newest file of each group, no unreadable files
    bool passingOnly = false;  // only files that passed the check
    std::optional<ReviewStatus> status;
    QString search;  // part of the path, the name or the employer; empty for all
    // Where the search looks instead, columns of expert_file (as "path", "note", "edit4"); others are
    // left out.
    QStringList searchColumns;
    std::optional<Verdict> verdict;
    QString province;  // the stored text of ComboBox9; empty for all
    // A column of expert_file to order by before the path (as "edit1", "status"); empty for the path.
    QString orderBy;
    bool descending = false;
    int offset = 0;
    int limit = -1;  // -1 for no limit

    bool operator==(const RowQuery&) const = default;
};

struct ScanSummary {
    int added = 0, updated = 0, unchanged = 0, vanished = 0, unreadable = 0;
    // Files that took the review of a file gone from another path (they count as added too).
    int moved = 0;
    QStringList missingFiles;  // named or found, but gone when they were to be read
    // Files that changed during every reading: neither stored nor taken for vanished.
    QStringList changingFiles;
    bool cancelled = false;  // stopped early; nothing was then marked vanished
    // Folders that could not be read: their files were neither added nor marked vanished.
    QStringList unreadFolders;
};

struct ScanOptions {
    unsigned threads = 0;  // 0: one per core
    int batchSize = 500;   // files per transaction
    std::function<void(std::size_t total)> started;
    std::function<void(std::size_t files)> filesDone;
    // Asked before each file is written and now and then while files are settled from the listing; true
    // stops the scan, keeping the files written so far.
    std::function<bool()> cancelled;
};

}  // namespace qelvane::panel
