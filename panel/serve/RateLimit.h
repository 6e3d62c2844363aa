#pragma once
// Submissions per client address per minute. Each address has a window of one minute from its first
// submission in it; over the limit, the answer says how many seconds remain in the window. The table
// forgets windows that have ended, and holds at most so many addresses that a flood of addresses
// cannot take the memory.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace qelvane::panel::serve {

class RateLimit {
  public:
    using Clock = std::chrono::steady_clock;
    RateLimit(int perMinute, std::size_t addresses = 100'000)
        : perMinute_(perMinute), addresses_(addresses) {}

    // Counts a submission of the address; nothing when it is within the limit, else the seconds after
    // which the address may submit again.
    std::optional<int> take(const std::string& address, Clock::time_point now = Clock::now());

  private:
    struct Window {
        Clock::time_point start;
        int count = 0;
    };
    void forgetEnded(Clock::time_point now);

    int perMinute_;
    std::size_t addresses_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace qelvane::panel::serve
