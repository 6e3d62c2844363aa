/*
 * Makes, lists and closes invitations, one of the three per run. The words given decide the mode,
 * and a mix of modes is refused before the store is opened. Closing times are read as text, kept
 * as seconds since the epoch and shown again in local time. Usage mistakes, a closing time already
 * past among them, give the usage status; a failing store or an unknown code gives 1.
 */
#include "panel/cli/Commands.h"

#include <QDateTime>

#include <iostream>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

namespace {

// "2027-03-31 18:00", "2027-03-31T18:00:00+08:00" or "2027-03-31" (until the end of that day); local
// time unless the text names its offset.
std::optional<std::int64_t> parseClosingTime(const std::string& text) {
    QString value = QString::fromStdString(text).trimmed();
    // A date alone; QDate would also take the date at the start of a longer text.
    const QDate day = value.size() == 10 ? QDate::fromString(value, Qt::ISODate) : QDate();
    if (day.isValid()) {
        // The end of a day is the first moment of the next: "2027-03-31" closes at 2027-04-01
        // 00:00 local time. Asking for the start of the day, not midnight, also holds where a
        // clock change skips midnight.
        return day.addDays(1).startOfDay().toSecsSinceEpoch();
    }
    // Index 10 is the place right after a ten-character date, where the ISO form has a 'T'. The
    // size test keeps the access within the text.
    if (value.size() > 10 && value[10] == u' ') {
        value[10] = u'T';
    }
    const QDateTime time = QDateTime::fromString(value, Qt::ISODate);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time.toSecsSinceEpoch();
}

// Local time to the minute, whatever offset the closing time was typed with; seconds are dropped.
QString shownTime(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(u"yyyy-MM-dd HH:mm"_s);
}

QString stateOf(const Invitation& invitation, std::int64_t now) {
    // Closing by hand is tested first, so an invitation closed before its deadline shows when it
    // was closed and not the deadline.
    if (invitation.closedAt) {
        return u"已于 %1 关闭"_s.arg(shownTime(*invitation.closedAt));
    }
    // The deadline stays stored after it passes, so openAt decides between "still open until" and
    // "ended at".
    if (invitation.closesAt) {
        return (invitation.openAt(now) ? u"收件中，%1 截止"_s : u"已于 %1 截止"_s)
            .arg(shownTime(*invitation.closesAt));
    }
    return u"收件中"_s;
}

}  // namespace

int runInvite(const std::vector<std::string>& args) {
    const std::optional<Arguments> arguments =
        commandArguments("invite", args, {{"db", "closes", "close"}, {"list"}});
    if (!arguments) {
        return kUsageStatus;
    }
    const bool listing = arguments->flag("list");
    const std::optional<std::string> close = arguments->option("close");
    const std::optional<std::string> closes = arguments->option("closes");
    // Making is what remains when neither --list nor --close is given, so a bare name is enough to
    // make an invitation.
    const bool making = !listing && !close;
    // Making needs exactly one path, which is the name; the other modes take none. So "--list 名称",
    // "--list" with "--close", and "--closes" without a name to make are all refused.
    if ((listing && close) || (making ? arguments->paths.size() != 1 : !arguments->paths.empty()) ||
        (closes && !making)) {
        std::cerr
            << "qelvane-panel invite：用法：invite [--closes 截止时间] 名称；invite --list；invite --close "
               "代码。\n";
        return kUsageStatus;
    }
    std::optional<std::int64_t> closesAt;
    if (closes) {
        closesAt = parseClosingTime(*closes);
        if (!closesAt) {
            std::cerr << "qelvane-panel invite：无法识别截止时间“" << *closes
                      << "”；请写成 2027-03-31 18:00 或 2027-03-31。\n";
            return kUsageStatus;
        }
        // A time equal to now counts as past, since such an invitation would be over as soon as it
        // was made.
        if (*closesAt <= QDateTime::currentSecsSinceEpoch()) {
            std::cerr << "qelvane-panel invite：截止时间“" << *closes << "”已经过去。\n";
            return kUsageStatus;
        }
    }
    const std::unique_ptr<Review> review =
        openReview("invite", *arguments, making ? Review::Access::Write : Review::Access::Read);
    if (!review) {
        return 1;
    }
    // Taken once, so the states in a list are judged at the same moment.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    if (listing) {
        const Result<std::vector<Invitation>> all = review->invitations();
        if (!all) {
            tellFailure("invite", all.error());
            return 1;
        }
        for (const Invitation& invitation : all.value()) {
            std::cout << invitation.name.toStdString() << "\t" << invitation.code.toStdString() << "\t"
                      << stateOf(invitation, now).toStdString() << "\t已收 " << invitation.submissions
                      << " 份\n";
        }
        return 0;
    }
    if (close) {
        // Two outcomes to tell apart: an error means the store failed, while false means that no
        // invitation has this code.
        const Result<bool> closed = review->closeInvitation(QString::fromStdString(*close));
        if (!closed) {
            tellFailure("invite", closed.error());
            return 1;
        }
        if (!closed.value()) {
            std::cerr << "qelvane-panel invite：没有代码为“" << *close << "”的收件。\n";
            return 1;
        }
        std::cout << "收件已关闭；此后的提交会被拒绝。\n";
        return 0;
    }
    const Result<Invitation> made =
        review->createInvitation(QString::fromStdString(arguments->paths.front()), closesAt);
    if (!made) {
        tellFailure("invite", made.error());
        return 1;
    }
    std::cout << "已建立收件“" << made.value().name.toStdString() << "”（"
              << stateOf(made.value(), now).toStdString() << "）。\n代码：" << made.value().code.toStdString()
              << "\n专家填写和提交的网址：https://本评审的服务器/p/" << made.value().code.toStdString()
              << "/\n";
    return 0;
}

}  // namespace qelvane::panel
