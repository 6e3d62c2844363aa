// The intake server under slow, idle and many clients, and stopped while uploads run: the real
// program on loopback, bounded in connections and time.

#include "panel/serve/tests/ServerProcess.h"

#include "panel/store/Invitations.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "testing/PgTestDatabase.h"
#include "testing/TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using qelvane::serve::testing::Answer;
using qelvane::serve::testing::request;
using qelvane::serve::testing::ServerProcess;
using qelvane::testing::PgTestDatabase;
using qelvane::testing::TempDir;
using qelvane::testing::writeFile;
using verb = boost::beast::http::verb;

// Gives each number its own content: 3007 puts 13900003007 into edit26, so uploads with different
// numbers differ. The base needs the LL suffix's type, being too large for a 32-bit int.
std::string expertFile(int number) {
    return testing::sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk("专家") + decimal(number));
        f.setText(idx::edit26, Text(std::to_string(13900000000LL + number)));
    });
}

// A connection of its own that sends what the test says, when it says.
class RawClient {
  public:
    // Keeps the outcome for connected() instead of failing here. If socket() fails, connect() on
    // -1 fails as well, so that one flag covers both cases.
    explicit RawClient(unsigned short port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    // A copy would close the same descriptor a second time, perhaps after the number had gone to
    // another connection.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; without it SIGPIPE
    // could end the test program. A partial send also counts as failure.
    bool send(std::string_view bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Whether the server closed the connection within the time (the read sees the end or a reset).
    bool closedWithin(std::chrono::milliseconds time) {
        pollfd p{fd_, POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + time;
        // An answer sent before the close does not settle the question: its bytes are read and
        // dropped, and the loop waits on for the end.
        while (std::chrono::steady_clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Rounding down can make the rest of the time 0, and the clock may pass the end after
            // the loop's check. At least 1 ms is asked for, since poll() takes a negative timeout
            // as "wait forever".
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 1))) > 0) {
                char buffer[4096];
                const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    return true;
                }
            }
        }
        return false;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// Runs each test once per database kind. The test holds its own Store on the same location as the
// server process, so it can create the invitation beforehand and look up stored submissions
// without going through HTTP.
class ServeUnderLoad : public ::testing::TestWithParam<const char*> {
  protected:
    // The order matters: location() depends on whether server_ is set, the store needs the
    // location, and target_ needs the code of the invitation created in that store.
    void SetUp() override {
        if (std::string_view(GetParam()) == "postgresql") {
            server_ = std::make_unique<PgTestDatabase>();
        }
        std::filesystem::create_directories(dir_ / "web");
        writeFile(dir_ / "web" / "index.html", "<!DOCTYPE html><title>表格</title>");
        store_ = Store::open(location());
        invitation_ = createInvitation(*store_, u"2027年度评审"_s, std::nullopt);
        target_ = "/p/" + invitation_.code.toStdString() + "/submissions";
    }
    QString location() const {
        return server_ ? server_->url() : QString::fromStdString((dir_ / "panel.sqlite").string());
    }
    std::unique_ptr<ServerProcess> start(std::vector<std::string> more) {
        std::vector<std::string> arguments = {
            "--db", location().toStdString(), "--web", (dir_ / "web").string(), "--submissions-per-minute",
            "0"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<ServerProcess>(arguments, dir_ / "server.log");
    }
    // How long a normal client waits for its submission's answer.
    std::chrono::milliseconds timedSubmission(ServerProcess& server, int number, int& status) {
        // The time includes building the file and connecting. A refused connection would be quick
        // too, with status 0, so callers check the status along with the time.
        const auto started = std::chrono::steady_clock::now();
        status = request(server.port(), verb::post, target_, expertFile(number)).status;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     started);
    }

    // Members are destroyed in reverse order: the store goes before the database object and the
    // folder it works on.
    TempDir dir_;
    std::unique_ptr<PgTestDatabase> server_;
    std::unique_ptr<Store> store_;
    Invitation invitation_;
    std::string target_;
};

