#pragma once
// Work spread over threads, results taken in order: `work(i)` runs on a pool of threads for every i
// below `count`, and `take(i, result)` runs on the calling thread for i = 0, 1, 2, … in that order.
// At most `window` results wait to be taken, so memory stays bounded however many items there are.
// An exception thrown by `work` is rethrown by the call when its item's turn comes.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace qelvane::panel {

// The threads the work is spread over: one per core.
unsigned defaultThreadCount();

// The bytes of file content that the items of orderedParallel may hold at once, from reading until their
// result has been taken. Leases are granted in the order of the items' numbers, so that the item to be
// taken next never waits for bytes that later items hold; an item larger than the whole budget waits
// until it is the only one holding any.
class ByteBudget {
  public:
    explicit ByteBudget(std::uint64_t limit) : limit_(limit) {}

    class Lease {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept
            : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}
        Lease& operator=(Lease&& other) noexcept {
            release();
            budget_ = std::exchange(other.budget_, nullptr);
            bytes_ = other.bytes_;
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }
        void release();

      private:
        friend class ByteBudget;
        Lease(ByteBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        ByteBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits until every item below `item` has its lease and `bytes` fit, then holds them until the
    // lease is released or destroyed. Every item takes exactly one lease.
    Lease take(std::size_t item, std::uint64_t bytes);
    std::uint64_t held() const;
    // From now on every lease is granted at once and holds nothing.
    void abandon();

  private:
    std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextItem_ = 0;
    std::uint64_t held_ = 0;
    std::size_t waiting_ = 0;  // items waiting for their lease
    bool abandoned_ = false;
};

// With a budget, whose leases the items take in `work` and hold in their results: when the call ends
// early (an exception) the budget is abandoned first, so that no worker waits for it any more.
template <typename Work, typename Take>
void orderedParallel(std::size_t count, unsigned threads, std::size_t window, Work work, Take take,
                     ByteBudget* budget = nullptr) {
    using Result = decltype(work(std::size_t{}));
    using Slot = std::variant<std::monostate, Result, std::exception_ptr>;
    std::mutex mutex;
    std::condition_variable ready;  // a slot was filled
    std::condition_variable room;   // the window moved on
    std::deque<Slot> results;       // slot k holds item taken + k
    std::size_t next = 0;           // next item to start
    std::size_t taken = 0;          // items taken so far
    unsigned idle = 0;              // workers waiting for the window to move on
    bool stop = false;
    window = std::max<std::size_t>(window, 1);
    // Idle workers are woken together once half the window is free, not one for each item taken:
    // every wake-up is a system call on the calling thread, which is the one that writes the results.
    const std::size_t wakeAt = std::max<std::size_t>(window / 2, 1);

    auto worker = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            const auto canStart = [&] { return stop || next >= count || next < taken + window; };
            if (!canStart()) {
                ++idle;
                room.wait(lock, canStart);
                --idle;
            }
            if (stop || next >= count) {
                return;
            }
            const std::size_t item = next++;
            lock.unlock();
            Slot slot;
            try {
                slot.template emplace<1>(work(item));
            } catch (...) {
                slot.template emplace<2>(std::current_exception());
            }
            lock.lock();
            results[item - taken] = std::move(slot);
            // Only the calling thread waits here, and only for the next item to take.
            if (item == taken) {
                ready.notify_one();
            }
        }
    };
    results.resize(std::min(window, count));
    std::vector<std::jthread> pool;
    const unsigned n =
        std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(count, 1))));
    pool.reserve(n);
    auto finish = [&] {
        {
            std::lock_guard guard(mutex);
            stop = true;
        }
        if (budget != nullptr) {
            budget->abandon();
        }
        room.notify_all();
        pool.clear();
    };
    for (unsigned t = 0; t < n; ++t) {
        pool.emplace_back(worker);
    }
    try {
        while (taken < count) {
            Slot slot;
            bool wake = false;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return results.front().index() != 0; });
                slot = std::move(results.front());
                results.pop_front();
                results.emplace_back();
                ++taken;
                // A worker waits only when the window is full, so that none is left waiting while
                // nothing is being worked on: at the latest, half the window is free.
                wake = idle > 0 && taken + window - next >= wakeAt;
            }
            if (wake) {
                room.notify_all();
            }
            if (slot.index() == 2) {
                std::rethrow_exception(std::get<2>(slot));
            }
            take(taken - 1, std::move(std::get<1>(slot)));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace qelvane::panel
