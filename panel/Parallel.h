#pragma once
// Work spread over threads, results taken in order: `work(i)` runs on a pool of threads for every i
// below `count`, and `take(i, result)` runs on the calling thread for i = 0, 1, 2, … in that order.
// At most `window` results wait to be taken, so memory stays bounded however many items there are.
// An exception thrown by `work` is rethrown by the call when its item's turn comes.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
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
// until it is the only one holding any. A lease that is granted at once costs a few atomic operations
// and no system call; only an item that has to wait sleeps, and only then is anyone woken.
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
    // For items that give their bytes back when their own work ends, whose results hold none of them:
    // no lease then waits for an item to be taken, so the bytes are granted as soon as they fit, in any
    // order, and no item waits for the one before it (a thread held up by another program holds up no
    // other). A budget gives either leases of take() or of hold(), not both.
    Lease hold(std::uint64_t bytes);
    std::uint64_t held() const { return held_.load(); }
    // From now on every lease is granted at once and holds nothing.
    void abandon();

  private:
    // Whether `bytes` fit beside the `held` ones: always when nothing is held, so that an item larger
    // than the budget runs alone.
    bool fits(std::uint64_t held, std::uint64_t bytes) const { return held == 0 || held + bytes <= limit_; }
    // Sleeps until a release may have made room for `bytes`, or the budget is abandoned.
    void waitForRoom(std::uint64_t bytes);
    std::atomic<std::uint32_t>& turnOf(std::size_t item) { return turns_[item % turns_.size()]; }

    std::uint64_t limit_;
    // Only the item whose turn it is adds to `held_`; releases take from it on any thread.
    std::atomic<std::size_t> nextItem_{0};
    std::atomic<std::uint64_t> held_{0};
    std::atomic<bool> abandoned_{false};
    // An item waiting for its turn sleeps on its own word, moved on when the item before it has its
    // lease, so that a lease wakes at most the item after it; only the item whose turn it is can wait
    // for bytes, and only then does a release wake anyone. The counters are raised before the waiting
    // side looks again, so that whoever moves the turn or frees bytes, and then reads the counter,
    // either sees the waiter or is seen by it.
    std::array<std::atomic<std::uint32_t>, 64> turns_{};
    std::atomic<unsigned> waitingForTurn_{0};
    std::atomic<std::uint32_t> freed_{0};
    std::atomic<unsigned> waitingForBytes_{0};
};

// How many of orderedParallel's threads are to work (its `working`): as many as the calling thread takes
// results from, found from how long an item's work takes a thread and how long taking a result takes,
// as measured while the items go, so that it holds on any machine and for any work. More threads would
// only wait for the taker, keeping cores from other programs for nothing.
class WorkersForTheTaker {
  public:
    explicit WorkersForTheTaker(unsigned most) : most_(std::max(most, 1u)), working_(most_) {}

    std::atomic<unsigned>& working() { return working_; }

    // On a working thread: an item's work took `time`.
    void worked(std::chrono::steady_clock::duration time);
    // On the calling thread: taking a result took `time`. Every few hundred items the threads working
    // are matched to the taker again.
    void took(std::chrono::steady_clock::duration time);

  private:
    static constexpr int kItemsMeasured = 256;

    unsigned most_;
    std::atomic<unsigned> working_;
    std::atomic<std::chrono::steady_clock::rep> workTime_{0};
    std::atomic<std::int64_t> worked_{0};
    std::chrono::steady_clock::duration taking_{};
    int taken_ = 0;
    int measured_ = 0;
    double workPerItem_ = 0;  // nanoseconds, over the last few thousand items
    double takePerItem_ = 0;
};

