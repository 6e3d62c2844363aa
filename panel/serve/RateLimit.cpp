/*
 * Grants or refuses submissions per address, under one mutex over the table of windows. A refusal
 * neither raises the count nor moves the window's start, so retrying does not lengthen the wait.
 */
#include "panel/serve/RateLimit.h"

namespace qelvane::panel::serve {

namespace {
constexpr auto kWindow = std::chrono::minutes(1);
}

std::optional<int> RateLimit::take(const std::string& address, Clock::time_point now) {
    // A limit of zero or less turns the limiting off.
    if (perMinute_ <= 0) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto it = windows_.find(address);
    if (it == windows_.end() || now - it->second.start >= kWindow) {
        // A known address reuses its entry, so the cap matters only for new ones.
        if (it == windows_.end() && windows_.size() >= addresses_) {
            forgetEnded(now);
            if (windows_.size() >= addresses_) {
                // Every address is within its minute: a new one waits for the soonest window to end.
                return 1;
            }
        }
        windows_[address] = {now, 1};
        return std::nullopt;
    }
    if (it->second.count < perMinute_) {
        ++it->second.count;
        return std::nullopt;
    }
    // Rounded up: 42.5 s into the window leaves 17.5 s, answered as 18.
    const auto left = std::chrono::ceil<std::chrono::seconds>(it->second.start + kWindow - now);
    return std::max(1, static_cast<int>(left.count()));
}

void RateLimit::forgetEnded(Clock::time_point now) {
    std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start >= kWindow; });
}

}  // namespace qelvane::panel::serve
