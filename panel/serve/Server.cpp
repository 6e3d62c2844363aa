/*
 * Runs the network side as C++20 coroutines: an accept loop per port starts one session for each
 * connection it keeps, and serve reads, routes, answers and logs requests in turn on that
 * connection's strand. Work that needs the review store goes through onWorker to the pool and
 * comes back to the strand as a Reply, which responseOf turns into the HTTP message. The sessions
 * share the connection set, the draining flag and the metrics, so a drain can close idle
 * connections and end the run when the last one has gone. The constructor binds both ports; run
 * may be called after that.
 */
#include "panel/serve/Server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QCryptographicHash>
#include <QDateTime>

#include <array>
#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace qelvane::panel::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
using namespace Qt::StringLiterals;

namespace {

// With this token an awaited operation hands back its error code as the first tuple element
// instead of throwing, so timeouts and hang-ups are ordinary branches in the coroutines below.
constexpr auto kTuple = asio::as_tuple(use_awaitable);

tcp::endpoint endpointOf(const std::string& text) {
    // The last colon is the separator, because an IPv6 host has colons of its own; its square
    // brackets are taken off below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        throw std::runtime_error("地址“" + text + "”应写成 地址:端口，例如 127.0.0.1:8080。");
    }
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    const std::string portText = text.substr(colon + 1);
    unsigned long port = 0;
    // The count of characters stoul read. "80x" gives 2 against a length of 3 and is refused, and
    // a number too large for stoul throws and leaves 0.
    std::size_t used = 0;
    try {
        port = std::stoul(portText, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // An empty port text has to be named separately, because its length 0 equals the 0 left in
    // used. Port 0 passes and lets the system choose one.
    if (error || used != portText.size() || portText.empty() || port > 65535) {
        throw std::runtime_error("地址“" + text + "”应写成 地址:端口，例如 127.0.0.1:8080。");
    }
    return {address, static_cast<unsigned short>(port)};
}

// The security policy of every answer: the page's own scripts and its WebAssembly core, the server's
// pages' one stylesheet, nothing from elsewhere, never in a frame.
std::string securityPolicy() {
    // The hash covers the exact bytes that htmlPage puts between its style tags. It is computed
    // from pageStyle() itself, so a change to the stylesheet needs no change here, but text added
    // around it inside the tags would make browsers drop the style.
    const QByteArray styleHash =
        QCryptographicHash::hash(QByteArrayView(pageStyle()), QCryptographicHash::Sha256).toBase64();
    return "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'sha256-" +
           styleHash.toStdString() +
           "'; img-src 'self' data: blob:; font-src 'self'; connect-src 'self'; manifest-src 'self'; "
           "worker-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
}

// What a request asks for, with what it names taken out of its target.
struct Route {
    enum class Kind { Page, Submit, Receipt, AddSlash, Health, Metrics, Unknown } kind = Kind::Unknown;
    std::string code;  // the invitation's code, or the receipt
    std::string name;  // the page's file
    Site::ReceiptForm form = Site::ReceiptForm::Page;
    // The target as the access log may show it: codes and receipts left out, no query.
    std::string logged;
};

// Splits by port first: the local port knows two paths, the public one the /p/ and /r/ trees. The
// results are copied into strings, so the Route does not depend on the request's buffer. The
// method is not looked at here; serve compares it with the kind.
Route routeOf(std::string_view target, bool local) {
    Route route;
    const std::string_view path = target.substr(0, target.find('?'));
    if (local) {
        route.kind = path == "/healthz"   ? Route::Kind::Health
                     : path == "/metrics" ? Route::Kind::Metrics
                                          : Route::Kind::Unknown;
        // An unknown path is logged as a fixed word, so that text chosen by the client does not
        // get into the log.
        route.logged = route.kind == Route::Kind::Unknown ? "(其他)" : std::string(path);
        return route;
    }
    if (path.rfind("/p/", 0) == 0) {
        const std::string_view rest = path.substr(3);
        const std::size_t slash = rest.find('/');
        route.code = std::string(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            // Without the slash, the page's relative links would resolve against /p/ and lose the
            // code. Only a well-shaped code earns the redirect, which also keeps odd characters
            // out of its Location header.
            route.kind = tokenShaped(route.code) ? Route::Kind::AddSlash : Route::Kind::Unknown;
            route.logged = "/p/…";
            return route;
        }
        route.name = std::string(rest.substr(slash + 1));
        // The code's shape is not checked for Page and Submit; openInvitation does that and
        // answers a malformed code like an unknown one.
        route.kind = route.name == "submissions" ? Route::Kind::Submit : Route::Kind::Page;
        route.logged = "/p/…/" + (PageFiles::plainName(route.name) ? route.name : std::string("(其他)"));
        return route;
    }
    if (path.rfind("/r/", 0) == 0) {
        std::string_view receipt = path.substr(3);
        route.kind = Route::Kind::Receipt;
        route.logged = "/r/…";
        for (const auto& [suffix, form] : {std::pair{std::string_view(".pdf"), Site::ReceiptForm::Pdf},
                                           std::pair{std::string_view(".json"), Site::ReceiptForm::Json}}) {
            // The strict comparison leaves a bare ".pdf" as the code, which then fails tokenShaped
            // and is answered as not found. For a receipt X, "/r/X.pdf" gives code X and the Pdf
            // form, while "/r/X" stays with Page.
            if (receipt.size() > suffix.size() && receipt.substr(receipt.size() - suffix.size()) == suffix) {
                receipt.remove_suffix(suffix.size());
                route.form = form;
                route.logged += suffix;
            }
        }
        route.code = std::string(receipt);
        return route;
    }
    route.logged = "(其他)";
    return route;
}

std::string utcNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

// A request's work for the pool, and what to do with its answer.
struct CallJob : WorkPool::Job {
    CallJob(std::function<Reply(Worker&)> f, std::function<void(Reply)> d)
        : fn(std::move(f)), done(std::move(d)) {}
    // Runs on a pool thread. The waiting coroutine resumes only through done, so an exception from
    // fn is turned into a 500 answer here; if it escaped, the connection would wait for an answer
    // that never comes.
    void run(Worker& worker) override {
        Reply reply;
        try {
            reply = fn(worker);
        } catch (const std::exception& e) {
            std::cerr << "qelvane-panel-serve：处理请求时出错：" << e.what() << "\n";
            reply = messageReply(500, "服务器出错", "服务器处理时出错，请稍后再试。", false);
        }
        done(std::move(reply));
    }
    std::function<Reply(Worker&)> fn;
    std::function<void(Reply)> done;
};

// Everything the coroutines share. The options, pool, site and metrics are held by reference and
// must outlive the server; the mutexes guard what several I/O threads touch, and the control
// strand orders the signal and the drain timer.
struct Server::State {
    // A connection as the drain sees it: waiting for a request (then it may be closed at once) or not.
    struct Connection {
        explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
        // Its executor is the strand given to async_accept, so the session and anything posted to
        // that executor do not run at the same time.
        beast::tcp_stream stream;
        bool idle = false;  // read and written on the connection's strand only
        // An answer went out before the request's body was read: the client may still be sending it.
        bool bodyUnread = false;
    };

    // Members are initialised in the order they are declared, which is why io comes before the
    // strand, acceptors, signals and timer built on it. Both ports are listening when this
    // returns, though connections are accepted only in run.
    State(const ServerOptions& o, WorkPool& p, Site& s, Metrics& m)
        : options(o),
          pool(p),
          site(s),
          metrics(m),
          rateLimit(o.limits.submissionsPerMinute),
          publicAcceptor(io),
          metricsAcceptor(io),
          stopSignals(control, SIGTERM, SIGINT),
          drainTimer(control),
          policy(securityPolicy()) {
        for (const std::string& proxy : options.trustedProxies) {
            boost::system::error_code error;
            proxies.push_back(asio::ip::make_address(proxy, error));
            if (error) {
                throw std::runtime_error("代理地址“" + proxy + "”不是 IP 地址。");
            }
        }
        bind(publicAcceptor, endpointOf(options.listen));
        bind(metricsAcceptor, endpointOf(options.metrics));
    }

    // Each step runs only if the one before it succeeded, so the message reports the first
    // failure. The address reuse option must be set before bind; it lets a restarted server take
    // its port while old connections are still in their closing wait.
    static void bind(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
        boost::system::error_code error;
        acceptor.open(endpoint.protocol(), error);
        if (!error) {
            acceptor.set_option(asio::socket_base::reuse_address(true), error);
        }
        if (!error) {
            acceptor.bind(endpoint, error);
        }
        if (!error) {
            acceptor.listen(asio::socket_base::max_listen_connections, error);
        }
        if (error) {
            throw std::runtime_error("无法在 " + endpoint.address().to_string() + ":" +
                                     std::to_string(endpoint.port()) + " 上监听：" + error.message());
        }
    }

    // Runs once per acceptor until startDrain closes it, which ends the pending accept with
    // operation_aborted. The local flag goes along to the session and decides which routes it
    // knows.
    awaitable<void> accept(tcp::acceptor& acceptor, bool local) {
        for (;;) {
            // Each socket gets a strand of its own: one connection's handlers run one after
            // another, while different connections spread over the I/O threads.
            auto [error, socket] = co_await acceptor.async_accept(asio::make_strand(io), kTuple);
            if (error) {
                if (error == asio::error::operation_aborted || !acceptor.is_open()) {
                    co_return;
                }
                // Out of descriptors and the like: wait a moment instead of spinning.
                asio::steady_timer pause(io, std::chrono::milliseconds(50));
                co_await pause.async_wait(kTuple);
                continue;
            }
            // The count includes sessions of both ports. A connection over the limit is closed
            // without an HTTP answer, so it costs no session and no parsing.
            if (static_cast<std::size_t>(metrics.connectionsOpen()) >= options.limits.connections) {
                metrics.refused(Refusal::TooManyConnections);
                boost::system::error_code ignored;
                socket.close(ignored);
                continue;
            }
            // Shared between the session, the connections set and the cancellation that a drain
            // posts, so the stream lives until the last of them lets go.
            auto connection = std::make_shared<Connection>(std::move(socket));
            asio::co_spawn(connection->stream.get_executor(), session(connection, local), asio::detached);
        }
    }

    // Runs the job on the work pool and resumes on the connection's strand with its answer.
    awaitable<Reply> onWorker(std::function<Reply(Worker&)> fn) {
        auto executor = co_await asio::this_coro::executor;
        auto initiation = [this, executor, &fn](auto handler) {
            // The completion handler can only be moved, but std::function needs a copyable
            // callable; the shared pointer bridges the two.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            // The io_context keeps running while a job is out, also during a drain.
            auto guard = std::make_shared<asio::executor_work_guard<decltype(executor)>>(executor);
            std::function<void(Reply)> finish = [shared, guard, executor](Reply reply) {
                // Finish may be called from a pool thread, so it posts instead of resuming
                // directly; the session's state stays on its strand.
                asio::post(executor, [shared, guard, reply = std::move(reply)]() mutable {
                    std::move (*shared)(std::move(reply));
                });
            };
            // finish is copied into the job, not moved, because it is needed here again when the
            // pool refuses the job and destroys it.
            if (!pool.push(std::make_unique<CallJob>(std::move(fn), finish))) {
                Reply busy =
                    messageReply(503, "服务器忙", "服务器正忙，您的文件没有保存；请稍后再提交一次。", true);
                busy.headers.emplace_back("Retry-After", "5");
                busy.refusal = Refusal::Busy;
                finish(std::move(busy));
            }
        };
        co_return co_await asio::async_initiate<decltype(use_awaitable), void(Reply)>(initiation,
                                                                                      use_awaitable);
    }

    // Gives the address that the rate limit counts by and the log shows. The header is read only
    // when the peer itself is a configured proxy; a missing or unparseable value falls back to the
    // peer's address.
    std::string clientOf(const http::request_header<>& request, const tcp::endpoint& peer) const {
        const asio::ip::address address = peer.address();
        if (std::find(proxies.begin(), proxies.end(), address) != proxies.end()) {
            const auto forwarded = request.find("X-Forwarded-For");
            if (forwarded != request.end()) {
                // The last address is the one the proxy saw; those before it the client may have made up.
                std::string_view list = forwarded->value();
                const std::size_t comma = list.rfind(',');
                // From "A, B" this takes " B", and the loop below strips the leading space, which
                // make_address would reject.
                std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
                while (!last.empty() && last.front() == ' ') {
                    last.remove_prefix(1);
                }
                boost::system::error_code error;
                const asio::ip::address client = asio::ip::make_address(std::string(last), error);
                if (!error) {
                    // Printing the parsed address instead of the header's text gives one spelling
                    // per address, so different ways to write it share one rate limit count.
                    return client.to_string();
                }
            }
        }
        return address.to_string();
    }

    // Adds what every answer carries to the Reply's own status, type and body. The Reply is taken
    // by value so that its body can be moved and not copied.
    http::response<http::string_body> responseOf(Reply reply, unsigned version, bool keepAlive,
                                                 bool head) const {
        http::response<http::string_body> response(static_cast<http::status>(reply.status), version);
        response.set(http::field::content_type,
                     reply.contentType.empty() ? "text/plain; charset=utf-8" : reply.contentType);
        response.set("Content-Security-Policy", policy);
        response.set("X-Content-Type-Options", "nosniff");
        response.set("X-Frame-Options", "DENY");
        response.set("Referrer-Policy", "no-referrer");
        response.set("Cross-Origin-Resource-Policy", "same-origin");
        // JSON, PDF and anything but a 200 must not be kept by caches. What is left, such as a
        // page file or an HTML receipt with 200, may be kept but has to be revalidated before each
        // use.
        response.set(http::field::cache_control, reply.contentType.rfind("application/json", 0) == 0 ||
                                                         reply.status != 200 ||
                                                         reply.contentType == "application/pdf"
                                                     ? "no-store"
                                                     : "no-cache");
        // Set after the defaults, and set replaces a field of the same name, so a Reply can
        // override one of them.
        for (const auto& [name, value] : reply.headers) {
            response.set(name, value);
        }
        response.keep_alive(keepAlive);
        // Measured before the body is moved. A HEAD answer carries no body but still states the
        // length that GET would have sent.
        const std::size_t length = reply.body.size();
        if (!head) {
            response.body() = std::move(reply.body);
        }
        response.content_length(length);
        return response;
    }

    // The caller passes the already shortened target. The time is cut, not rounded, to one
    // decimal: 12.39 ms becomes 123 tenths and is shown as 12.3.
    void logRequest(const std::string& client, std::string_view method, const std::string& target, int status,
                    std::size_t bytes, std::chrono::steady_clock::duration time) {
        // What was asked and answered, never what was sent: no field value, no code, no receipt.
        const double ms = std::chrono::duration<double, std::milli>(time).count();
        std::ostringstream line;
        line << utcNow() << ' ' << client << ' ' << method << ' ' << target << ' ' << status << ' ' << bytes
             << "B " << static_cast<double>(static_cast<long long>(ms * 10)) / 10.0 << "ms\n";
        // The line is put together first and written under the lock in one piece, so lines from
        // different I/O threads do not mix.
        std::lock_guard lock(logMutex);
        std::clog << line.str() << std::flush;
    }

    // Brackets a connection's life: it is counted and registered before serve and removed after
    // it, on every way out of serve including an exception. The shared pointer is taken by value,
    // so the coroutine frame itself keeps the connection alive.
    awaitable<void> session(std::shared_ptr<Connection> connection, bool local) {
        metrics.connectionOpened();
        {
            std::lock_guard lock(connectionsMutex);
            connections.insert(connection);
        }
        try {
            co_await serve(*connection, local);
        } catch (const std::exception& e) {
            std::cerr << "qelvane-panel-serve：连接出错：" << e.what() << "\n";
        }
        boost::system::error_code ignored;
        if (connection->bodyUnread) {
            // Closing with unread bytes would reset the connection and could take the answer with it:
            // the sending side is closed first and what still comes is read away for a moment.
            connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            std::array<char, 16384> discard{};
            std::size_t drained = 0;
            // Set once before the loop, so the two seconds are for all the reads together. The
            // loop also stops after the body limit plus 1 MiB, which is 9 MiB with the default
            // limit of 8 MiB.
            connection->stream.expires_after(std::chrono::seconds(2));
            while (drained < options.limits.bodyBytes + (std::size_t{1} << 20)) {
                auto [error, read] =
                    co_await connection->stream.async_read_some(asio::buffer(discard), kTuple);
                if (error) {
                    break;
                }
                drained += read;
            }
        }
        connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        connection->stream.close();
        {
            std::lock_guard lock(connectionsMutex);
            connections.erase(connection);
        }
        metrics.connectionClosed();
        // The last session to finish during a drain ends the wait early. The timer belongs to the
        // control strand, so its cancellation is posted there and not done from this connection's
        // strand.
        if (draining && metrics.connectionsOpen() == 0) {
            asio::post(control, [this] { drainTimer.cancel(); });
        }
        co_return;
    }

    // The deadline covers the whole answer, not each piece of it. The result is not passed on: the
    // log shows the status that was chosen, and a broken connection ends the session at its next
    // read.
    awaitable<void> write(Connection& connection, http::response<http::string_body>& response) {
        connection.stream.expires_after(options.limits.bodyTime);
        co_await http::async_write(connection.stream, response, kTuple);
    }

    // Each pass of the loop handles one request: wait for bytes, read the header, choose either a
    // ready reply or a job, then answer, log and keep or end the connection. After the choice
    // exactly one of reply and job is set.
    awaitable<void> serve(Connection& connection, bool local) {
        const Limits& limits = options.limits;
        // Kept across requests, because a read can bring in bytes of the body or of the next
        // request along with a header; those must be the first input of the following parse.
        beast::flat_buffer buffer;
        boost::system::error_code peerError;
        const tcp::endpoint peer = connection.stream.socket().remote_endpoint(peerError);
        if (peerError) {
            co_return;
        }
        for (;;) {
            // Leftover bytes mean that the next request has already begun, so the idle wait is
            // skipped. A drain ends the connection only at this point, between requests.
            if (buffer.size() == 0) {
                if (draining) {
                    co_return;
                }
                // The flag is true only while this read is pending. The drain's check runs on the
                // same strand, so it cannot cancel a connection that has begun a request.
                connection.idle = true;
                connection.stream.expires_after(limits.idleTime);
                auto [error, read] = co_await connection.stream.async_read_some(buffer.prepare(4096), kTuple);
                connection.idle = false;
                if (error) {
                    co_return;
                }
                buffer.commit(read);
            }
            // Taken after the first bytes arrive, so the logged time leaves out the idle wait
            // before the request.
            const auto started = std::chrono::steady_clock::now();
            // Parses the header alone, so a request can be refused before its body is read; an
            // accepted submission carries this parser's state over into one that stores the body.
            http::request_parser<http::empty_body> header;
            header.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
            // The body's length is weighed below, where a too long one gets its own answer.
            header.body_limit(boost::none);
            connection.stream.expires_after(limits.headerTime);
            auto [headerError, headerRead] =
                co_await http::async_read_header(connection.stream, buffer, header, kTuple);
            const std::string peerAddress = peer.address().to_string();
            if (headerError) {
                if (headerError == beast::error::timeout) {
                    metrics.refused(Refusal::TimedOut);
                    co_return;
                }
                // The client hung up or the read was cancelled. There is nobody to answer, and it
                // is not counted as a refusal.
                if (headerError == http::error::end_of_stream || headerError == asio::error::eof ||
                    headerError == asio::error::connection_reset ||
                    headerError == asio::error::operation_aborted) {
                    co_return;
                }
                const bool tooLong =
                    headerError == http::error::header_limit || headerError == http::error::buffer_overflow;
                Reply refused = tooLong
                                    ? messageReply(431, "请求头过长", "请求头过长，服务器不予处理。", false)
                                    : messageReply(400, "请求有误", "服务器看不懂这个请求。", false);
                metrics.refused(tooLong ? Refusal::HeaderTooLarge : Refusal::BadRequest);
                // The header may not have been read as far as its version, so the answer uses
                // HTTP/1.1 and closes. The unread flag makes session drain the input first.
                auto response = responseOf(std::move(refused), 11, false, false);
                connection.bodyUnread = true;
                co_await write(connection, response);
                logRequest(peerAddress, "-", "(无法读取的请求)", tooLong ? 431 : 400, 0,
                           std::chrono::steady_clock::now() - started);
                co_return;
            }
            const http::request_header<>& request = header.get();
            // The local port does not look at X-Forwarded-For, so its log shows the direct peer.
            const std::string client = local ? peerAddress : clientOf(request, peer);
            const Route route = routeOf(request.target(), local);
            const http::verb method = request.method();
            const bool head = method == http::verb::head;
            bool keepAlive = header.keep_alive() && !draining;
            // A chunked body announces no length, so it counts as a body whatever its size turns
            // out to be.
            const bool hasBody =
                header.chunked() || (header.content_length() && *header.content_length() > 0);

            std::optional<Reply> reply;
            // Built here and awaited once below: GCC 12 mishandles a lambda made inside a co_await.
            std::function<Reply(Worker&)> job;
            auto refuse = [&](Reply r) { reply = std::move(r); };
            const bool wantsPost = route.kind == Route::Kind::Submit;
            if (route.kind == Route::Kind::Unknown) {
                reply = messageReply(404, "找不到网页", "这个网址下没有网页；请使用评审秘书发给您的网址。",
                                     false);
            } else if (wantsPost ? method != http::verb::post : method != http::verb::get && !head) {
                reply = messageReply(405, "不支持的请求", "这个网址不支持这种请求。", wantsPost);
                reply->headers.emplace_back("Allow", wantsPost ? "POST" : "GET, HEAD");
            } else if (!wantsPost && hasBody) {
                reply = messageReply(400, "请求有误", "这个请求不应带有内容。", false);
                reply->refusal = Refusal::BadRequest;
            } else if (wantsPost) {
                // Asked before the body's size is looked at, so an oversized submission also uses
                // up part of the client's allowance. An empty result lets the request go on;
                // otherwise it is the number of seconds to wait.
                if (const std::optional<int> wait = rateLimit.take(client)) {
                    Reply r = messageReply(
                        429, "提交过于频繁",
                        "提交过于频繁，您的文件没有保存；请过 " + std::to_string(*wait) + " 秒再提交。",
                        true);
                    r.headers.emplace_back("Retry-After", std::to_string(*wait));
                    r.refusal = Refusal::TooManySubmissions;
                    refuse(std::move(r));
                } else if (header.content_length() && *header.content_length() > limits.bodyBytes) {
                    Reply r =
                        messageReply(413, "文件过大",
                                     "文件超过 " + std::to_string(limits.bodyBytes >> 20) +
                                         " MB，没有保存；专家信息文件不会这么大，请确认选择了正确的文件。",
                                     true);
                    r.refusal = Refusal::BodyTooLarge;
                    refuse(std::move(r));
                }
            }
            if (reply) {
                // A body that was not read cannot be skipped safely: the connection ends with the answer.
                keepAlive = keepAlive && !hasBody;
                connection.bodyUnread = hasBody;
            } else if (wantsPost) {
                // Such a client holds its body back until told to go on. The go-ahead is sent only
                // after the checks above, so a refused submission need not be uploaded at all.
                if (beast::iequals(request[http::field::expect], "100-continue")) {
                    http::response<http::empty_body> proceed(http::status::continue_, request.version());
                    connection.stream.expires_after(limits.bodyTime);
                    auto [continueError, continueWritten] =
                        co_await http::async_write(connection.stream, proceed, kTuple);
                    if (continueError) {
                        co_return;
                    }
                }
                // Takes over the parsed header and continues with the body. The same buffer must
                // be passed on, since it may already hold the body's first bytes.
                http::request_parser<http::string_body> full(std::move(header));
                full.body_limit(limits.bodyBytes);
                connection.stream.expires_after(limits.bodyTime);
                auto [bodyError, bodyRead] =
                    co_await http::async_read(connection.stream, buffer, full, kTuple);
                if (bodyError == http::error::body_limit) {
                    Reply r = messageReply(
                        413, "文件过大",
                        "文件超过 " + std::to_string(limits.bodyBytes >> 20) + " MB，没有保存。", true);
                    r.refusal = Refusal::BodyTooLarge;
                    refuse(std::move(r));
                    keepAlive = false;
                    connection.bodyUnread = true;
                } else if (bodyError) {
                    metrics.refused(bodyError == beast::error::timeout ? Refusal::TimedOut
                                                                       : Refusal::BadRequest);
                    logRequest(client, "POST", route.logged, 0, 0,
                               std::chrono::steady_clock::now() - started);
                    co_return;
                } else {
                    http::request<http::string_body> message = full.release();
                    std::string contentType(message[http::field::content_type]);
                    // The job owns its strings, because it runs on another thread. The lambda is
                    // mutable so that the body can be moved into the call, which makes it good for
                    // one run only.
                    job = [this, code = route.code, contentType = std::move(contentType),
                           body = std::move(message.body())](Worker& worker) mutable {
                        return site.submit(worker, code, contentType, std::move(body));
                    };
                }
            } else {
                switch (route.kind) {
                    // The target is a bare path, so the client stays on the scheme and host it
                    // used, also behind the proxy.
                    case Route::Kind::AddSlash:
                        reply = Reply{308,
                                      "text/plain; charset=utf-8",
                                      "",
                                      {{"Location", "/p/" + route.code + "/"}},
                                      {}};
                        break;
                    case Route::Kind::Page:
                        job = [this, code = route.code, name = route.name](Worker& worker) {
                            return site.page(worker, code, name);
                        };
                        break;
                    case Route::Kind::Receipt:
                        job = [this, code = route.code, form = route.form](Worker& worker) {
                            return site.receipt(worker, code, form);
                        };
                        break;
                    // Goes through the pool on purpose of its input: the review connection belongs
                    // to a Worker. A pool that refuses the job therefore also shows up as a 503
                    // here.
                    case Route::Kind::Health:
                        job = [](Worker& worker) {
                            return worker.review->reachable()
                                       ? Reply{200, "text/plain; charset=utf-8", "ok\n", {}, {}}
                                       : Reply{503, "text/plain; charset=utf-8", "评审库无法连接\n", {}, {}};
                        };
                        break;
                    // Answered on the I/O thread, so the figures stay available when the pool
                    // takes no more jobs.
                    case Route::Kind::Metrics:
                        reply = Reply{200,
                                      "text/plain; version=0.0.4; charset=utf-8",
                                      metrics.text(pool.load()),
                                      {},
                                      {}};
                        break;
                    default:
                        reply = messageReply(404, "找不到网页", "这个网址下没有网页。", false);
                }
            }
            if (job) {
                reply = co_await onWorker(std::move(job));
                // A drain may have begun while the job was out; asking again makes the answer tell
                // the client that the connection ends.
                keepAlive = keepAlive && !draining;
            }
            // Refusals that come with a Reply are counted here once, whether serve or Site made
            // them. The paths that return earlier count their own.
            if (reply->refusal) {
                metrics.refused(*reply->refusal);
            }
            // Read before the Reply is moved into the response. The byte count below is the body
            // as sent, so it is 0 for HEAD.
            const int status = reply->status;
            auto response = responseOf(std::move(*reply), request.version(), keepAlive, head);
            const std::size_t bytes = response.body().size();
            co_await write(connection, response);
            logRequest(client, std::string(request.method_string()), route.logged, status, bytes,
                       std::chrono::steady_clock::now() - started);
            if (!keepAlive) {
                co_return;
            }
        }
    }

    // Runs once, however often it is called. The flag is set before the connections are walked, so
    // a session that is not yet idle sees it at its next pass and one that is idle gets cancelled.
    void startDrain() {
        if (draining.exchange(true)) {
            return;
        }
        boost::system::error_code ignored;
        publicAcceptor.close(ignored);
        metricsAcceptor.close(ignored);
        std::clog << utcNow() << " 停止接收新的连接，处理完进行中的请求后退出。\n";
        // Connections waiting for a request are closed now; the others after their answer.
        std::lock_guard lock(connectionsMutex);
        for (const std::shared_ptr<Connection>& connection : connections) {
            // idle may only be read on the connection's strand, hence the post. Cancelling makes
            // the pending read fail, and the session then closes in its usual way.
            asio::post(connection->stream.get_executor(), [connection] {
                if (connection->idle) {
                    connection->stream.cancel();
                }
            });
        }
        // With no connection open, no session is left to end the drain, so it is ended from here.
        if (metrics.connectionsOpen() == 0) {
            asio::post(control, [this] { drainTimer.cancel(); });
        }
    }

    const ServerOptions& options;
    WorkPool& pool;
    Site& site;
    Metrics& metrics;
    RateLimit rateLimit;
    asio::io_context io;
    // The drain's timer is set and cancelled here only.
    asio::strand<asio::io_context::executor_type> control{io.get_executor()};
    tcp::acceptor publicAcceptor, metricsAcceptor;
    asio::signal_set stopSignals;
    asio::steady_timer drainTimer;
    std::string policy;
    std::vector<asio::ip::address> proxies;
    // Atomic because sessions on any I/O thread read it while the control strand sets it.
    std::atomic<bool> draining{false};
    std::mutex connectionsMutex;
    std::set<std::shared_ptr<Connection>> connections;
    std::mutex logMutex;
};

Server::Server(const ServerOptions& options, WorkPool& pool, Site& site, Metrics& metrics)
    : state_(std::make_unique<State>(options, pool, site, metrics)) {}

Server::~Server() = default;

// Asks the socket itself, so a port chosen by the system is reported too. Once a drain has closed
// the acceptor, local_endpoint throws.
unsigned short Server::publicPort() const {
    return state_->publicAcceptor.local_endpoint().port();
}

unsigned short Server::metricsPort() const {
    return state_->metricsAcceptor.local_endpoint().port();
}

void Server::run() {
    State& s = *state_;
    asio::co_spawn(s.io, s.accept(s.publicAcceptor, false), asio::detached);
    asio::co_spawn(s.io, s.accept(s.metricsAcceptor, true), asio::detached);
    // Waits for one signal only; a second one during the drain is caught by the set but starts
    // nothing.
    s.stopSignals.async_wait([&s](const boost::system::error_code& error, int) {
        if (error) {
            return;
        }
        // The timer must be armed before startDrain, which may cancel it. Its handler ignores the
        // error code, so running out and being cancelled both stop the io_context.
        s.drainTimer.expires_after(s.options.drainTime);
        s.drainTimer.async_wait([&s](const boost::system::error_code&) { s.io.stop(); });
        s.startDrain();
    });
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread serves as well: ioThreads of 2 adds one thread, and 0
    // or 1 adds none.
    for (unsigned i = 1; i < std::max(s.options.ioThreads, 1u); ++i) {
        threads.emplace_back([&s] { s.io.run(); });
    }
    s.io.run();
    s.io.stop();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace qelvane::panel::serve
