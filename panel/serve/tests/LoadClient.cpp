// A bounded load client for the intake server, and what it is measured and checked against.
//   qelvane-serve-load send URL COUNT CONCURRENCY RECEIPTS [CA_FILE]
//       sends COUNT distinct expert files to URL (http://127.0.0.1:PORT/p/CODE/submissions, or https://
//       with the certificate in CA_FILE), CONCURRENCY at a time on kept-alive connections; a request whose
//       connection fails or that gets a 502 or 503 is sent again (the server stores a file once). Writes
//       "receipt<TAB>sha256" for every 201 or 200 to RECEIPTS and prints the answers and the latencies.
//   qelvane-serve-load inprocess STORE COUNT THREADS
//       the same reading, check and storing, in this process without HTTP, on THREADS threads.
//   qelvane-serve-load verify STORE RECEIPTS COUNT
//       every receipt is in the store once with its hash, and the store holds COUNT submissions, each
//       file once.

#include "panel/review/Review.h"
#include "panel/store/Invitations.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "text/qt/QtText.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace qelvane;
using namespace qelvane::panel;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// With this token a failed network call hands its error back as the first element of a tuple
// instead of throwing, so every co_await on the network below must look at that element itself.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The i-th expert's file: a form of its own, so that no two are the same bytes or the same expert.
std::string expertFile(int i) {
    // File 7, for example, gets the text 负载 with a 7 behind it and the number 15000000007. The LL
    // matters, because fifteen thousand million does not fit a 32-bit int.
    return panel::testing::sampleFile([&](Form& f) {
        f.setText(idx::edit1, gbk("负载") + decimal(i));
        f.setText(idx::edit26, Text(std::to_string(15000000000LL + i)));
    });
}

// The three strings go to the resolver and the request as they are, so port is text and target
// keeps its leading slash.
struct Url {
    bool tls = false;
    std::string host, port, target;
};

Url parseUrl(const std::string& text) {
    Url url;
    std::string rest;
    if (text.rfind("https://", 0) == 0) {
        url.tls = true;
        rest = text.substr(8);
    } else if (text.rfind("http://", 0) == 0) {
        rest = text.substr(7);
    } else {
        throw std::runtime_error("URL must start with http:// or https://");
    }
    const std::size_t slash = rest.find('/');
    // Without a slash the position is npos, and substr then takes the whole rest, so a bare host
    // needs no case of its own here. The same holds for the colon below.
    const std::string authority = rest.substr(0, slash);
    url.target = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = authority.rfind(':');
    url.host = authority.substr(0, colon);
    url.port = colon == std::string::npos ? (url.tls ? "443" : "80") : authority.substr(colon + 1);
    return url;
}

// What became of one file. A status of 0 means that no final answer came within the allowed
// attempts, and -1 that the server confirmed a hash other than that of the sent bytes. Neither can
// be mistaken for an HTTP status.
struct Outcome {
    int status = 0;
    std::string receipt, hash;
    double ms = 0;  // of the attempt that got the answer
    // 1 when the first attempt was answered, 3 after two failures, and 21 when all 20 attempts
    // failed, since the loop counts once more before it stops.
    int attempts = 0;
};

