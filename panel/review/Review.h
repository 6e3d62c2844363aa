#pragma once
// The review layer: the one thing every front end of the panel calls (the command line, the window,
// the intake server). Its calls return a Result; the store's exceptions end here.
//
//   Review::open(location, access)   the store at a location, a file name for SQLite or postgresql://…;
//                                    Access::Read never makes one where none is and opens a read-only
//                                    store read-only.
//   defaultLocation / shownLocation  the user's own store; a location without its password.
//   expertsQuery(passingOnly)        the experts: the newest file of each, no unreadable file.
//   count / ids / rows / file / raw / faults    reads by query or by id, for the window's table.
//   counts()                         the experts and the files in the store, apart.
//   setStatus / setNote              the review's own columns.
//   add(paths, options)              adds files and folders through the intake (Intake.h).
//   writeTable(path, selection)      the table (.xlsx or .csv) of a selection or of every expert;
//   writeBooklet(path, selection)    the booklet (PDF) of a selection or of every expert; a read that
//   bookletPages(selection)          fails midway writes nothing over an older file.
//   reachable / reconnect            a shared store that went out of reach.
//   createInvitation / invitations / invitation / closeInvitation / submit / submission
//                                    the intake over the web and its receipts.
// Words for what the check found are in Words.h, the table's columns in ExpertTable.h.

#include "files/FileSystem.h"
#include "files/Result.h"
#include "panel/Examine.h"
#include "panel/review/Words.h"
#include "panel/store/Invitations.h"
#include "panel/store/Records.h"
#include "report/Prepare.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelvane::panel {

class Store;

// What a table or a booklet is made of.
struct Selection {
    // These files in this order (the window's selection); empty for every expert, the newest file of
    // each.
    std::vector<std::int64_t> ids;
    bool passingOnly = false;  // only the files that passed the check
};

class Review {
  public:
    enum class Access {
        Read,  // to read: a store that is not there is refused, a read-only one opened read-only
        Write  // to add files: a new store is made where none is
    };

    static QString defaultLocation();
    static QString shownLocation(const QString& location);
    // The location with an SQLite file's path made absolute, so that it names the same store from any
    // folder; a server's address, or a location that does not parse, as it is.
    static QString absoluteLocation(const QString& location);
    static Result<std::unique_ptr<Review>> open(const QString& location, Access access);
    ~Review();
    Review(const Review&) = delete;
    Review& operator=(const Review&) = delete;

    // The experts: the newest file of each expert, no unreadable file; only those that passed when
    // `passingOnly`. The table, the booklet and the count of experts read this.
    static RowQuery expertsQuery(bool passingOnly = false);

    Result<int> count(const RowQuery& query);
    // The ids of a query's rows in its order, without reading the rows.
    Result<std::vector<std::int64_t>> ids(const RowQuery& query);
    // The rows with these ids in the order given, leaving out ids no longer there; without the memo,
    // which may be a megabyte, unless `withMemo`.
    Result<std::vector<FileRow>> rows(const std::vector<std::int64_t>& ids, bool withMemo = true);
    Result<std::optional<FileRow>> file(std::int64_t id);
    Result<QByteArray> raw(std::int64_t id);
    // A file's faults in the check's order, each with its field's label.
    Result<std::vector<StoredFault>> faults(std::int64_t id);
    // The experts and the files in the store.
    Result<StoreCounts> counts();

    Result<> setStatus(std::int64_t id, ReviewStatus status);
    Result<> setNote(std::int64_t id, const QString& note);

    Result<ScanSummary> add(const std::vector<std::filesystem::path>& paths, const ScanOptions& options = {});

    // The table of the selection into a .xlsx or .csv file; `rowDone` is told after each row.
    Result<> writeTable(const std::filesystem::path& path, const Selection& selection, FileSystem& files,
                        const std::function<void()>& rowDone = {});
    // The booklet of the selection's experts (unreadable files left out); needs a QGuiApplication.
    Result<> writeBooklet(const std::filesystem::path& path, const Selection& selection, FileSystem& files,
                          const std::function<void(int done, int total)>& expertDone = {});
    // The booklet's pages, for printing; `expertDone` returning false stops and gives no pages.
    Result<report::PreparedReport> bookletPages(
        const Selection& selection, const std::function<bool(int done, int total)>& expertDone = {});

    // Invitations to submit over the web (qelvane-panel invite), and what came in through them.
    Result<Invitation> createInvitation(const QString& name, std::optional<std::int64_t> closesAt);
    // Every invitation, the newest first, with its number of submissions.
    Result<std::vector<Invitation>> invitations();
    Result<std::optional<Invitation>> invitation(const QString& code);
    // Closes the invitation now; false when no invitation has this code.
    Result<bool> closeInvitation(const QString& code);
    // Bytes submitted through an invitation and received at `received`: examined, and stored by the
    // intake with their source (网上提交, the invitation's name, the time) and a new receipt; the same
    // bytes again store nothing and give the first receipt. Bytes that are no data file are not stored:
    // the examination says why.
    struct Submitted {
        Submission submission;    // no receipt when nothing was stored
        Examination examination;  // the verdict and the faults, without the bytes
    };
    Result<Submitted> submit(const Invitation& invitation, std::string bytes, const QDateTime& received);
    Result<std::optional<Submission>> submission(const QString& receipt);

    // Whether the database answers; false when the connection to a server is lost.
    bool reachable();
    // Connects again after the connection was lost; true when the database answers again.
    bool reconnect();

  private:
    explicit Review(std::unique_ptr<Store> store);
    class Experts;

    std::unique_ptr<Store> store_;
};

}  // namespace qelvane::panel
