#pragma once
// The intake server's HTTP side on Boost.Beast: the public port (the form's page, submissions,
// receipts) and the local port (/healthz, /metrics), with the limits that keep it standing on the open
// internet. Requests are parsed by Beast only; the answers come from Site on the work pool.

#include "panel/serve/Metrics.h"
#include "panel/serve/RateLimit.h"
#include "panel/serve/Site.h"
#include "panel/serve/WorkPool.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qelvane::panel::serve {

struct Limits {
    std::size_t bodyBytes = std::size_t{8} << 20;     // larger: 413
    std::size_t headerBytes = std::size_t{16} << 10;  // larger: 431
    std::chrono::milliseconds headerTime{10'000};     // from a request's first byte to its last header
    std::chrono::milliseconds bodyTime{120'000};      // for the body, and for sending an answer
    std::chrono::milliseconds idleTime{60'000};       // between requests on a connection
    std::size_t connections = 10'000;                 // open at once; more are closed at once
    int submissionsPerMinute = 20;                    // per client address; more: 429; 0 for no limit
};

struct ServerOptions {
    std::string listen = "127.0.0.1:8080";   // address:port of the public side (behind the TLS proxy)
    std::string metrics = "127.0.0.1:9464";  // address:port of /healthz and /metrics
    // Peers whose X-Forwarded-For names the client (the proxy in front); nobody else is believed.
    std::vector<std::string> trustedProxies;
    unsigned ioThreads = 2;
    Limits limits;
    std::chrono::milliseconds drainTime{8'000};  // after SIGTERM, for the requests in flight
};

class Server {
  public:
    // Binds both ports; throws std::runtime_error with a Chinese reason when one cannot be bound or an
    // address does not parse.
    Server(const ServerOptions& options, WorkPool& pool, Site& site, Metrics& metrics);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The ports bound (useful when the options asked for port 0).
    unsigned short publicPort() const;
    unsigned short metricsPort() const;

    // Serves until SIGTERM or SIGINT, then stops accepting, finishes the requests in flight (at most
    // the drain time) and returns.
    void run();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qelvane::panel::serve
