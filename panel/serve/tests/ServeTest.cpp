// The intake server as experts and attackers meet it: the real program on loopback over an SQLite store
// and over the test run's PostgreSQL server.

#include "panel/serve/tests/ServerProcess.h"

#include "datafile/DataFile.h"
#include "panel/Fields.h"
#include "panel/store/Invitations.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "testing/PgTestDatabase.h"
#include "testing/Poppler.h"
#include "testing/TempDir.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using qelvane::serve::testing::Answer;
using qelvane::serve::testing::multipartBody;
using qelvane::serve::testing::request;
using qelvane::serve::testing::ServerProcess;
using qelvane::testing::PgTestDatabase;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;
using verb = boost::beast::http::verb;

// The callback runs last, so a test can add a fault or overwrite the name or number set here. Two
// calls with the same arguments are meant to give the same expert.
std::string expertFile(const char* name, const char* mobile, const std::function<void(Form&)>& more = {}) {
    return testing::sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk(name));
        f.setText(idx::edit26, Text(mobile));
        if (more) {
            more(f);
        }
    });
}

// 128 bits in lower-case base 32.
bool tokenLike(const QString& text) {
    // 128 bits at 5 bits a character need 25.6, so 26 characters; the alphabet is a to z and 2 to
    // 7.
    return text.size() == 26 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'2' && c <= u'7');
           });
}

// Text that is not JSON gives an empty object, so a wrong answer makes the comparisons in a test
// fail instead of stopping the program.
QJsonObject jsonOf(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Runs each test once for each kind of store. SetUp fills a web folder and opens the store with
// one open and one closed invitation; a test then starts the real server on the same database,
// talks to it over HTTP, and looks at what was stored through its own connection, store_. What
// store_ sees has therefore been committed by the server's process.
class Serve : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // The parameter is a const char*, and comparing it directly would compare addresses; the
        // string_view compares the characters.
        if (std::string_view(GetParam()) == "postgresql") {
            server_ = std::make_unique<PgTestDatabase>();
        }
        const auto web = dir_ / "web";
        std::filesystem::create_directories(web / "sub");
        writeFile(web / "index.html", "<!DOCTYPE html><title>表格</title>");
        writeFile(web / "app.js", "console.log('page');");
        writeFile(web / "sub" / "style.css", "body{}");
        // This file and the links below are things the server must not hand out: a dot file, a
        // link to a file outside the folder, and a link to the folder above, through which
        // up/outside.txt would lead to a file that does exist.
        writeFile(web / ".hidden", "secret");
        writeFile(dir_ / "outside.txt", "outside the page's folder");
        std::filesystem::create_symlink(dir_ / "outside.txt", web / "link.txt");
        std::filesystem::create_directory_symlink(dir_.path(), web / "up");
        // Comes after server_ is set, since location() chooses by it; the server processes are
        // started later, on a store that is already there.
        store_ = Store::open(location());
        open_ = createInvitation(*store_, u"2027年度评审"_s, std::nullopt);
        closed_ = createInvitation(*store_, u"2026年度评审"_s, std::nullopt);
        closeInvitation(*store_, closed_.code);
    }

    // The one place that knows which kind is being tested. The server, the command line and store_
    // all take their database from here.
    QString location() const {
        return server_ ? server_->url() : QString::fromStdString((dir_ / "panel.sqlite").string());
    }

    // The extra arguments are put behind the usual ones. Each start gets a log of its own,
    // server1.log, server2.log and so on, so a test with two servers does not mix them.
    std::unique_ptr<ServerProcess> start(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--db", location().toStdString(), "--web",
                                              (dir_ / "web").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<ServerProcess>(arguments,
                                               dir_ / ("server" + std::to_string(++servers_) + ".log"));
    }

    std::string submissions(const Invitation& invitation) const {
        return "/p/" + invitation.code.toStdString() + "/submissions";
    }

    // The table name is pasted into the statement as it is, so it must be a fixed name from the
    // test. It returns -1 when no row comes back.
    int count(const QString& table) {
        QSqlQuery q = sql::exec(store_->database(), u"SELECT COUNT(*) FROM "_s + table);
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Declared first and so destroyed last: the SQLite file, the logs and the web folder stay
    // until the store is closed.
    TempDir dir_;
    std::unique_ptr<PgTestDatabase> server_;
    // Declared after server_, so that this connection is closed before the test database it points
    // to goes away.
    std::unique_ptr<Store> store_;
    Invitation open_, closed_;
    int servers_ = 0;
};

