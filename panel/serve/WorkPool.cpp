#include "panel/serve/WorkPool.h"

#include "report/Template.h"
#include "text/Text.h"

#include <stdexcept>

namespace qelvane::panel::serve {

const report::Report& Worker::pageDesign() {
    if (!design) {
        design = report::loadTemplate();
    }
    return *design;
}

WorkPool::WorkPool(const QString& location, unsigned threads, std::size_t queueLength)
    : queueLength_(queueLength) {
    // Each thread opens its own connection, which only it uses; a store that cannot be opened stops
    // the start with the first thread's reason.
    std::mutex opening;
    std::condition_variable opened;
    std::size_t done = 0;
    std::optional<std::string> failure;
    const unsigned count = std::max(threads, 1u);
    for (unsigned i = 0; i < count; ++i) {
        workers_.push_back(std::make_unique<Worker>());
    }
    // SQLite is a file; a server is named by an address.
    const bool sqlite = !location.contains(QStringLiteral("://"));
    for (const std::unique_ptr<Worker>& worker : workers_) {
        threads_.emplace_back([&, w = worker.get()] {
            {
                // One after the other: opening migrates the schema, a write that would find the others'.
                std::lock_guard lock(opening);
                Result<std::unique_ptr<Review>> review = Review::open(location, Review::Access::Write);
                if (review) {
                    w->review = std::move(review).value();
                    w->storeTurn = sqlite ? &storeTurn_ : nullptr;
                } else if (!failure) {
                    failure = toUtf8(review.error().message());
                }
                ++done;
                // Told with the lock held: once it is let go, this thread touches nothing of the caller's.
                opened.notify_all();
            }
            if (w->review) {
                loop(*w);
                w->review.reset();
            }
        });
    }
    std::unique_lock lock(opening);
    opened.wait(lock, [&] { return done == count; });
    if (failure) {
        lock.unlock();
        stop();
        throw std::runtime_error(*failure);
    }
}

WorkPool::~WorkPool() {
    stop();
}

bool WorkPool::push(std::unique_ptr<Job> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= queueLength_) {
            return false;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

std::size_t WorkPool::load() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + running_;
}

void WorkPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads_.clear();
}

void WorkPool::loop(Worker& worker) {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        job->run(worker);
        std::lock_guard lock(mutex_);
        --running_;
    }
}

}  // namespace qelvane::panel::serve
