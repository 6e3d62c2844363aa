/*
 * Produces the answers behind the HTTP server: the form's files, the handling of a submission and
 * the receipt in its three forms. Each Site method works on the Worker it is given, reaches the
 * store through that worker's Review and returns a Reply, refusals included. Codes and receipts
 * are checked for shape before a lookup, and a failing store becomes a 503 answer. The page and
 * message helpers are shared with the server, which also hashes the stylesheet for its security
 * policy.
 */
#include "panel/serve/Site.h"

#include "panel/Cells.h"
#include "panel/Fields.h"
#include "panel/review/CheckOutput.h"
#include "panel/serve/ReceiptPdf.h"
#include "panel/serve/Upload.h"
#include "text/qt/QtText.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <chrono>
#include <iostream>
#include <mutex>
#include <sstream>

namespace qelvane::panel::serve {

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t kTokenLength = 26;  // 128 bits in base 32

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The check's own JSON object of the examination, as `qelvane-panel check --format=json` writes it,
// with the receipt's fields before its own.
std::string receiptJson(const Submission& submission, const Examination& examination) {
    std::ostringstream check;
    CheckWriter(check, CheckFormat::Json).write(examination);
    std::string line = check.str();
    // The writer's line is spliced in as text: its newlines go, and substr(1) below drops its
    // opening brace, so an object holding "a": 1 continues as a further member after
    // already_stored. This relies on the writer giving one JSON object with at least one member.
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return "{\"receipt\": " + jsonString(utf8(submission.receipt)) +
           ", \"sha256\": " + jsonString(utf8(submission.contentHash)) +
           ", \"received\": " + jsonString(utf8(submission.receivedAt)) +
           ", \"verdict\": " + jsonString(utf8(verdictWord(verdictOf(examination)))) +
           ", \"already_stored\": " + (submission.alreadyStored ? "true" : "false") + ", " + line.substr(1) +
           "\n";
}

// Turns the stored time into the server's local time zone, with the zone's name at the end.
std::string shownTime(const QString& iso) {
    return utf8(
        QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss t"_s));
}

// Gives an empty string when the field has no stored position or when the examined file holds
// fewer values than that position needs.
std::string storedText(const Examination& examination, int index) {
    const int position = storedPosition(index);
    return position >= 0 && static_cast<std::size_t>(position) < examination.values.size()
               ? toUtf8(trim(examination.values[static_cast<std::size_t>(position)]))
               : std::string();
}

// Every value put in from the submission or the file goes through escapeHtml here, because
// htmlPage inserts the body as it is.
std::string receiptPage(const Submission& submission, const Examination& examination) {
    std::string body;
    if (examination.passed()) {
        body += "<p class=\"verdict passed\">通过：内容检查没有发现问题。</p>\n";
    } else {
        body += "<p class=\"verdict faults\">有 " + std::to_string(examination.faults.size()) +
                " 处问题：请在表格中改正下列各项后再提交一次；评审以最新的一次提交为准。</p>\n";
    }
    body += "<dl>\n<dt>姓名</dt><dd>" + escapeHtml(storedText(examination, idx::edit1)) + "</dd>\n";
    body += "<dt>工作单位</dt><dd>" + escapeHtml(storedText(examination, idx::edit4)) + "</dd>\n";
    body += "<dt>收到时间</dt><dd>" + escapeHtml(shownTime(submission.receivedAt)) + "</dd>\n";
    body += "<dt>回执号</dt><dd><code>" + escapeHtml(utf8(submission.receipt)) + "</code></dd>\n";
    body += "<dt>文件的 SHA-256</dt><dd><code>" + escapeHtml(utf8(submission.contentHash)) +
            "</code></dd>\n</dl>\n";
    if (!examination.faults.empty()) {
        body += "<table>\n<thead><tr><th>项目</th><th>提示</th></tr></thead>\n<tbody>\n";
        for (const Fault& fault : examination.faults) {
            // A fault can belong to a field without a stored position; its row then has an empty
            // label but still shows the message.
            const int position = storedPosition(fault.index);
            const std::string label = position >= 0
                                          ? toUtf8(storedFields()[static_cast<std::size_t>(position)].label)
                                          : std::string();
            body += "<tr><td>" + escapeHtml(label) + "</td><td>" + escapeHtml(toUtf8(fault.message)) +
                    "</td></tr>\n";
        }
        body += "</tbody>\n</table>\n";
    }
    // The link is relative: seen from /r/ and the receipt, it leads to the same receipt with .pdf
    // added, which the server's routing reads as the PDF form.
    body += "<p><a href=\"" + escapeHtml(utf8(submission.receipt)) + ".pdf\">下载推荐表（PDF）</a></p>\n";
    body += "<p class=\"note\">请保存本页的网址：凭回执号可以再次查看本回执，他人无从查看。</p>\n";
    return htmlPage("提交回执", body);
}

// The reason goes to the server's error output only; the client gets a general message and is
// asked to wait 30 seconds.
Reply storeFailed(const std::string& reason, bool json) {
    // The store's message names the statement and the server's reason, never a field's value.
    std::cerr << "qelvane-panel-serve：" << reason << "\n";
    Reply reply = messageReply(503, "暂时无法保存",
                               "服务器暂时无法使用评审库，您的文件没有保存；请稍后再提交一次。", json);
    reply.headers.emplace_back("Retry-After", "30");
    reply.refusal = Refusal::StoreFailed;
    return reply;
}

}  // namespace

// Works byte by byte, which suits UTF-8: the bytes of a multi-byte character never equal one of
// these ASCII signs. Both kinds of quote are replaced too, so the result can also stand inside an
// attribute value.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Built on first use and then shared by all threads. The page and the policy's hash must use this
// same text, or the browser refuses the inline style.
const std::string& pageStyle() {
    static const std::string style =
        "body{font-family:sans-serif;max-width:46em;margin:2em auto;padding:0 1em;line-height:1.6;color:#222}"
        "h1{font-size:1.5em}dl{display:grid;grid-template-columns:max-content 1fr;gap:.3em 1em}"
        "dt{font-weight:bold}dd{margin:0;overflow-wrap:anywhere}table{border-collapse:collapse;width:100%}"
        "th,td{border:1px solid #999;padding:.3em .5em;text-align:left;vertical-align:top}"
        ".verdict{font-size:1.2em;font-weight:bold}.passed{color:#060}.faults{color:#b00}.note{color:#555}";
    return style;
}

// The title is escaped here, in both places; the body is taken as finished HTML, so callers must
// escape what they put into it.
std::string htmlPage(std::string_view title, std::string_view body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           escapeHtml(title) + "</title>\n<style>" + pageStyle() + "</style>\n</head>\n<body>\n<h1>" +
           escapeHtml(title) + "</h1>\n" + std::string(body) + "</body>\n</html>\n";
}

// The JSON form carries the message alone, and the title is used only for HTML. Callers pass plain
// text, since the escaping for either form is done here.
Reply messageReply(int status, std::string_view title, std::string_view message, bool json) {
    Reply reply;
    reply.status = status;
    if (json) {
        reply.contentType = "application/json; charset=utf-8";
        reply.body = "{\"error\": " + jsonString(message) + "}\n";
    } else {
        reply.contentType = "text/html; charset=utf-8";
        reply.body = htmlPage(title, "<p>" + escapeHtml(message) + "</p>\n");
    }
    return reply;
}

// Accepts exactly 26 characters from a to z and 2 to 7; 26 is 128 / 5 = 25.6 rounded up. Capitals
// are refused, not folded. A match says nothing about whether the code exists.
bool tokenShaped(std::string_view text) {
    if (text.size() != kTokenLength) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'))) {
            return false;
        }
    }
    return true;
}

