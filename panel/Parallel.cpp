#include "panel/Parallel.h"

namespace qelvane::panel {

unsigned defaultThreadCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

ByteBudget::Lease ByteBudget::take(std::size_t item, std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(
        lock, [&] { return abandoned_ || (nextItem_ == item && (held_ == 0 || held_ + bytes <= limit_)); });
    if (abandoned_) {
        return Lease();
    }
    ++nextItem_;
    held_ += bytes;
    changed_.notify_all();
    return Lease(this, bytes);
}

std::uint64_t ByteBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void ByteBudget::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

void ByteBudget::Lease::release() {
    if (budget_ == nullptr) {
        return;
    }
    {
        std::lock_guard lock(budget_->mutex_);
        budget_->held_ -= bytes_;
    }
    budget_->changed_.notify_all();
    budget_ = nullptr;
}

}  // namespace qelvane::panel