// Asks the program's own examination for the message, so the cases below expect what it says now
// instead of a copied text. Bytes it accepts give an empty string.
std::string reasonOf(const std::string& bytes) {
    const Examination e = examineBytes("x.si", bytes);
    return e.error ? toUtf8(*e.error) : std::string();
}

// Sends each case to one server and compares the two tables before and after, so that a refusal is
// proved by the store and not just by the status.
TEST_P(Serve, EachRequestGetsItsAnswerAndNothingRefusedIsStored) {
    // 1M is 1048576 bytes here. The case over the limit sends (1 << 20) + 1, one byte more, and so
    // tests the edge itself.
    const std::unique_ptr<ServerProcess> server = start({"--max-body", "1M"});
    const std::string good = expertFile("张三", "13800000001");
    const std::string boundary = "----qelvane7MA4YWxkTrZu0gW";
    const std::string multipart = "multipart/form-data; boundary=" + boundary;
    // The expected outcome stands beside the input. An empty inAnswer accepts any body, as an
    // empty text is found in every string; the case with the long header uses that.
    struct Case {
        const char* what;
        std::string target;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
        std::string inAnswer;  // a text the answer holds
        bool stored;
    };
    // Begins with a line like a version and goes on with ordinary text, so it has to be refused
    // for its content.
    const std::string notData = "v3.0\r\n这不是专家信息文件";
    // The order matters for the stored cases: good is new in the first one, and the same bytes
    // sent again to the same invitation would get 200 and add no row. The later uses of good are
    // refused for another reason, so their file is not to blame.
    const std::vector<Case> cases = {
        {"a good file as the body", submissions(open_), good, {}, 201, "\"ok\": true", true},
        {"a good file in a form",
         submissions(open_),
         multipartBody(boundary, expertFile("李四", "13800000002")),
         {{"Content-Type", multipart}},
         201,
         "\"receipt\"",
         true},
        {"an unknown code",
         "/p/" + std::string(26, 'a') + "/submissions",
         good,
         {},
         404,
         "找不到这个网上收件",
         false},
        {"a code of another shape", "/p/..%2f..%2fetc/submissions", good, {}, 404, "找不到", false},
        {"a closed invitation",
         submissions(closed_),
         expertFile("王五", "13800000003"),
         {},
         410,
         "已经截止",
         false},
        {"not a data file", submissions(open_), notData, {}, 422, reasonOf(notData), false},
        {"an empty body", submissions(open_), "", {}, 422, reasonOf(""), false},
        {"over the body limit",
         submissions(open_),
         std::string((1 << 20) + 1, 'x'),
         {},
         413,
         "没有保存",
         false},
        {"a header over the limit",
         submissions(open_),
         good,
         {{"X-Padding", std::string(20000, 'p')}},
         431,
         "",
         false},
        {"a form without its end",
         submissions(open_),
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.si\"\r\n\r\n" +
             good,
         {{"Content-Type", multipart}},
         400,
         "上传的表单数据有误",
         false},
        {"a form without a boundary",
         submissions(open_),
         good,
         {{"Content-Type", "multipart/form-data"}},
         400,
         "缺少分隔标记",
         false},
        {"a form without a file",
         submissions(open_),
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--" + boundary +
             "--\r\n",
         {{"Content-Type", multipart}},
         400,
         "其中没有文件",
         false},
        {"a part header without a colon",
         submissions(open_),
         "--" + boundary + "\r\nbroken header\r\n\r\n" + good + "\r\n--" + boundary + "--\r\n",
         {{"Content-Type", multipart}},
         400,
         "标头格式不对",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted anew for each case, so that the expectations are differences and a case can be
        // put in without changing the others.
        const int files = count(u"expert_file"_s);
        const int received = count(u"submission"_s);
        const Answer answer = request(server->port(), verb::post, c.target, c.body, c.headers);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_NE(answer.body.find(c.inAnswer), std::string::npos) << answer.body;
        EXPECT_EQ(count(u"expert_file"_s), files + (c.stored ? 1 : 0));
        EXPECT_EQ(count(u"submission"_s), received + (c.stored ? 1 : 0));
        EXPECT_EQ(answer.header("Set-Cookie"), "");
    }
    // The answer must be 405 even where the code in the address is unknown, as in /p/x/, so the
    // method is judged before the invitation is looked up.
    const std::vector<std::pair<verb, std::string>> wrongMethods = {
        {verb::get, submissions(open_)}, {verb::put, submissions(open_)}, {verb::delete_, "/p/x/"}};
    for (const auto& [method, target] : wrongMethods) {
        EXPECT_EQ(request(server->port(), method, target).status, 405) << target;
    }
}

// With a limit of 2, a stored file and a refused one use up the minute, and the third is turned
// away although it is good.
TEST_P(Serve, TooManySubmissionsFromOneAddressWaitAMinute) {
    const std::unique_ptr<ServerProcess> server = start({"--submissions-per-minute", "2"});
    EXPECT_EQ(request(server->port(), verb::post, submissions(open_), expertFile("甲", "13800000011")).status,
              201);
    // Not stored, but counted: if refused files were free, the next request would get 201.
    EXPECT_EQ(request(server->port(), verb::post, submissions(open_), "no data file").status, 422);
    // A new expert's file, so that the refusal can come from the limit alone and not from bytes
    // sent before.
    const Answer refused =
        request(server->port(), verb::post, submissions(open_), expertFile("乙", "13800000012"));
    EXPECT_EQ(refused.status, 429);
    // atoi gives 0 for a missing or unreadable header, which the check for at least 1 then
    // catches.
    const int wait = std::atoi(refused.header("Retry-After").c_str());
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    EXPECT_EQ(count(u"submission"_s), 1);
    // Pages and receipts are not submissions.
    EXPECT_EQ(request(server->port(), verb::get, "/p/" + open_.code.toStdString() + "/").status, 200);
}

// Behind the proxy, each client's address is the one the proxy names; anybody else's X-Forwarded-For
// is not believed.
TEST_P(Serve, TheProxysForwardedAddressIsTheClientOnlyFromTheProxy) {
    auto sendFrom = [&](ServerProcess& server, const char* address, const char* name) {
        // The name differs in each call, so no request repeats the bytes of another and 201 can be
        // expected.
        return request(server.port(), verb::post, submissions(open_), expertFile(name, "13800000021"),
                       {{"X-Forwarded-For", std::string("203.0.113.9, ") + address}})
            .status;
    };
    {
        // The test connects over loopback, so to this server it is the proxy. With one submission
        // a minute, two addresses get through once each, and the first is refused when it comes
        // again.
        const std::unique_ptr<ServerProcess> behind =
            start({"--submissions-per-minute", "1", "--trusted-proxy", "127.0.0.1"});
        EXPECT_EQ(sendFrom(*behind, "198.51.100.1", "甲"), 201);
        EXPECT_EQ(sendFrom(*behind, "198.51.100.2", "乙"), 201);
        EXPECT_EQ(sendFrom(*behind, "198.51.100.1", "丙"), 429);
    }
    // No proxy is named here, so both requests count for the loopback address they came from, and
    // the second is refused despite its new header.
    const std::unique_ptr<ServerProcess> open = start({"--submissions-per-minute", "1"});
    EXPECT_EQ(sendFrom(*open, "198.51.100.3", "丁"), 201);
    EXPECT_EQ(sendFrom(*open, "198.51.100.4", "戊"), 429);
}

// Sending again after a lost answer must do no harm: the second answer is 200 with the first
// receipt, and neither table grows.
TEST_P(Serve, TheSameBytesAgainStoreNothingAndGiveTheFirstReceipt) {
    const std::unique_ptr<ServerProcess> server = start();
    const std::string bytes = expertFile("张三", "13800000001");
    const Answer first = request(server->port(), verb::post, submissions(open_), bytes);
    const Answer again = request(server->port(), verb::post, submissions(open_), bytes);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(jsonOf(first.body).value(u"receipt"_s), jsonOf(again.body).value(u"receipt"_s));
    // Compared with a JSON true, so a text or a missing field would fail.
    EXPECT_EQ(jsonOf(again.body).value(u"already_stored"_s), QJsonValue(true));
    EXPECT_EQ(count(u"submission"_s), 1);
    EXPECT_EQ(count(u"expert_file"_s), 1);
    // The same bytes through another invitation are another submission.
    const Invitation other = createInvitation(*store_, u"补报"_s, std::nullopt);
    // What counts as the same file is thus decided within one invitation, by its code and the
    // bytes together.
    EXPECT_EQ(request(server->port(), verb::post, submissions(other), bytes).status, 201);
    EXPECT_EQ(count(u"submission"_s), 2);
}

// Sends a file with a fault and then the repaired one for the same name and number. A file with
// faults is taken with 201 as well, since it can be read; its verdict goes into the store.
TEST_P(Serve, TheExpertsLaterSubmissionIsTheNewestOfTheGroup) {
    const std::unique_ptr<ServerProcess> server = start();
    const std::string faulty =
        expertFile("张三", "13800000001", [](Form& f) { f.setText(idx::edit27, Text("x")); });
    const std::string fixed = expertFile("张三", "13800000001");
    ASSERT_EQ(request(server->port(), verb::post, submissions(open_), faulty).status, 201);
    ASSERT_EQ(request(server->port(), verb::post, submissions(open_), fixed).status, 201);
    RowQuery newest;
    // Keeps one row for each expert, the latest; without it both files would come back.
    newest.newestOnly = true;
    const std::vector<FileRow> rows = store_->rows(newest);
    ASSERT_EQ(rows.size(), 1u);
    // The first file has a fault, so Passed shows that the row is the second file and not merely
    // one of the two.
    EXPECT_EQ(rows[0].verdict, Verdict::Passed);
    // The earlier file is not replaced: it is still there and still counted.
    EXPECT_EQ(rows[0].filesOfExpert, 2);
    // The second part of the path is the invitation's name, which keeps the files of different
    // intakes apart.
    EXPECT_TRUE(rows[0].path.startsWith(u"网上提交/2027年度评审/"_s)) << rows[0].path.toStdString();
}

// Runs the command-line check on the same bytes and holds its JSON against the receipt, so the
// expert is told online just what the desktop program would say.
TEST_P(Serve, TheReceiptIsTheChecksJsonWithItsReceiptFields) {
    const std::unique_ptr<ServerProcess> server = start();
    // Two bad values, so that the comparison covers a list of faults and not an empty one; the
    // assertion on faults below makes sure of it.
    const std::string bytes =
        expertFile("张三", "138", [](Form& f) { f.setText(idx::edit27, Text("not-mail")); });
    const Answer answer = request(server->port(), verb::post, submissions(open_), bytes);
    ASSERT_EQ(answer.status, 201) << answer.body;
    const QJsonObject receipt = jsonOf(answer.body);
    writeFile(dir_ / "same.si", bytes);
    QProcess check;
    check.start(QStringLiteral(QELVANE_PANEL_PROGRAM),
                {u"check"_s, u"--format=json"_s, QString::fromStdString((dir_ / "same.si").string())});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QJsonObject checked = QJsonDocument::fromJson(check.readAllStandardOutput()).object();
    ASSERT_FALSE(checked.value(u"faults"_s).toArray().isEmpty());
    // Goes through the keys of the check, not of the receipt: the receipt may hold more, such as
    // its hash and its own code, but nothing of the check may be missing or differ.
    for (const QString& key : checked.keys()) {
        // The check names the file it was given on disk, which the receipt cannot know.
        if (key != u"file"_s) {
            EXPECT_EQ(receipt.value(key), checked.value(key)) << key.toStdString();
        }
    }
    EXPECT_EQ(receipt.value(u"sha256"_s).toString(), contentHash(bytes));
    EXPECT_EQ(receipt.value(u"verdict"_s).toString(), u"有问题"_s);
    EXPECT_TRUE(tokenLike(receipt.value(u"receipt"_s).toString()));
    // The address of the receipt is built from its code alone; the tests below add .json or .pdf
    // to it.
    EXPECT_EQ(answer.header("Location"), "/r/" + receipt.value(u"receipt"_s).toString().toStdString());
    // The receipt read back later says the same.
    const Answer later = request(server->port(), verb::get, answer.header("Location") + ".json");
    ASSERT_EQ(later.status, 200);
    QJsonObject again = jsonOf(later.body);
    // Compares the whole object, so what is read back from the store must match the first answer
    // field for field.
    EXPECT_EQ(again, receipt);
}

// Makes the same page twice, by the server and here through the report library, and compares the
// text of the two. The bytes would not do, as a PDF also records things such as its time of
// making.
TEST_P(Serve, TheReceiptsPdfIsTheDesktopsPrintedPage) {
    const std::unique_ptr<ServerProcess> server = start();
    const std::string bytes = expertFile("张三", "13800000001");
    const Answer answer = request(server->port(), verb::post, submissions(open_), bytes);
    ASSERT_EQ(answer.status, 201);
    const Answer pdf = request(server->port(), verb::get, answer.header("Location") + ".pdf");
    ASSERT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.header("Content-Type"), "application/pdf");
    writeFile(dir_ / "receipt.pdf", pdf.body);
    Form form;
    // Loaded from the very bytes that were sent, so any difference in the text comes from the
    // making of the page.
    ASSERT_TRUE(loadFromBytes(form, bytes, dir_ / "same.si"));
    report::Report design = report::loadTemplate();
    report::buildReport(design, form);
    ASSERT_TRUE(report::savePdf(*report::prepareReport(design), dir_ / "desktop.pdf", nativeFileSystem()));
    const QString text = qelvane::testing::pdfText(dir_ / "receipt.pdf");
    EXPECT_EQ(text, qelvane::testing::pdfText(dir_ / "desktop.pdf"));
    // Two empty pages would be equal as well; finding the name rules that out.
    EXPECT_TRUE(text.contains(u"张三"_s)) << text.toStdString();
}