namespace {

// The invitation of a code, or the answer that refuses it.
std::variant<Invitation, Reply> openInvitation(Review& review, std::string_view code, bool json) {
    // Starts as a lookup that succeeded and found nothing, so a malformed code gets the same 404
    // as an unknown one and costs no query.
    Result<std::optional<Invitation>> found = std::optional<Invitation>();
    if (tokenShaped(code)) {
        found = review.invitation(QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size())));
    }
    if (!found) {
        return storeFailed(toUtf8(found.error().message()), json);
    }
    const std::optional<Invitation>& invitation = found.value();
    if (!invitation) {
        Reply reply = messageReply(404, "找不到这个收件",
                                   "找不到这个网上收件；请核对评审秘书发给您的网址是否完整。", json);
        reply.refusal = Refusal::UnknownCode;
        return reply;
    }
    // The deadline is compared with the server's clock at each request, so a page opened in time
    // can still have its submission refused later.
    if (!invitation->openAt(QDateTime::currentSecsSinceEpoch())) {
        Reply reply = messageReply(
            410, "收件已截止",
            "“" + utf8(invitation->name) +
                "”的网上收件已经截止，不再接收提交，您的文件没有保存。如有疑问，请与评审秘书联系。",
            json);
        reply.refusal = Refusal::Closed;
        return reply;
    }
    return *invitation;
}

}  // namespace