// Sends the files through coroutines that all run on the one thread that calls run(). Each
// coroutine keeps one connection, takes the next free index from next_, and writes to the outcome
// of that index alone, so no lock is needed. The constructor must have made all files and hashes
// before, and outcomes() is complete once run() has returned.
class Sender {
  public:
    Sender(Url url, int count, std::optional<std::string> caFile)
        : url_(std::move(url)), count_(count), outcomes_(static_cast<std::size_t>(count)) {
        // Made before the clock starts, so that the client's own work is not measured.
        files_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            files_.push_back(expertFile(i));
            // Pushed in the same turn as the file, so that hashes_[i] belongs to files_[i];
            // client() compares the server's answer with it.
            hashes_.push_back(contentHash(files_.back()).toStdString());
        }
        // The context is given no certificates apart from caFile, so an https server has to be
        // vouched for by that file. A file that cannot be loaded throws here, before anything is
        // sent.
        ssl_.set_verify_mode(asio::ssl::verify_peer);
        if (caFile) {
            ssl_.load_verify_file(*caFile);
        }
    }

    // Blocks until the last coroutine has ended, for then the context has no work left. It serves
    // for one round: afterwards next_ is past count_, and another call would send nothing.
    void run(int concurrency) {
        for (int i = 0; i < concurrency; ++i) {
            asio::co_spawn(io_, client(), asio::detached);
        }
        io_.run();
    }

    const std::vector<Outcome>& outcomes() const { return outcomes_; }

  private:
    using Plain = beast::tcp_stream;
    using Secure = beast::ssl_stream<beast::tcp_stream>;

    // A connection, opened when needed and opened again after it failed.
    struct Connection {
        std::unique_ptr<Plain> plain;
        std::unique_ptr<Secure> secure;
        // Has to live as long as the connection, not as long as one exchange: a read may take in
        // bytes beyond the end of an answer, and the next read starts with them.
        beast::flat_buffer buffer;
        // Tells whether a stream object is there, not whether the server still holds its end. A
        // connection closed meanwhile shows itself in the next exchange, which returns 0.
        bool open() const { return plain || secure; }
        // The buffer is emptied with the streams, since bytes left from the old connection would
        // be read as the start of the first answer on the new one.
        void drop() {
            plain.reset();
            secure.reset();
            buffer.clear();
        }
    };

    // Leaves exactly one of the two streams set when it returns true, and none when it returns
    // false. client() relies on this when it chooses the stream to write to.
    asio::awaitable<bool> connect(Connection& c) {
        tcp::resolver resolver(io_);
        auto [error, endpoints] = co_await resolver.async_resolve(url_.host, url_.port, kTuple);
        if (error) {
            co_return false;
        }
        if (url_.tls) {
            c.secure = std::make_unique<Secure>(io_, ssl_);
            // The server's name for its certificate (SNI), as SSL_set_tlsext_host_name sets it.
            SSL_ctrl(c.secure->native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(url_.host.c_str()));
            // Checks that the certificate names this host, beyond being signed by a known
            // authority. It must be set before the handshake, which is where it is called.
            c.secure->set_verify_callback(asio::ssl::host_name_verification(url_.host));
            // One deadline for the connect and the handshake together, as it is not renewed
            // between them. Without it a server that accepts and then stays silent would hold this
            // coroutine for good.
            beast::get_lowest_layer(*c.secure).expires_after(std::chrono::seconds(30));
            auto [connectError, at] =
                co_await beast::get_lowest_layer(*c.secure).async_connect(endpoints, kTuple);
            if (connectError) {
                c.drop();
                co_return false;
            }
            auto [handshakeError] =
                co_await c.secure->async_handshake(asio::ssl::stream_base::client, kTuple);
            if (handshakeError) {
                // Printed because the caller learns no more than false and tries again; a
                // certificate that does not fit would otherwise look like a server that is down.
                std::cerr << "TLS: " << handshakeError.message() << "\n";
                c.drop();
                co_return false;
            }
        } else {
            c.plain = std::make_unique<Plain>(io_);
            c.plain->expires_after(std::chrono::seconds(30));
            auto [connectError, at] = co_await c.plain->async_connect(endpoints, kTuple);
            if (connectError) {
                c.drop();
                co_return false;
            }
        }
        co_return true;
    }

    // Sends one request and reads its answer. It returns 0 when either step fails, which no HTTP
    // status can be, and then leaves body and keepAlive as the caller set them.
    template <class Stream>
    asio::awaitable<int> exchange(Stream& stream, beast::flat_buffer& buffer,
                                  const http::request<http::string_body>& request, std::string& body,
                                  bool& keepAlive) {
        // Replaces the deadline left from connecting or from the previous exchange; the write and
        // the read share these 60 seconds.
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(60));
        auto [writeError, written] = co_await http::async_write(stream, request, kTuple);
        if (writeError) {
            co_return 0;
        }
        http::response<http::string_body> response;
        auto [readError, read] = co_await http::async_read(stream, buffer, response, kTuple);
        if (readError) {
            co_return 0;
        }
        body = std::move(response.body());
        keepAlive = response.keep_alive();
        co_return static_cast<int>(response.result_int());
    }

    // One sender: it takes files until none is left and keeps its connection from one file to the
    // next, so that connecting is not paid for each time.
    asio::awaitable<void> client() {
        Connection connection;
        for (;;) {
            const int i = next_++;
            if (i >= count_) {
                co_return;
            }
            const std::string& bytes = files_[static_cast<std::size_t>(i)];
            // 11 is Beast's way to write HTTP/1.1, in which a connection stays open unless one
            // side says otherwise.
            http::request<http::string_body> request(http::verb::post, url_.target, 11);
            request.set(http::field::host, url_.host);
            request.set(http::field::content_type, "application/octet-stream");
            request.body() = bytes;
            // Sets Content-Length from the body, so it has to come after the body is assigned.
            request.prepare_payload();
            // The reference stays good across every co_await below, because outcomes_ got its full
            // size in the constructor and does not grow.
            Outcome& outcome = outcomes_[static_cast<std::size_t>(i)];
            // A failed connect uses up an attempt too. With a server that refuses every
            // connection, a file is given up after 20 pauses of 100 ms, about two seconds.
            for (outcome.attempts = 1; outcome.attempts <= 20; ++outcome.attempts) {
                if (!connection.open() && !co_await connect(connection)) {
                    asio::steady_timer pause(io_, std::chrono::milliseconds(100));
                    co_await pause.async_wait(kTuple);
                    continue;
                }
                std::string body;
                bool keepAlive = false;
                // Started after the connection is there and anew for each attempt, so the latency
                // holds neither connecting nor the pauses between attempts.
                const auto started = Clock::now();
                const int status =
                    connection.secure
                        ? co_await exchange(*connection.secure, connection.buffer, request, body, keepAlive)
                        : co_await exchange(*connection.plain, connection.buffer, request, body, keepAlive);
                outcome.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                // After a failure the state of the stream is unknown, and without keep-alive the
                // server is about to close it. Either way the next request needs a new connection.
                if (status == 0 || !keepAlive) {
                    connection.drop();
                }
                // These are taken as passing troubles, 504 among them. Sending again is harmless
                // even if the file was stored before its answer got lost. Any other status, such
                // as 422 or 429, is final and is recorded.
                if (status == 0 || status == 502 || status == 503 || status == 504) {
                    asio::steady_timer pause(io_, std::chrono::milliseconds(50));
                    co_await pause.async_wait(kTuple);
                    continue;
                }
                outcome.status = status;
                // A body that is not JSON gives an empty object, and so an empty receipt and hash
                // rather than an error.
                const QJsonObject receipt = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
                outcome.receipt = receipt.value(u"receipt"_s).toString().toStdString();
                outcome.hash = receipt.value(u"sha256"_s).toString().toStdString();
                if (outcome.hash != hashes_[static_cast<std::size_t>(i)] &&
                    (status == 201 || status == 200)) {
                    std::cerr << "the receipt's hash is not the sent bytes' hash for file " << i << "\n";
                    // Replacing the status keeps the file out of the receipts and makes send() end
                    // with 1, although the server had answered 200 or 201.
                    outcome.status = -1;
                }
                break;
            }
        }
    }

    asio::io_context io_;
    asio::ssl::context ssl_{asio::ssl::context::tls_client};
    Url url_;
    int count_;
    // Goes past count_ by one for each coroutine that finds nothing left: 10 files and 4
    // coroutines leave it at 14.
    std::atomic<int> next_{0};
    std::vector<Outcome> outcomes_;
    std::vector<std::string> files_, hashes_;
};