// Follows two values through the whole way: they must be escaped on the page but unchanged in the
// store. Escaping thus belongs to the output, and a value escaped before storing would fail the
// last two checks.
TEST_P(Serve, HostileValuesAreShownEscapedAndStoredAsTheyAre) {
    const std::unique_ptr<ServerProcess> server = start();
    const char* script = "<script>alert(1)</script>";
    const char* query = "x'); DROP TABLE expert_file; --";
    // One value goes into the name and the other into a second field, so both are looked for on
    // one page.
    const std::string bytes =
        expertFile(script, "13800000001", [&](Form& f) { f.setText(idx::edit4, Text(query)); });
    const Answer answer = request(server->port(), verb::post, submissions(open_), bytes);
    ASSERT_EQ(answer.status, 201) << answer.body;
    const Answer page = request(server->port(), verb::get, answer.header("Location"));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find(script), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("x&#39;); DROP TABLE expert_file; --"), std::string::npos) << page.body;
    // A second barrier: even if markup got through, the browser would run scripts from the
    // server's own address only.
    EXPECT_NE(page.header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    RowQuery all;
    const std::vector<FileRow> rows = store_->rows(all);
    // That the query still finds its row also shows that the table outlived the SQL text in the
    // value.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values[storedPosition(idx::edit1)], QString::fromLatin1(script));
    EXPECT_EQ(rows[0].values[storedPosition(idx::edit4)], QString::fromLatin1(query));
}