// The invitation is looked up first, for each file of the page, so no file is served under an
// unknown or closed code.
Reply Site::page(Worker& worker, std::string_view code, std::string_view name) {
    std::variant<Invitation, Reply> invitation = openInvitation(*worker.review, code, false);
    if (Reply* refused = std::get_if<Reply>(&invitation)) {
        return std::move(*refused);
    }
    std::optional<PageFile> file = pages_.file(name);
    if (!file) {
        return messageReply(404, "找不到网页", "这个网址下没有网页。", false);
    }
    Reply reply;
    reply.contentType = std::move(file->contentType);
    reply.body = std::move(file->bytes);
    return reply;
}

// Goes from the invitation to the upload's parts to the store, and each step's failure returns its
// own JSON answer. The body is taken by value and moved along, so a large upload is not copied on
// the way.
Reply Site::submit(Worker& worker, std::string_view code, std::string_view contentType, std::string body) {
    // Taken before waiting for the turn, so the recorded duration includes that wait.
    const auto started = std::chrono::steady_clock::now();
    Review& review = *worker.review;
    // On SQLite the threads take turns for the whole submission, reads included: measured, twice as
    // many submissions a second as taking turns only to store.
    std::unique_lock<std::mutex> turn;
    // A null pointer means that this worker needs no turn. The lock is held to the end of the
    // method and released on each return.
    if (worker.storeTurn != nullptr) {
        turn = std::unique_lock(*worker.storeTurn);
    }
    std::variant<Invitation, Reply> opened = openInvitation(review, code, true);
    if (Reply* refused = std::get_if<Reply>(&opened)) {
        return std::move(*refused);
    }
    const Invitation& invitation = std::get<Invitation>(opened);
    std::variant<UploadedFile, MalformedUpload> upload = uploadedFile(contentType, std::move(body));
    if (const MalformedUpload* malformed = std::get_if<MalformedUpload>(&upload)) {
        Reply reply = messageReply(400, "上传有误", malformed->reason, true);
        reply.refusal = Refusal::MalformedUpload;
        return reply;
    }
    Result<Review::Submitted> stored = review.submit(
        invitation, std::move(std::get<UploadedFile>(upload).bytes), QDateTime::currentDateTimeUtc());
    if (!stored) {
        return storeFailed(toUtf8(stored.error().message()), true);
    }
    const Examination& examination = stored.value().examination;
    // A file that cannot be read as a data file is refused with 422 before the submission metrics
    // are touched. One that is readable but has faults goes on and gets a receipt listing them.
    if (!examination.readable()) {
        Reply reply =
            messageReply(422, "不是专家信息文件",
                         toUtf8(*examination.error) + "请提交由 Qelvane 或其网页版导出的 .si 文件。", true);
        reply.refusal = Refusal::NotADataFile;
        return reply;
    }
    const Submission& submission = stored.value().submission;
    metrics_.submitted(examination.passed(), submission.alreadyStored);
    metrics_.submissionTook(std::chrono::steady_clock::now() - started);
    Reply reply;
    // 201 tells of a new submission, 200 of one the store already had; both name the receipt's
    // address in Location.
    reply.status = submission.alreadyStored ? 200 : 201;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = receiptJson(submission, examination);
    reply.headers.emplace_back("Location", "/r/" + utf8(submission.receipt));
    return reply;
}

