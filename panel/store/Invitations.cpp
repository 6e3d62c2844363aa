#include "panel/store/Invitations.h"

#include "panel/store/Sql.h"

#include <QDateTime>
#include <QSqlQuery>

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t kCodeBytes = 16;
constexpr std::size_t kReceiptBytes = 16;

const QString kInvitationColumns = u"i.id, i.name, i.code, i.created_at, i.closes_at, i.closed_at"_s;

Invitation invitationFrom(const QSqlQuery& q) {
    Invitation invitation;
    invitation.id = q.value(0).toLongLong();
    invitation.name = q.value(1).toString();
    invitation.code = q.value(2).toString();
    invitation.createdAt = q.value(3).toString();
    if (!q.value(4).isNull()) {
        invitation.closesAt = q.value(4).toLongLong();
    }
    if (!q.value(5).isNull()) {
        invitation.closedAt = q.value(5).toLongLong();
    }
    return invitation;
}

std::optional<Submission> submissionWhere(Store& store, const QString& condition,
                                          std::initializer_list<QVariant> values) {
    QSqlQuery q = sql::exec(
        store.database(),
        u"SELECT receipt, intake_id, content_hash, received_at, file_id FROM submission WHERE "_s + condition,
        values);
    if (!q.next()) {
        return std::nullopt;
    }
    return Submission{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(),
                      q.value(3).toString(), q.value(4).toLongLong(), false};
}

}  // namespace

bool Invitation::openAt(std::int64_t now) const {
    return !closedAt && (!closesAt || now < *closesAt);
}

std::string randomToken(std::size_t bytes) {
    std::string random(bytes, '\0');
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t got = ::getrandom(random.data() + done, bytes - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw StoreError(u"无法从系统取得随机数：%1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        done += static_cast<std::size_t>(got);
    }
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    std::string token;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : random) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            token.push_back(kAlphabet[(buffer >> bits) & 31]);
        }
    }
    if (bits > 0) {
        token.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
    }
    return token;
}

Invitation createInvitation(Store& store, const QString& name, std::optional<std::int64_t> closesAt) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        throw StoreError(u"请给出收件的名称，例如“2027年度评审”。"_s);
    }
    if (trimmed.size() > kLongestInvitationName) {
        throw StoreError(u"收件的名称最长 %1 个字。"_s.arg(kLongestInvitationName));
    }
    for (const QChar c : trimmed) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) {
            throw StoreError(u"收件的名称中不能有斜杠或换行等控制字符。"_s);
        }
    }
    sql::Transaction transaction(store.database());
    if (sql::exec(store.database(), u"SELECT 1 FROM intake WHERE name = ?"_s, {trimmed}).next()) {
        throw StoreError(u"已有名为“%1”的收件；请换一个名称。"_s.arg(trimmed));
    }
    Invitation invitation;
    invitation.name = trimmed;
    invitation.code = QString::fromLatin1(randomToken(kCodeBytes));
    invitation.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    invitation.closesAt = closesAt;
    QSqlQuery q = sql::exec(
        store.database(),
        u"INSERT INTO intake (name, code, created_at, closes_at) VALUES (?, ?, ?, ?) RETURNING id"_s,
        {invitation.name, invitation.code, invitation.createdAt,
         closesAt ? QVariant::fromValue(static_cast<qint64>(*closesAt)) : QVariant()});
    if (!q.next()) {
        throw StoreError(u"数据库没有返回新收件的编号。"_s);
    }
    invitation.id = q.value(0).toLongLong();
    q.finish();
    transaction.commit();
    return invitation;
}

std::vector<Invitation> listInvitations(Store& store) {
    QSqlQuery q = sql::exec(
        store.database(), u"SELECT "_s + kInvitationColumns +
                              u", (SELECT COUNT(*) FROM submission s WHERE s.intake_id = i.id) FROM intake i "
                              "ORDER BY i.id DESC"_s);
    std::vector<Invitation> result;
    while (q.next()) {
        Invitation invitation = invitationFrom(q);
        invitation.submissions = q.value(6).toInt();
        result.push_back(std::move(invitation));
    }
    return result;
}

std::optional<Invitation> findInvitation(Store& store, const QString& code) {
    QSqlQuery q = sql::exec(store.database(),
                            u"SELECT "_s + kInvitationColumns + u" FROM intake i WHERE i.code = ?"_s, {code});
    if (!q.next()) {
        return std::nullopt;
    }
    return invitationFrom(q);
}

bool closeInvitation(Store& store, const QString& code) {
    if (!findInvitation(store, code)) {
        return false;
    }
    sql::exec(store.database(), u"UPDATE intake SET closed_at = ? WHERE code = ? AND closed_at IS NULL"_s,
              {QVariant::fromValue(static_cast<qint64>(QDateTime::currentSecsSinceEpoch())), code});
    return true;
}

QString newReceipt() {
    return QString::fromLatin1(randomToken(kReceiptBytes));
}

std::optional<std::int64_t> claimSubmission(Store& store, const Submission& submission) {
    QSqlQuery inserted =
        sql::exec(store.database(),
                  u"INSERT INTO submission (receipt, intake_id, content_hash, received_at, file_id) "
                  "VALUES (?, ?, ?, ?, ?) ON CONFLICT (intake_id, content_hash) DO NOTHING RETURNING id"_s,
                  {submission.receipt, QVariant::fromValue(static_cast<qint64>(submission.intakeId)),
                   submission.contentHash, submission.receivedAt,
                   QVariant::fromValue(static_cast<qint64>(submission.fileId))});
    if (!inserted.next()) {
        return std::nullopt;
    }
    const std::int64_t id = inserted.value(0).toLongLong();
    inserted.finish();
    return id;
}

std::optional<Submission> submissionOf(Store& store, std::int64_t intakeId, const QString& contentHash) {
    std::optional<Submission> first =
        submissionWhere(store, u"intake_id = ? AND content_hash = ?"_s,
                        {QVariant::fromValue(static_cast<qint64>(intakeId)), contentHash});
    if (first) {
        first->alreadyStored = true;
    }
    return first;
}

std::optional<Submission> findSubmission(Store& store, const QString& receipt) {
    return submissionWhere(store, u"receipt = ?"_s, {receipt});
}

}  // namespace qelvane::panel