// With a budget, whose leases the items take in `work` and hold in their results: when the call ends
// early (an exception) the budget is abandoned first, so that no worker waits for it any more.
//
// With `working`, only so many of the threads work at once (at least one); the others wait, holding no
// item, until it is raised and notified, so that the caller may match the threads working to how fast
// it takes the results. When the call ends it is raised to let every thread go.
//
// The threads hand over without a shared lock: a worker claims the next item with one atomic step and
// puts its result in that item's own slot of a ring of `window` slots; the calling thread sleeps only
// when the slot it is to take next is still empty, and a worker sleeps only when the window is full.
template <typename Work, typename Take>
void orderedParallel(std::size_t count, unsigned threads, std::size_t window, Work work, Take take,
                     ByteBudget* budget = nullptr, std::atomic<unsigned>* working = nullptr) {
    using Result = decltype(work(std::size_t{}));
    enum : std::uint32_t { kEmpty, kFilled, kTakerAsleep };
    // A slot on its own cache line, so that a worker filling it does not disturb its neighbours.
    struct alignas(64) Slot {
        std::atomic<std::uint32_t> state{kEmpty};
        std::variant<std::monostate, Result, std::exception_ptr> value;
    };
    window = std::max<std::size_t>(std::min(window, count), 1);
    const auto ring = std::make_unique<Slot[]>(window);  // item i goes to slot i % window
    std::atomic<std::size_t> next{0};                    // next item to start
    std::atomic<std::size_t> taken{0};                   // items taken so far
    std::atomic<bool> stop{false};
    std::atomic<unsigned> idle{0};        // workers asleep (or about to be) for the window to move on
    std::atomic<std::uint32_t> moved{0};  // moved on whenever the idle workers should look again
    // Idle workers are woken together once half the window is free, not one for each item taken:
    // every wake-up is a system call on the calling thread, which is the one that writes the results.
    const std::size_t wakeAt = std::max<std::size_t>(window / 2, 1);

    // The next item this worker may start, or none when there are no more or the call is ending.
    const auto claim = [&]() -> std::optional<std::size_t> {
        std::size_t item = next.load();
        while (true) {
            if (stop.load() || item >= count) {
                return std::nullopt;
            }
            if (item < taken.load() + window) {
                if (next.compare_exchange_weak(item, item + 1)) {
                    return item;
                }
                continue;
            }
            // The window is full. Counted as idle before looking again, so that the calling thread,
            // which moves `taken` before it looks at `idle`, either sees this worker or is seen by it.
            ++idle;
            const std::uint32_t seen = moved.load();
            item = next.load();
            if (!stop.load() && item < count && item >= taken.load() + window) {
                moved.wait(seen);
            }
            --idle;
            item = next.load();
        }
    };
    // Worker `number` (from 0) waits while it is not among those working.
    const auto waitToWork = [&](unsigned number) {
        unsigned allowed = working->load();
        while (number >= std::max(allowed, 1u) && !stop.load()) {
            working->wait(allowed);
            allowed = working->load();
        }
    };
    auto worker = [&](unsigned number) {
        while (true) {
            if (working != nullptr) {
                waitToWork(number);
            }
            const std::optional<std::size_t> item = claim();
            if (!item) {
                break;
            }
            Slot& slot = ring[*item % window];
            try {
                slot.value.template emplace<1>(work(*item));
            } catch (...) {
                slot.value.template emplace<2>(std::current_exception());
            }
            if (slot.state.exchange(kFilled) == kTakerAsleep) {
                slot.state.notify_one();
            }
        }
    };
    const auto wakeIdle = [&] {
        ++moved;
        moved.notify_all();
    };
    std::vector<std::jthread> pool;
    const unsigned n =
        std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(count, 1))));
    pool.reserve(n);
    auto finish = [&] {
        stop = true;
        if (budget != nullptr) {
            budget->abandon();
        }
        wakeIdle();
        if (working != nullptr) {
            working->store(n);
            working->notify_all();
        }
        pool.clear();
    };
    for (unsigned t = 0; t < n; ++t) {
        pool.emplace_back(worker, t);
    }
    try {
        for (std::size_t item = 0; item < count; ++item) {
            Slot& slot = ring[item % window];
            std::uint32_t state = slot.state.load();
            if (state == kEmpty && slot.state.compare_exchange_strong(state, kTakerAsleep)) {
                slot.state.wait(kTakerAsleep);
            }
            std::variant<std::monostate, Result, std::exception_ptr> value = std::move(slot.value);
            slot.value.template emplace<0>();
            slot.state.store(kEmpty);
            taken.store(item + 1);
            // A worker waits only when the window is full, so that none is left waiting while
            // nothing is being worked on: at the latest, half the window is free.
            if (idle.load() > 0 && item + 1 + window - next.load() >= wakeAt) {
                wakeIdle();
            }
            if (value.index() == 2) {
                std::rethrow_exception(std::get<2>(value));
            }
            take(item, std::move(std::get<1>(value)));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace qelvane::panel