Reply Site::receipt(Worker& worker, std::string_view receipt, ReceiptForm form) {
    const bool json = form == ReceiptForm::Json;
    Review& review = *worker.review;
    // The three results form a chain: submission, its file row, the raw bytes. Each starts as a
    // success with nothing in it, and a lookup runs only when the one before it found something,
    // so a malformed receipt passes through without a query.
    Result<std::optional<Submission>> submission = std::optional<Submission>();
    if (tokenShaped(receipt)) {
        submission =
            review.submission(QString::fromLatin1(receipt.data(), static_cast<qsizetype>(receipt.size())));
    }
    Result<std::optional<FileRow>> row = std::optional<FileRow>();
    if (submission && submission.value()) {
        row = review.file(submission.value()->fileId);
    }
    Result<QByteArray> raw = QByteArray();
    if (row && row.value()) {
        raw = review.raw(row.value()->id);
    }
    // Errors are looked at before absence, so a failed lookup is answered with 503 and not
    // mistaken for a missing receipt.
    for (const Error* failed : {submission ? nullptr : &submission.error(), row ? nullptr : &row.error(),
                                raw ? nullptr : &raw.error()}) {
        if (failed != nullptr) {
            return storeFailed(toUtf8(failed->message()), json);
        }
    }
    // Covers a malformed receipt, an unknown one and a submission without a file row with the same
    // answer.
    if (!row.value()) {
        return messageReply(404, "找不到回执", "找不到这张回执；请核对回执的网址是否完整。", json);
    }
    const QString path = row.value()->path;
    if (form == ReceiptForm::Pdf) {
        Result<std::string> pdf = receiptPdf(worker.pageDesign(), raw.value(), path);
        if (!pdf) {
            std::cerr << "qelvane-panel-serve：无法生成回执的 PDF：" << toUtf8(pdf.error().message()) << "\n";
            return messageReply(500, "无法生成 PDF", "暂时无法生成推荐表的 PDF，请稍后再试。", false);
        }
        Reply reply;
        reply.contentType = "application/pdf";
        reply.body = std::move(pdf).value();
        // The plain name is for clients that do not read the filename* form, which gives the
        // Chinese name as percent-encoded UTF-8.
        reply.headers.emplace_back(
            "Content-Disposition",
            "attachment; filename=\"receipt.pdf\"; filename*=UTF-8''%E6%8E%A8%E8%8D%90%E8%A1%A8.pdf");
        return reply;
    }
    const QByteArray& bytes = raw.value();
    // The verdict is not read from the store: the saved bytes are examined again for each view, so
    // the receipt shows what the present checks say.
    Examination examination =
        examineBytes(toPath(path), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The examination's copy of the file is dropped before the answer is built; receiptPage needs
    // only the values and the faults.
    examination.bytes.clear();
    Reply reply;
    if (json) {
        reply.contentType = "application/json; charset=utf-8";
        reply.body = receiptJson(*submission.value(), examination);
    } else {
        reply.contentType = "text/html; charset=utf-8";
        reply.body = receiptPage(*submission.value(), examination);
    }
    return reply;
}

}  // namespace qelvane::panel::serve