// Sorts its own copy and takes the value at the nearest rank, without interpolating. Of 100
// values, p 0.99 gives 98.01 and so index 98; p 0.5 gives 49.5, which lround takes up to 50. No
// values give 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

// A missing argument or one that is not a number throws, and main reports it with exit code 2.
int send(const std::vector<std::string>& args) {
    const Url url = parseUrl(args.at(0));
    const int count = std::stoi(args.at(1));
    const int concurrency = std::stoi(args.at(2));
    std::optional<std::string> ca;
    if (args.size() > 4) {
        ca = args[4];
    }
    Sender sender(url, count, ca);
    const auto started = Clock::now();
    sender.run(concurrency);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // One key for each status seen. The return below compares the number of keys with how many of
    // 200 and 201 are among them: {200, 201} gives 2 and 2, a success, while {201, 422} gives 2
    // and 1, a failure.
    std::map<int, int> statuses;
    std::vector<double> latencies;
    int retried = 0;
    std::ofstream receipts(args.at(3));
    for (const Outcome& o : sender.outcomes()) {
        ++statuses[o.status];
        // Counts files that needed more than one attempt, not the attempts themselves.
        retried += o.attempts > 1 ? 1 : 0;
        if (o.status == 201 || o.status == 200) {
            latencies.push_back(o.ms);
            receipts << o.receipt << '\t' << o.hash << '\n';
        }
    }
    std::cout << "sent " << count << " at " << concurrency << " at a time in " << seconds << " s ("
              << static_cast<double>(count) / seconds << "/s);";
    for (const auto& [status, n] : statuses) {
        std::cout << " " << status << ": " << n;
    }
    std::cout << "; sent again: " << retried << "; p50 " << percentile(latencies, 0.5) << " ms, p99 "
              << percentile(latencies, 0.99) << " ms\n";
    // The figures once more, one to a line with a tab after the name, for a script to read.
    std::cout << "elapsed_ms\t" << seconds * 1000 << "\np50_ms\t" << percentile(latencies, 0.5)
              << "\np99_ms\t" << percentile(latencies, 0.99) << "\n";
    // A file whose first answer was lost (its process killed) is stored already when sent again: 200.
    return statuses.size() == statuses.count(201) + statuses.count(200) ? 0 : 1;
}

