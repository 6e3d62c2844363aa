/*
 * Puts one Result-returning layer over the Store that a Review owns. Most methods are a single
 * store call run through guarded, which turns a StoreError into the Error of the Result. Tables
 * and booklets draw their rows from Experts, which either runs the experts query or walks the
 * selected ids, so both outputs choose their rows by the same rules. Adding files and taking
 * submissions go through a short-lived Intake on the same store, and a submission then claims its
 * receipt in a second step.
 */
#include "panel/review/Review.h"

#include "panel/Table.h"
#include "panel/booklet/Booklet.h"
#include "panel/review/ExpertTable.h"
#include "panel/review/Intake.h"
#include "panel/store/Address.h"
#include "panel/store/Store.h"
#include "text/qt/QtText.h"

#include <QFileInfo>

#include <type_traits>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// The strict conversion is tried first; text it refuses goes through the lossy UTF-8 one, so a
// message that converts badly still yields an Error.
Error errorOf(const QString& message) {
    return Error(fromQString(message).value_or(fromUtf8Lossy(message.toStdString())));
}

// Runs a read or a write of the store; its StoreError becomes the Error of the Result.
template <typename Call>
auto guarded(Call&& call) -> Result<decltype(call())> {
    try {
        // A void call has no value to wrap, so it is run for its effect and an empty Result stands
        // for success.
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            return {};
        } else {
            return call();
        }
    } catch (const StoreError& error) {
        // Only StoreError is turned into a Result here; any other exception, such as
        // std::bad_alloc, passes on to the caller.
        return errorOf(error.message());
    }
}

}  // namespace

// The rows a table or a booklet is made of: the selected files in their order, or every expert.
class Review::Experts : public BookletSource {
  public:
    Experts(Store& store, const Selection& selection, bool printable)
        : store_(store), selection_(selection), printable_(printable) {}

    // `take` runs inside the guard, so a StoreError thrown by the callback also ends the walk and
    // comes back as the Error.
    Result<> experts(const std::function<void(const FileRow&)>& take) override {
        return guarded([&] {
            // No ids means every expert, not none: a caller whose selection may be empty must
            // check that before calling.
            if (selection_.ids.empty()) {
                // This path does not go through kept: the verdict filter is part of the query.
                store_.forEach(expertsQuery(selection_.passingOnly), take);
                return;
            }
            for (const FileRow& row : store_.rowsWithIds(selection_.ids)) {
                if (kept(row)) {
                    take(row);
                }
            }
        });
    }

    Result<QByteArray> raw(std::int64_t id) override {
        return guarded([&] { return store_.raw(id); });
    }

  private:
    // With ids 7, 3, 9 where 3 is Unreadable, a table gets all three rows and a booklet gets 7 and
    // 9. With passingOnly set, 3 is dropped from both by the first test.
    bool kept(const FileRow& row) const {
        if (selection_.passingOnly && row.verdict != Verdict::Passed) {
            return false;
        }
        // A file that could not be read has no page.
        return !printable_ || row.verdict != Verdict::Unreadable;
    }

    Store& store_;
    // Held by reference, so the Selection must outlive this object; the methods below keep Experts
    // as a local beside their parameter.
    const Selection& selection_;
    bool printable_;
};

QString Review::defaultLocation() {
    return Store::defaultLocation();
}

QString Review::shownLocation(const QString& location) {
    return Store::shownLocation(location);
}

QString Review::absoluteLocation(const QString& location) {
    try {
        const StoreAddress address = parseStoreAddress(location);
        // A relative file name is resolved against the current folder at the time of the call, so
        // call this before the folder changes.
        return address.server ? location : QFileInfo(address.file).absoluteFilePath();
    } catch (const StoreError&) {
        return location;  // opening it says what is wrong
    }
}

Result<std::unique_ptr<Review>> Review::open(const QString& location, Access access) {
    try {
        // The constructor is private, which std::make_unique could not reach, hence the plain new.
        return std::unique_ptr<Review>(
            new Review(access == Access::Read ? Store::openExisting(location) : Store::open(location)));
    } catch (const StoreError& error) {
        return errorOf(error.message());
    }
}

Review::Review(std::unique_ptr<Store> store) : store_(std::move(store)) {}

// Defined here, where Store is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
Review::~Review() = default;

RowQuery Review::expertsQuery(bool passingOnly) {
    RowQuery query;
    query.newestOnly = true;
    query.passingOnly = passingOnly;
    return query;
}

Result<int> Review::count(const RowQuery& query) {
    return guarded([&] { return store_->count(query); });
}

Result<std::vector<std::int64_t>> Review::ids(const RowQuery& query) {
    return guarded([&] { return store_->ids(query); });
}

Result<std::vector<FileRow>> Review::rows(const std::vector<std::int64_t>& ids, bool withMemo) {
    return guarded([&] { return store_->rowsWithIds(ids, withMemo); });
}

Result<std::optional<FileRow>> Review::file(std::int64_t id) {
    return guarded([&] { return store_->file(id); });
}

Result<QByteArray> Review::raw(std::int64_t id) {
    return guarded([&] { return store_->raw(id); });
}

Result<std::vector<StoredFault>> Review::faults(std::int64_t id) {
    return guarded([&] { return store_->faults(id); });
}

