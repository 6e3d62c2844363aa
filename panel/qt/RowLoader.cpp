#include "panel/qt/RowLoader.h"

#include "text/qt/QtText.h"

#include <QMetaObject>

namespace qelvane::panel {

RowLoader::RowLoader(RowSourceMaker makeSource, QObject* parent)
    : QObject(parent), makeSource_(std::move(makeSource)), thread_([this] { run(); }) {}

RowLoader::~RowLoader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RowLoader::count(std::uint64_t generation, const RowQuery& query) {
    {
        const std::lock_guard lock(mutex_);
        count_ = Request{generation, query, -1, 0};
    }
    wake_.notify_one();
}

void RowLoader::page(std::uint64_t generation, const RowQuery& query, int page, int pageSize) {
    std::vector<Request> given;
    {
        const std::lock_guard lock(mutex_);
        pages_.push_back(Request{generation, query, page, pageSize});
        while (pages_.size() > kPagesWaiting) {
            given.push_back(std::move(pages_.front()));
            pages_.pop_front();
        }
    }
    wake_.notify_one();
    for (const Request& request : given) {
        emit pageDropped(request.generation, request.page);
    }
}

void RowLoader::forgetBefore(std::uint64_t generation) {
    const std::lock_guard lock(mutex_);
    oldestWanted_ = generation;
    std::erase_if(pages_, [&](const Request& request) { return request.generation < generation; });
    if (count_ && count_->generation < generation) {
        count_.reset();
    }
}

std::optional<RowLoader::Request> RowLoader::next() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || count_ || !pages_.empty(); });
    if (stopping_) {
        return std::nullopt;
    }
    if (count_) {
        Request request = std::move(*count_);
        count_.reset();
        return request;
    }
    Request request = std::move(pages_.back());
    pages_.pop_back();
    return request;
}

void RowLoader::run() {
    while (const std::optional<Request> request = next()) {
        answer(*request);
    }
    source_.reset();  // closed on the thread that opened it
}

void RowLoader::answer(const Request& request) {
    {
        const std::lock_guard lock(mutex_);
        if (request.generation < oldestWanted_) {
            return;
        }
    }
    // A connection that failed is opened anew once: after the store was out of reach the old one may
    // be dead although the store answers again.
    std::optional<Error> error;
    for (bool fresh = !source_;; fresh = true) {
        if (!source_) {
            Result<std::unique_ptr<RowSource>> made = makeSource_();
            if (!made) {
                error = made.error();
                break;
            }
            source_ = std::move(made).value();
        }
        if (request.page < 0) {
            const Result<int> rows = source_->count(request.query);
            const Result<StoreCounts> counts = rows ? source_->counts() : Result<StoreCounts>(rows.error());
            if (counts) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation = request.generation, rows = rows.value(), counted = counts.value()] {
                        emit this->counted(generation, rows, counted);
                    },
                    Qt::QueuedConnection);
                return;
            }
            error = counts.error();
        } else {
            Result<std::vector<FileRow>> rows =
                source_->page(request.query, request.page * request.pageSize, request.pageSize);
            if (rows) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation = request.generation, page = request.page,
                     read = std::move(rows).value()] { emit pageRead(generation, page, read); },
                    Qt::QueuedConnection);
                return;
            }
            error = rows.error();
        }
        source_.reset();
        if (fresh) {
            break;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, request, message = toQString(error->message())] {
            if (request.page >= 0) {
                emit pageDropped(request.generation, request.page);
            }
            emit failed(request.generation, message);
        },
        Qt::QueuedConnection);
}

}  // namespace qelvane::panel