// The server's own work for each file, without HTTP: examined, then stored with a receipt.
int inprocess(const std::vector<std::string>& args) {
    const QString location = QString::fromStdString(args.at(0));
    const int count = std::stoi(args.at(1));
    const int threads = std::stoi(args.at(2));
    Invitation invitation;
    {
        // The block closes this connection before the threads open theirs.
        std::unique_ptr<Review> review = Review::open(location, Review::Access::Write).value();
        invitation = review->createInvitation(u"基准"_s, std::nullopt).value();
    }
    // Made before the clock starts, as the client makes them in its own process.
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        files.push_back(expertFile(i));
    }
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    // Each thread's connection, opened one after the other as the server opens them.
    std::vector<std::unique_ptr<Review>> reviews(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    std::mutex opening, storeTurn;
    std::condition_variable opened;
    // Counts the open connections and gives the start signal as well. With 4 threads the workers
    // bring it to 4, and the main thread alone makes it 5, which is what the workers wait for.
    int open = 0;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Held while the store is opened, which is what puts the openings one after the other;
            // the wait below lets go of it for the next thread.
            std::unique_lock lock(opening);
            reviews[static_cast<std::size_t>(t)] = Review::open(location, Review::Access::Write).value();
            ++open;
            opened.notify_all();
            opened.wait(lock, [&] { return open == threads + 1; });
            lock.unlock();
            Review* review = reviews[static_cast<std::size_t>(t)].get();
            for (int i = next++; i < count; i = next++) {
                // As the server does on SQLite: the threads take turns to store.
                std::unique_lock<std::mutex> turn;
                // A location with :// is a database server's URL, where the threads may store at
                // once. For a plain path the lock is held until the end of this turn of the loop;
                // otherwise turn stays empty and locks nothing.
                if (!location.contains(u"://"_s)) {
                    turn = std::unique_lock(storeTurn);
                }
                // The file can be moved from because next++ gives each index to one thread only.
                failed += review->submit(invitation, std::move(files[static_cast<std::size_t>(i)]),
                                         QDateTime::currentDateTimeUtc())
                              ? 0
                              : 1;
            }
        });
    }
    Clock::time_point started;
    {
        std::unique_lock lock(opening);
        opened.wait(lock, [&] { return open == threads; });
        // Taken while the lock is held and before the count is raised, so no worker can have begun
        // on a file before the clock runs.
        started = Clock::now();
        ++open;
    }
    opened.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::cout << "elapsed_ms\t" << ms << "\n";
    return failed == 0 ? 0 : 1;
}

