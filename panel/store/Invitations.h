#pragma once
// Invitations to submit over the web and the submissions that came in through them. An invitation has a
// name ("2027年度评审"), an unguessable code that its link carries, and may close at a set time or be
// closed by hand. A submission is known by its unguessable receipt; one invitation stores the same bytes
// once, so that a retried upload gives the first upload's receipt. Codes and receipts are the only ways
// to a submission: nothing here lists submissions by anything else.
// Every failure throws StoreError with a Chinese message.

#include "panel/store/Store.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelvane::panel {

struct Invitation {
    std::int64_t id = 0;
    QString name;
    QString code;
    QString createdAt;                     // ISO 8601, UTC
    std::optional<std::int64_t> closesAt;  // seconds since 1970
    std::optional<std::int64_t> closedAt;  // when it was closed by hand
    int submissions = 0;                   // filled in by listInvitations only

    // Whether it takes submissions at `now` (seconds since 1970).
    bool openAt(std::int64_t now) const;
};

// An unguessable token of `bytes` random bytes from the system's generator, in lower-case base 32.
std::string randomToken(std::size_t bytes);

// The longest name of an invitation, in characters.
constexpr int kLongestInvitationName = 100;

// Makes an invitation with a new code of 128 random bits. A name that is empty, too long, holds a line
// break or a slash, or is the name of another invitation is refused.
Invitation createInvitation(Store& store, const QString& name, std::optional<std::int64_t> closesAt);
// Every invitation, the newest first, with its number of submissions.
std::vector<Invitation> listInvitations(Store& store);
std::optional<Invitation> findInvitation(Store& store, const QString& code);
// Closes the invitation now; false when no invitation has this code. Closing again keeps the first time.
bool closeInvitation(Store& store, const QString& code);

struct Submission {
    QString receipt;
    std::int64_t intakeId = 0;
    QString contentHash;  // SHA-256 of the bytes, hexadecimal
    QString receivedAt;   // ISO 8601, UTC
    std::int64_t fileId = 0;
    bool alreadyStored = false;  // the same bytes came in before through this invitation
};

// A new receipt of 128 random bits.
QString newReceipt();

// Records the submission of a stored file with its receipt: its id, or nothing when the same bytes came
// in before through this invitation (one statement, so that two servers storing the same bytes record
// them once).
std::optional<std::int64_t> claimSubmission(Store& store, const Submission& submission);
// The submission of these bytes through the invitation, if they came in before.
std::optional<Submission> submissionOf(Store& store, std::int64_t intakeId, const QString& contentHash);
std::optional<Submission> findSubmission(Store& store, const QString& receipt);

}  // namespace qelvane::panel