Result<StoreCounts> Review::counts() {
    // The first count is of experts, the second of all files, since a default RowQuery sets no
    // filter.
    return guarded([&] { return StoreCounts{store_->count(expertsQuery()), store_->count(RowQuery{})}; });
}

Result<> Review::setStatus(std::int64_t id, ReviewStatus status) {
    return guarded([&] { store_->setStatus(id, status); });
}

Result<> Review::setNote(std::int64_t id, const QString& note) {
    return guarded([&] { store_->setNote(id, note); });
}

Result<ScanSummary> Review::add(const std::vector<std::filesystem::path>& paths, const ScanOptions& options) {
    // addFiles already returns a Result that carries the store's failures, so guarded is not
    // needed.
    return Intake(*store_).addFiles(paths, options);
}

Result<> Review::writeTable(const std::filesystem::path& path, const Selection& selection, FileSystem& files,
                            const std::function<void()>& rowDone) {
    const std::unique_ptr<TableWriter> writer = tableWriterFor(path, files);
    if (!writer) {
        return Error(gbk("表格文件的扩展名应为 .xlsx 或 .csv。"));
    }
    if (Result<> header = writer->header(tableHeader()); !header) {
        return header;
    }
    // The row callback returns nothing and cannot stop the walk, so the first write error is kept
    // here and later rows are passed over until the read ends.
    std::optional<Error> failed;
    // Not printable: a selected file that could not be read still gets its row in the table.
    Experts experts(*store_, selection, false);
    Result<> read = experts.experts([&](const FileRow& row) {
        if (failed) {
            return;
        }
        if (Result<> written = writer->row(tableCells(row)); !written) {
            failed = written.error();
        }
        if (rowDone) {
            rowDone();
        }
    });
    // A read that failed midway leaves the writer unfinished, so that no part of a table replaces a file.
    if (!read) {
        return read;
    }
    if (failed) {
        return *failed;
    }
    // Reached only when the header, the read and every row succeeded.
    return writer->finish();
}

Result<> Review::writeBooklet(const std::filesystem::path& path, const Selection& selection,
                              FileSystem& files, const std::function<void(int done, int total)>& expertDone) {
    Experts experts(*store_, selection, true);
    // The qualification is needed: inside the class the plain name finds this member instead of
    // the free function.
    return panel::writeBooklet(experts, path, files, expertDone);
}

Result<report::PreparedReport> Review::bookletPages(
    const Selection& selection, const std::function<bool(int done, int total)>& expertDone) {
    Experts experts(*store_, selection, true);
    return panel::bookletPages(experts, expertDone);
}

bool Review::reachable() {
    return store_->reachable();
}

bool Review::reconnect() {
    return store_->reconnect();
}

Result<Invitation> Review::createInvitation(const QString& name, std::optional<std::int64_t> closesAt) {
    return guarded([&] { return panel::createInvitation(*store_, name, closesAt); });
}

Result<std::vector<Invitation>> Review::invitations() {
    return guarded([&] { return listInvitations(*store_); });
}

Result<std::optional<Invitation>> Review::invitation(const QString& code) {
    return guarded([&] { return findInvitation(*store_, code); });
}

Result<bool> Review::closeInvitation(const QString& code) {
    return guarded([&] { return panel::closeInvitation(*store_, code); });
}

Result<Review::Submitted> Review::submit(const Invitation& invitation, std::string bytes,
                                         const QDateTime& received) {
    // The bytes are stored before a receipt is claimed, because the claim needs the stored row's
    // id and the content hash.
    Result<Intook> intook =
        Intake(*store_).addBytes(std::move(bytes), Source::web(invitation.name, received));
    if (!intook) {
        return intook.error();
    }
    Submitted submitted;
    submitted.examination = std::move(intook.value().examination);
    // Returns a successful Result with an empty submission; callers tell this case by the missing
    // receipt and read the reason in the examination.
    if (!submitted.examination.readable()) {
        return submitted;
    }
    return guarded([&] {
        Submission& s = submitted.submission;
        s.intakeId = invitation.id;
        s.contentHash = intook.value().contentHash;
        s.receipt = newReceipt();
        // Kept in UTC with milliseconds: 08:00 at +08:00 on 2027-03-01 becomes
        // 2027-03-01T00:00:00.000Z.
        s.receivedAt = received.toUTC().toString(Qt::ISODateWithMs);
        s.fileId = intook.value().id;
        // The file is stored once with its bytes (a retry after a crash in between stores no second
        // file); the receipt of the first submission of the same bytes stays theirs.
        if (!claimSubmission(*store_, s)) {
            const std::optional<Submission> first = submissionOf(*store_, invitation.id, s.contentHash);
            if (!first) {
                // Thrown inside guarded, so the caller sees it as an Error.
                throw StoreError(u"数据库中找不到先前收到的同一文件。"_s);
            }
            // `s` refers to the submission being returned, so this replaces the new receipt and
            // time with the first ones: bytes sent at 10:00 and again at 10:05 give the 10:00
            // receipt both times.
            s = *first;
        }
        return submitted;
    });
}

Result<std::optional<Submission>> Review::submission(const QString& receipt) {
    return guarded([&] { return findSubmission(*store_, receipt); });
}

}  // namespace qelvane::panel
