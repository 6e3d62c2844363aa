#pragma once
// The server's counters, read by Prometheus from /metrics on the local port: submissions by verdict,
// refusals by reason, the time from a submission's headers to its answer, and the connections.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace qelvane::panel::serve {

enum class Refusal {
    UnknownCode,
    Closed,
    NotADataFile,
    BodyTooLarge,
    HeaderTooLarge,
    MalformedUpload,
    TooManySubmissions,
    Busy,
    TimedOut,
    BadRequest,
    StoreFailed,
    TooManyConnections,
};
constexpr std::size_t kRefusals = 12;

class Metrics {
  public:
    void submitted(bool passed, bool alreadyStored);
    void refused(Refusal reason);
    void submissionTook(std::chrono::steady_clock::duration time);
    void connectionOpened() { ++connectionsOpen_; }
    void connectionClosed() { --connectionsOpen_; }
    long connectionsOpen() const { return connectionsOpen_.load(); }

    // The Prometheus text format.
    std::string text(std::size_t workLoad) const;

  private:
    static constexpr std::array<double, 12> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                        0.5,   1,    2.5,   5,    10,  30};
    std::atomic<std::uint64_t> passed_{0}, faults_{0}, repeated_{0};
    std::array<std::atomic<std::uint64_t>, kRefusals> refusals_{};
    std::array<std::atomic<std::uint64_t>, kBuckets.size()> buckets_{};
    std::atomic<std::uint64_t> latencyCount_{0};
    std::atomic<std::uint64_t> latencyMicros_{0};
    std::atomic<long> connectionsOpen_{0};
};

}  // namespace qelvane::panel::serve
