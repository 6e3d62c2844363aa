#include "panel/Parallel.h"

namespace qelvane::panel {

unsigned defaultThreadCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

ByteBudget::Lease ByteBudget::take(std::size_t item, std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    const auto granted = [&] {
        return abandoned_ || (nextItem_ == item && (held_ == 0 || held_ + bytes <= limit_));
    };
    if (!granted()) {
        ++waiting_;
        changed_.wait(lock, granted);
        --waiting_;
    }
    if (abandoned_) {
        return Lease();
    }
    ++nextItem_;
    held_ += bytes;
    // Waking is a system call for every waiter: only when some item waits.
    const bool wake = waiting_ > 0;
    lock.unlock();
    if (wake) {
        changed_.notify_all();
    }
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
    bool wake = false;
    {
        std::lock_guard lock(budget_->mutex_);
        budget_->held_ -= bytes_;
        wake = budget_->waiting_ > 0;
    }
    if (wake) {
        budget_->changed_.notify_all();
    }
    budget_ = nullptr;
}

}  // namespace qelvane::panel
