#pragma once
// The threads that check and store: a fixed number, each with its own connection to the store, taking
// jobs from a bounded queue. A job that finds the queue full is refused at once, so that a flood of
// uploads waits in no unbounded line and the threads never grow past the number configured.

#include "panel/review/Review.h"
#include "report/Report.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qelvane::panel::serve {

// What a thread of the pool owns.
struct Worker {
    std::unique_ptr<Review> review;
    // On SQLite, which has one writer at a time, the threads take turns to store instead of waiting on
    // the file's lock (SQLite's wait sleeps longer than the write takes); null on PostgreSQL.
    std::mutex* storeTurn = nullptr;
    std::optional<report::Report> design;  // the printed page's template, loaded on first use

    const report::Report& pageDesign();
};

class WorkPool {
  public:
    class Job {
      public:
        virtual ~Job() = default;
        virtual void run(Worker& worker) = 0;
    };

    // Opens one store connection per thread; throws std::runtime_error with the reason when the store
    // cannot be opened.
    WorkPool(const QString& location, unsigned threads, std::size_t queueLength);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False when the queue is full or the pool stopped; the job is then dropped.
    bool push(std::unique_ptr<Job> job);
    // Jobs waiting or running.
    std::size_t load() const;
    // Finishes the jobs queued and joins the threads.
    void stop();

  private:
    void loop(Worker& worker);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Job>> queue_;
    std::size_t running_ = 0;
    std::size_t queueLength_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::mutex storeTurn_;
    std::vector<std::thread> threads_;
};

}  // namespace qelvane::panel::serve