// Needs a store that held no submissions before the load, as the counts below are over the whole
// store and must equal COUNT exactly.
int verify(const std::vector<std::string>& args) {
    std::unique_ptr<Store> store = Store::open(QString::fromStdString(args.at(0)));
    std::ifstream in(args.at(1));
    const int expected = std::stoi(args.at(2));
    std::string receipt, hash;
    int checked = 0, wrong = 0;
    while (in >> receipt >> hash) {
        const std::optional<Submission> s = findSubmission(*store, QString::fromStdString(receipt));
        // Two hashes are compared with the receipt's: the one recorded with the submission, and
        // one computed afresh from the stored bytes, which would also show a file that was damaged
        // in storing.
        if (!s || s->contentHash.toStdString() != hash ||
            contentHash(store->raw(s->fileId).toStdString()).toStdString() != hash) {
            ++wrong;
        }
        ++checked;
    }
    // -1 when no row comes back, which no expected count equals, so verify then fails.
    auto number = [&](const QString& statement) {
        QSqlQuery q = sql::exec(store->database(), statement);
        return q.next() ? q.value(0).toInt() : -1;
    };
    const int submissions = number(u"SELECT COUNT(*) FROM submission"_s);
    // Counts by the path prefix of web submissions, so files that came into the store another way
    // do not disturb the figure.
    const int files = number(u"SELECT COUNT(*) FROM expert_file WHERE path LIKE '网上提交/%'"_s);
    // Counts pairs of invitation and content that occur more than once. The same bytes under two
    // invitations are two submissions and are not counted.
    const int twice = number(
        u"SELECT COUNT(*) FROM (SELECT content_hash FROM submission GROUP BY intake_id, content_hash HAVING COUNT(*) > 1) t"_s);
    std::cout << "receipts checked " << checked << ", wrong or missing " << wrong << "; submissions "
              << submissions << ", files " << files << ", stored twice " << twice << "\n";
    return wrong == 0 && checked == expected && submissions == expected && files == expected && twice == 0
               ? 0
               : 1;
}

}  // namespace

// Ends with 0 or 1 as the chosen mode found things, 2 for an exception and 64 for a call it does
// not understand. The application object has to exist before Qt's database drivers are used.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> all(argv + 1, argv + argc);
    try {
        if (!all.empty() && all[0] == "send") {
            return send({all.begin() + 1, all.end()});
        }
        if (!all.empty() && all[0] == "inprocess") {
            return inprocess({all.begin() + 1, all.end()});
        }
        if (!all.empty() && all[0] == "verify") {
            return verify({all.begin() + 1, all.end()});
        }
    } catch (const std::exception& e) {
        std::cerr << "qelvane-serve-load: " << e.what() << "\n";
        return 2;
    }
    std::cerr << "usage: qelvane-serve-load send URL COUNT CONCURRENCY RECEIPTS [CA_FILE] | inprocess STORE "
                 "COUNT THREADS"
                 " | verify STORE RECEIPTS COUNT\n";
    return 64;
}