// Asks for files inside the folder and for many ways out of it. Besides the status, each answer
// must carry the protective headers and must not hold the text of the file outside.
TEST_P(Serve, ThePageIsServedFromItsOwnFolderOnly) {
    const std::unique_ptr<ServerProcess> server = start();
    const std::string page = "/p/" + open_.code.toStdString() + "/";
    struct Case {
        std::string target;
        int status;
        // Left empty where the text does not matter; it is compared only when it is given.
        std::string body;
    };
    // Paths with dot-dot are refused, not resolved: sub/../app.js gets 404 although it would end
    // at a file in the folder. A query such as ?v=2 is ignored in finding the file, and an address
    // without its last slash is redirected. /metrics is unknown here, as it belongs to the other
    // port.
    const std::vector<Case> cases = {
        {page, 200, "<!DOCTYPE html><title>表格</title>"},
        {page + "app.js", 200, "console.log('page');"},
        {page + "sub/style.css", 200, "body{}"},
        {page + "app.js?v=2", 200, "console.log('page');"},
        {"/p/" + open_.code.toStdString(), 308, ""},
        {page + "../outside.txt", 404, ""},
        {page + "sub/../app.js", 404, ""},
        {page + "%2e%2e/outside.txt", 404, ""},
        {page + "%2E%2E%2Foutside.txt", 404, ""},
        {page + ".hidden", 404, ""},
        {page + "link.txt", 404, ""},
        {page + "up/outside.txt", 404, ""},
        {page + "sub//style.css", 404, ""},
        {page + "missing.js", 404, ""},
        {"/p/" + closed_.code.toStdString() + "/", 410, ""},
        {"/p/" + std::string(26, 'b') + "/app.js", 404, ""},
        {"/", 404, ""},
        {"/metrics", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Answer answer = request(server->port(), verb::get, c.target);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
        }
        // Looks for the content itself, so a leak is noticed even under an expected status.
        EXPECT_EQ(answer.body.find("outside the page's folder"), std::string::npos);
        EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff");
        EXPECT_NE(answer.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
        EXPECT_EQ(answer.header("Set-Cookie"), "");
    }
    EXPECT_NE(
        request(server->port(), verb::get, "/p/" + closed_.code.toStdString() + "/").body.find("已经截止"),
        std::string::npos);
    EXPECT_EQ(request(server->port(), verb::get, page + "app.js").header("Content-Type"),
              "text/javascript; charset=utf-8");
    // HEAD must give the status of GET and no body.
    const Answer head = request(server->port(), verb::head, page + "app.js");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
}

// The access log tells what was asked, never what was sent: no field value, no code, no receipt.
TEST_P(Serve, TheAccessLogHoldsNoValueCodeOrReceipt) {
    const std::unique_ptr<ServerProcess> server = start();
    const std::string bytes = expertFile("欧阳修远", "13912345678");
    const Answer answer = request(server->port(), verb::post, submissions(open_), bytes);
    ASSERT_EQ(answer.status, 201);
    // Asked for its log line alone, as is the next request; their answers are checked in other
    // tests.
    request(server->port(), verb::get, answer.header("Location"));
    request(server->port(), verb::get, "/p/" + open_.code.toStdString() + "/app.js");
    // The server is ended and waited for before its log is read, so that the lines of the last
    // requests are in it.
    server->signal(SIGTERM);
    ASSERT_TRUE(server->exited(std::chrono::seconds(10)));
    const std::string log = server->log_text();
    // The code is replaced by an ellipsis while the rest of the path stays, so the log still tells
    // a submission from a page or a receipt.
    EXPECT_NE(log.find("POST /p/…/submissions 201"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /r/… 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /p/…/app.js 200"), std::string::npos) << log;
    // The name, the number, the invitation's code and the receipt, each as it was sent or given
    // out. An empty receipt would be found in any log and so fail, which keeps this check from
    // passing on nothing.
    for (const std::string& secret :
         {std::string("欧阳修远"), std::string("13912345678"), open_.code.toStdString(),
          jsonOf(answer.body).value(u"receipt"_s).toString().toStdString()}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
    }
    // Nor the toolkit's own remarks, as on a runtime folder that is not set.
    EXPECT_EQ(log.find("QStandardPaths"), std::string::npos) << log;
}

// Makes one submission that is stored and two that are refused for different reasons, then reads
// the figures on the port kept apart from the public one.
TEST_P(Serve, HealthAndMetricsOnTheLocalPort) {
    const std::unique_ptr<ServerProcess> server = start();
    request(server->port(), verb::post, submissions(open_), expertFile("张三", "13800000001"));
    request(server->port(), verb::post, submissions(open_), "garbage");
    request(server->port(), verb::post, submissions(closed_), expertFile("李四", "13800000002"));
    const Answer health = request(server->metricsPort(), verb::get, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    const Answer metrics = request(server->metricsPort(), verb::get, "/metrics");
    ASSERT_EQ(metrics.status, 200);
    // The line break at the end belongs to the expected text: without it a count of 1 would also
    // match 10. The seconds are counted once, so the two refusals do not enter the histogram.
    for (const char* line :
         {"qelvane_submissions_total{verdict=\"passed\"} 1\n",
          "qelvane_refusals_total{reason=\"not_a_data_file\"} 1\n",
          "qelvane_refusals_total{reason=\"closed\"} 1\n", "qelvane_submission_seconds_count 1\n",
          "# TYPE qelvane_submission_seconds histogram\n"}) {
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line << metrics.body;
    }
    // The separation holds the other way too: the local port does not serve the experts' pages.
    EXPECT_EQ(request(server->metricsPort(), verb::get, "/p/" + open_.code.toStdString() + "/").status, 404);
}

// A status of -1 means that the program did not end normally, which differs from every exit code a
// test expects.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs the real program to its end and waits up to a minute for it. An overrun is noted as a
// failure here, and the caller still gets what was printed.
Ran panel(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(QELVANE_PANEL_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// Takes one invitation through its life by the command line: made, refused as a duplicate, used
// through the server, listed and closed. The store is asked directly in between, so the printed
// text is not the only evidence.
TEST_P(Serve, InvitationsAreMadeListedAndClosedFromTheCommandLine) {
    const QString db = location();
    const Ran made = panel({u"invite"_s, u"--db"_s, db, u"--closes"_s, u"2099-03-31 18:00"_s, u"补报专家"_s});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::size_t at = made.out.find("代码：");
    ASSERT_NE(at, std::string::npos) << made.out;
    // The position and the size are both in bytes of UTF-8, so adding them lands just behind the
    // label; the code is 26 plain characters.
    const std::string code = made.out.substr(at + std::string("代码：").size(), 26);
    EXPECT_TRUE(tokenLike(QString::fromStdString(code))) << made.out;
    EXPECT_NE(made.out.find("/p/" + code + "/"), std::string::npos);
    const std::optional<Invitation> stored = findInvitation(*store_, QString::fromStdString(code));
    ASSERT_TRUE(stored);
    // The text has no time zone, so Qt reads it as local time, and the program must have done the
    // same with the time on the command line.
    EXPECT_EQ(*stored->closesAt,
              QDateTime::fromString(u"2099-03-31T18:00"_s, Qt::ISODate).toSecsSinceEpoch());

    struct Refused {
        QStringList arguments;
        int status;
        const char* says;
    };
    // Exit code 64 stands for arguments that cannot be used, such as a time that is unreadable or
    // past. Exit code 1 stands for a well-formed request that is turned down, as for a name
    // already taken or a code nobody has.
    for (const Refused& r : std::vector<Refused>{
             {{u"补报专家"_s}, 1, "已有名为“补报专家”的收件"},
             {{u"--closes"_s, u"明天"_s, u"甲"_s}, 64, "无法识别截止时间"},
             {{u"--closes"_s, u"2001-01-01"_s, u"乙"_s}, 64, "已经过去"},
             {{u"a/b"_s}, 1, "斜杠"},
             {{u"--close"_s, u"nosuchcode"_s}, 1, "没有代码为"},
             {{u"--list"_s, u"extra"_s}, 64, "用法"},
         }) {
        const Ran run = panel(QStringList{u"invite"_s, u"--db"_s, db} + r.arguments);
        EXPECT_EQ(run.status, r.status) << r.arguments.join(u' ').toStdString() << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    }
    const std::unique_ptr<ServerProcess> server = start();
    const Invitation invitation = *findInvitation(*store_, QString::fromStdString(code));
    EXPECT_EQ(request(server->port(), verb::post, submissions(invitation), expertFile("张三", "13800000001"))
                  .status,
              201);
    const Ran listed = panel({u"invite"_s, u"--db"_s, db, u"--list"_s});
    EXPECT_NE(listed.out.find("补报专家\t" + code + "\t收件中，2099-03-31 18:00 截止\t已收 1 份"),
              std::string::npos)
        << listed.out;
    // An invitation that is closed stays in the list.
    EXPECT_NE(listed.out.find(u"2026年度评审\t"_s.toStdString()), std::string::npos);
    // Closed by another process while the server runs. The 410 that follows shows that the server
    // does not go on with the state it saw at the earlier submission.
    EXPECT_EQ(panel({u"invite"_s, u"--db"_s, db, u"--close"_s, QString::fromStdString(code)}).status, 0);
    const Answer closed =
        request(server->port(), verb::post, submissions(invitation), expertFile("李四", "13800000002"));
    EXPECT_EQ(closed.status, 410);
    EXPECT_NE(closed.body.find("补报专家"), std::string::npos) << closed.body;
    // One from before the closing; the file sent after it left nothing behind.
    EXPECT_EQ(count(u"submission"_s), 1);
}

// Names the runs by their store, so a failure report says sqlite or postgresql instead of a
// number.
INSTANTIATE_TEST_SUITE_P(BothKinds, Serve, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<const char*>& kind) {
                             return std::string(kind.param);
                         });

}  // namespace
}  // namespace qelvane::panel
