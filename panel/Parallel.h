#pragma once
// Work spread over threads, results taken in order: `work(i)` runs on a pool of threads for every i
// below `count`, and `take(i, result)` runs on the calling thread for i = 0, 1, 2, … in that order.
// At most `window` results wait to be taken, so memory stays bounded however many items there are.
// An exception thrown by `work` is rethrown by the call when its item's turn comes.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace qelvane::panel {

// The threads the work is spread over: one per core.
unsigned defaultThreadCount();

template <typename Work, typename Take>
void orderedParallel(std::size_t count, unsigned threads, std::size_t window, Work work, Take take) {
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