// The normal submissions must each finish within 1 s, less than the 1.5 s given to the slow
// clients, so a server that first waited for those would fail.
TEST_P(ServeUnderLoad, ASlowClientIsCutOffWhileOthersAreServed) {
    const std::unique_ptr<ServerProcess> server = start({"--header-timeout", "1.5", "--body-timeout", "1.5"});
    // One sends its headers a byte at a time, another its body; neither finishes in time.
    RawClient slowHeaders(server->port());
    RawClient slowBody(server->port());
    ASSERT_TRUE(slowHeaders.connected() && slowBody.connected());
    // The headers are complete but promise 100000 bytes, of which two follow, so this client can
    // run only into the body's time limit.
    ASSERT_TRUE(
        slowBody.send("POST " + target_ + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nv3"));
    std::atomic<bool> sending{true};
    std::thread dribble([&] {
        const std::string head =
            "POST " + target_ + " HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(500, 'a');
        // The 500 filler bytes alone take 10 s at 20 ms each, and the blank line that ends the
        // headers never comes. A time limit that restarted with each byte would not cut this
        // client off. A failed send ends the loop once the server has closed.
        for (std::size_t i = 0; sending && i < head.size() && slowHeaders.send(head.substr(i, 1)); ++i) {
            std::this_thread::sleep_for(20ms);
        }
    });
    // Up to the join below, checks are EXPECT and not ASSERT: an early return would destroy a
    // joinable thread, which terminates the program.
    for (int i = 0; i < 5; ++i) {
        int status = 0;
        EXPECT_LT(timedSubmission(*server, i, status), 1000ms);
        EXPECT_EQ(status, 201);
    }
    EXPECT_TRUE(slowHeaders.closedWithin(4s));
    EXPECT_TRUE(slowBody.closedWithin(4s));
    // Cleared before the join, so the thread ends soon even if its connection was never closed.
    sending = false;
    dribble.join();
    const Answer metrics = request(server->metricsPort(), verb::get, "/metrics");
    // One refusal for each slow client. The line break in the searched text keeps a count such as
    // 20 from matching.
    EXPECT_NE(metrics.body.find("qelvane_refusals_total{reason=\"timed_out\"} 2\n"), std::string::npos)
        << metrics.body;
}

TEST_P(ServeUnderLoad, TwoThousandIdleConnectionsLeaveRoomForAnExpert) {
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // Each connection takes a descriptor here and another in the server, which inherits this limit
    // through fork and exec; so it is set before start(). The minimum keeps the request within the
    // hard limit, and 2100 leaves some room beyond the 2000 clients.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_GE(files.rlim_cur, 2100u);
    const std::unique_ptr<ServerProcess> server = start({"--idle-timeout", "60"});
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 2000; ++i) {
        idle.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // Every connection has been taken in by the server.
    for (int i = 0; i < 100; ++i) {
        const Answer metrics = request(server->metricsPort(), verb::get, "/metrics");
        // The 2000 idle connections and the one this request uses. connect() can succeed before
        // the server has accepted, hence the repeated look, for about 5 s at most.
        if (metrics.body.find("qelvane_connections_open 2001\n") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    for (int i = 0; i < 3; ++i) {
        int status = 0;
        EXPECT_LT(timedSubmission(*server, i, status), 1000ms);
        EXPECT_EQ(status, 201);
    }
    // The idle ones are still open.
    EXPECT_FALSE(idle.front()->closedWithin(50ms));
    EXPECT_FALSE(idle.back()->closedWithin(50ms));
}

// Twelve clients upload different files and note each receipt answered with 201; the signal
// arrives in the middle, and afterwards every noted receipt must be found in the store.
TEST_P(ServeUnderLoad, SigtermDuringUploadsLosesNoAcknowledgedSubmission) {
    const std::unique_ptr<ServerProcess> server = start({"--workers", "4"});
    std::mutex mutex;
    std::map<std::string, std::string> acknowledged;  // receipt -> hash
    std::atomic<int> sent{0};
    std::atomic<bool> stopped{false};
    std::vector<std::thread> clients;
    clients.reserve(12);
    for (int c = 0; c < 12; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < 400 && !stopped; ++i) {
                // Client 3's file 7 is number 3007. With i below 400 the ranges of the clients do
                // not overlap, so no file is sent twice.
                const std::string bytes = expertFile(c * 1000 + i);
                // Counted before the request, so the signal below comes after 60 uploads have
                // begun, not after 60 have been answered.
                ++sent;
                const Answer answer = request(server->port(), verb::post, target_, bytes);
                if (answer.status == 201) {
                    const QJsonObject receipt =
                        QJsonDocument::fromJson(QByteArray::fromStdString(answer.body)).object();
                    // The clients share the map. After the joins it is read without the lock.
                    std::lock_guard lock(mutex);
                    acknowledged[receipt.value(u"receipt"_s).toString().toStdString()] =
                        receipt.value(u"sha256"_s).toString().toStdString();
                } else if (answer.status == 0) {
                    // Also the result when a connection is cut before its answer. Such a
                    // submission was not acknowledged, so whether it was stored is left unchecked.
                    stopped = true;  // the server no longer takes connections
                } else {
                    ADD_FAILURE() << answer.status << " " << answer.body;
                }
            }
        });
    }
    while (sent < 60) {
        std::this_thread::sleep_for(5ms);
    }
    const auto signalled = std::chrono::steady_clock::now();
    server->signal(SIGTERM);
    ASSERT_TRUE(server->exited(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s);
    // status() has a value because exited() returned true. WIFEXITED tells an orderly exit from
    // death by the signal itself, as a program without a handler would die.
    EXPECT_TRUE(WIFEXITED(*server->status()) && WEXITSTATUS(*server->status()) == 0) << server->log_text();
    stopped = true;
    for (std::thread& client : clients) {
        client.join();
    }
    // With no receipts the loop below would check nothing and pass.
    ASSERT_FALSE(acknowledged.empty());
    for (const auto& [receipt, hash] : acknowledged) {
        const std::optional<Submission> stored = findSubmission(*store_, QString::fromStdString(receipt));
        ASSERT_TRUE(stored) << receipt;
        EXPECT_EQ(stored->contentHash.toStdString(), hash);
        // Hashes the stored bytes anew, so a matching hash in the row cannot hide damaged or
        // missing content.
        EXPECT_EQ(contentHash(store_->raw(stored->fileId).toStdString()).toStdString(), hash);
    }
    EXPECT_NE(server->log_text().find("停止接收新的连接"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ServeUnderLoad, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<const char*>& kind) {
                             // Becomes the end of the test's name, where GoogleTest takes only
                             // letters, digits and underscores; a further kind must keep to these.
                             return std::string(kind.param);
                         });

}  // namespace
}  // namespace qelvane::panel
