#include "panel/Parallel.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qelvane::panel {
namespace {

// Tells the core that this thread is spinning, so that the other thread of the core runs meanwhile.
void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// How long an item spins for its turn before it sleeps: the item before it was claimed just before and
// takes its lease right away, so the turn usually comes within a few hundred nanoseconds, while a sleep
// and its wake-up take some microseconds each, one after the other down a row of waiting items.
constexpr int kSpinsForTurn = 4000;

}  // namespace

unsigned defaultThreadCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void ByteBudget::waitForRoom(std::uint64_t bytes) {
    ++waitingForBytes_;
    const std::uint32_t seen = freed_.load();
    if (!abandoned_.load() && !fits(held_.load(), bytes)) {
        freed_.wait(seen);
    }
    --waitingForBytes_;
}

ByteBudget::Lease ByteBudget::take(std::size_t item, std::uint64_t bytes) {
    for (int spin = 0; spin < kSpinsForTurn && nextItem_.load() != item && !abandoned_.load(); ++spin) {
        relax();
    }
    std::atomic<std::uint32_t>& turn = turnOf(item);
    while (!abandoned_.load() && nextItem_.load() != item) {
        ++waitingForTurn_;
        const std::uint32_t seen = turn.load();
        if (!abandoned_.load() && nextItem_.load() != item) {
            turn.wait(seen);
        }
        --waitingForTurn_;
    }
    while (!abandoned_.load() && !fits(held_.load(), bytes)) {
        waitForRoom(bytes);
    }
    if (abandoned_.load()) {
        return Lease();
    }
    // Only this item adds to what is held until the turn moves on, and releases only take from it:
    // the bytes that fit still fit.
    held_ += bytes;
    nextItem_.store(item + 1);
    if (waitingForTurn_.load() > 0) {
        std::atomic<std::uint32_t>& after = turnOf(item + 1);
        ++after;
        after.notify_all();
    }
    return Lease(this, bytes);
}

ByteBudget::Lease ByteBudget::hold(std::uint64_t bytes) {
    std::uint64_t held = held_.load();
    while (!abandoned_.load()) {
        if (!fits(held, bytes)) {
            waitForRoom(bytes);
            held = held_.load();
        } else if (held_.compare_exchange_weak(held, held + bytes)) {
            return Lease(this, bytes);
        }
    }
    return Lease();
}

void WorkersForTheTaker::worked(std::chrono::steady_clock::duration time) {
    workTime_ += time.count();
    ++worked_;
}

void WorkersForTheTaker::took(std::chrono::steady_clock::duration time) {
    taking_ += time;
    if (++taken_ < kItemsMeasured) {
        return;
    }
    const auto worked = static_cast<double>(worked_.exchange(0));
    const double work = static_cast<double>(workTime_.exchange(0)) / std::max(worked, 1.0);
    const double take = static_cast<double>(taking_.count()) / static_cast<double>(taken_);
    taking_ = {};
    taken_ = 0;
    // Over the last few thousand items, which take in several of a writer's commits, say.
    const double weight = measured_++ == 0 ? 1.0 : 1.0 / 8;
    workPerItem_ += (work - workPerItem_) * weight;
    takePerItem_ += (take - takePerItem_) * weight;
    // Half as many again to spare: while the taker stops for a while (a commit), the workers fill the
    // window and wait, and must then catch up.
    const double needed = std::ceil(workPerItem_ / std::max(takePerItem_, 1.0) * 1.5);
    const auto threads = static_cast<unsigned>(std::clamp(needed, 1.0, static_cast<double>(most_)));
    if (threads != working_.load()) {
        working_ = threads;
        working_.notify_all();
    }
}

void ByteBudget::abandon() {
    abandoned_ = true;
    for (std::atomic<std::uint32_t>& turn : turns_) {
        ++turn;
        turn.notify_all();
    }
    ++freed_;
    freed_.notify_all();
}

void ByteBudget::Lease::release() {
    if (budget_ == nullptr) {
        return;
    }
    budget_->held_ -= bytes_;
    if (budget_->waitingForBytes_.load() > 0) {
        ++budget_->freed_;
        budget_->freed_.notify_all();
    }
    budget_ = nullptr;
}

}  // namespace qelvane::panel
