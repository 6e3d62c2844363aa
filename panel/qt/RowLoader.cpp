/*
 * Passes requests from the window to one reading thread and brings the answers back. count(),
 * page() and detail() leave a request under mutex_ and wake the thread; run() takes one at a time
 * through next() and reads it with the lock released. withSource() opens the source when it is
 * first needed and replaces it after an error. Answers return as queued calls on this object, so
 * its signals are emitted from the event loop of the thread it lives in.
 */
#include "panel/qt/RowLoader.h"

#include "text/qt/QtText.h"

#include <QMetaObject>

namespace qelvane::panel {

// The thread starts inside the initializer list. thread_ is declared last in the class, so the
// mutex, the condition and the queues exist before run() uses them; keep it last.
RowLoader::RowLoader(RowSourceMaker makeSource, QObject* parent)
    : QObject(parent), makeSource_(std::move(makeSource)), thread_([this] { run(); }) {}

RowLoader::~RowLoader() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, or the thread could test its wait condition, miss the change and
        // sleep through the notification, leaving join() waiting. Requests still queued get no
        // answer, since next() looks at stopping_ first.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RowLoader::count(std::uint64_t generation, const RowQuery& query) {
    {
        const std::lock_guard lock(mutex_);
        count_ = Request{generation, query, -1, 0, 0};
    }
    wake_.notify_one();
}

void RowLoader::page(std::uint64_t generation, const RowQuery& query, int page, int pageSize) {
    std::vector<Request> given;
    {
        const std::lock_guard lock(mutex_);
        pages_.push_back(Request{generation, query, page, pageSize, 0});
        // With 48 waiting, a 49th pushes out the one at the front. It is reported only after the
        // lock is released.
        while (pages_.size() > kPagesWaiting) {
            given.push_back(std::move(pages_.front()));
            pages_.pop_front();
        }
    }
    wake_.notify_one();
    // Told after the view's painting that asked for the page.
    for (const Request& request : given) {
        QMetaObject::invokeMethod(
            this,
            [this, generation = request.generation, dropped = request.page] {
                emit pageDropped(generation, dropped);
            },
            Qt::QueuedConnection);
    }
}

void RowLoader::detail(std::int64_t id) {
    {
        const std::lock_guard lock(mutex_);
        detail_ = id;
    }
    wake_.notify_one();
}

void RowLoader::forgetBefore(std::uint64_t generation) {
    const std::lock_guard lock(mutex_);
    // Reaches a request that next() has already taken but answer() has not yet checked; clearing
    // the queue alone would miss it.
    oldestWanted_ = generation;
    std::erase_if(pages_, [&](const Request& request) { return request.generation < generation; });
    if (count_ && count_->generation < generation) {
        count_.reset();
    }
}

std::optional<RowLoader::Request> RowLoader::next() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || count_ || detail_ || !pages_.empty(); });
    if (stopping_) {
        return std::nullopt;
    }
    // A detail goes before a count, and a count before pages.
    if (detail_) {
        Request request{0, {}, -2, 0, *detail_};
        detail_.reset();
        return request;
    }
    if (count_) {
        Request request = std::move(*count_);
        count_.reset();
        return request;
    }
    // Newest first: with pages 3, 4 and 5 asked for in that order, 5 is read next.
    Request request = std::move(pages_.back());
    pages_.pop_back();
    return request;
}

void RowLoader::run() {
    while (const std::optional<Request> request = next()) {
        // Details bypass the generation check in answer(): their generation is 0, which would be
        // outdated after any forgetBefore() with a higher number.
        if (request->page == -2) {
            answerDetail(request->id);
        } else {
            answer(*request);
        }
    }
    source_.reset();  // closed on the thread that opened it
}

template <typename Read>
std::optional<Error> RowLoader::withSource(const Read& read) {
    // A connection that failed is opened anew once: after the store was out of reach the old one may
    // be dead although the store answers again.
    std::optional<Error> error;
    // At most two reads. A kept source that fails is dropped, fresh becomes true and a new source
    // gets the second try; with no source at the start, fresh is true at once and the first error
    // is final. So `read` may run twice and must post its answer only on success.
    for (bool fresh = !source_;; fresh = true) {
        if (!source_) {
            Result<std::unique_ptr<RowSource>> made = makeSource_();
            if (!made) {
                return made.error();
            }
            source_ = std::move(made).value();
        }
        error = read(*source_);
        if (!error) {
            return std::nullopt;
        }
        source_.reset();
        if (fresh) {
            return error;
        }
    }
}

void RowLoader::answerDetail(std::int64_t id) {
    const std::optional<Error> error = withSource([&](RowSource& source) -> std::optional<Error> {
        Result<FileDetail> read = source.detail(id);
        if (!read) {
            return read.error();
        }
        QMetaObject::invokeMethod(
            this, [this, id, detail = std::move(read).value()] { emit detailRead(id, detail); },
            Qt::QueuedConnection);
        return std::nullopt;
    });
    if (error) {
        QMetaObject::invokeMethod(
            this, [this, id, message = toQString(error->message())] { emit detailFailed(id, message); },
            Qt::QueuedConnection);
    }
}

void RowLoader::answer(const Request& request) {
    {
        const std::lock_guard lock(mutex_);
        if (request.generation < oldestWanted_) {
            return;
        }
    }
    const std::optional<Error> error = withSource([&](RowSource& source) -> std::optional<Error> {
        if (request.page < 0) {
            // A failed count passes its error into counts, so the one check below covers both
            // reads.
            const Result<int> rows = source.count(request.query);
            const Result<StoreCounts> counts = rows ? source.counts() : Result<StoreCounts>(rows.error());
            if (!counts) {
                return counts.error();
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation = request.generation, rows = rows.value(), counted = counts.value()] {
                    // `this->` is needed because the captured value named counted hides the
                    // signal.
                    emit this->counted(generation, rows, counted);
                },
                Qt::QueuedConnection);
            return std::nullopt;
        }
        Result<std::vector<FileRow>> rows =
            source.page(request.query, request.page * request.pageSize, request.pageSize);
        if (!rows) {
            return rows.error();
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation = request.generation, page = request.page, read = std::move(rows).value()] {
                emit pageRead(generation, page, read);
            },
            Qt::QueuedConnection);
        return std::nullopt;
    });
    if (!error) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, request, message = toQString(error->message())] {
            // A count carries page -1 and reports only failed(); a page is given up first, so that
            // it can be asked for again.
            if (request.page >= 0) {
                emit pageDropped(request.generation, request.page);
            }
            emit failed(request.generation, message);
        },
        Qt::QueuedConnection);
}

}  // namespace qelvane::panel
