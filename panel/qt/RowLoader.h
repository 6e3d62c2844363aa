#pragma once
// The window's reading thread: it asks the row source for a query's count and for pages of its rows,
// away from the window, so that a slow or distant store never holds the window up. The latest count
// is read first, then the pages asked for last (those the view shows now); a request of an older
// generation is dropped unanswered, and when more pages wait than are worth reading the oldest are
// given up (pageDropped), to be asked again if the view comes back to them.

#include "panel/qt/RowSource.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qelvane::panel {

class RowLoader : public QObject {
    Q_OBJECT
  public:
    static constexpr std::size_t kPagesWaiting = 48;

    // `makeSource` is called on the reading thread, again after a failure to make it.
    explicit RowLoader(RowSourceMaker makeSource, QObject* parent = nullptr);
    // Waits for the request being read, then ends the thread.
    ~RowLoader() override;

    void count(std::uint64_t generation, const RowQuery& query);
    void page(std::uint64_t generation, const RowQuery& query, int page, int pageSize);
    // The faults and bytes of a file; only the last one asked for is read.
    void detail(std::int64_t id);
    // Requests of generations before this one are dropped from now on.
    void forgetBefore(std::uint64_t generation);

  signals:
    // On the window's thread, each with the generation of its request.
    void counted(std::uint64_t generation, int rows, const StoreCounts& counts);
    void pageRead(std::uint64_t generation, int page, const std::vector<FileRow>& rows);
    void pageDropped(std::uint64_t generation, int page);
    void detailRead(std::int64_t id, const FileDetail& detail);
    void detailFailed(std::int64_t id, const QString& message);
    void failed(std::uint64_t generation, const QString& message);

  private:
    struct Request {
        std::uint64_t generation = 0;
        RowQuery query;
        int page = -1;  // -1 for the count, -2 for a file's detail
        int pageSize = 0;
        std::int64_t id = 0;  // the file of a detail
    };
    void run();
    std::optional<Request> next();
    void answer(const Request& request);
    void answerDetail(std::int64_t id);
    // Runs `read` on the source, made anew once when it fails; the error of the last try otherwise.
    template <typename Read>
    std::optional<Error> withSource(const Read& read);

    RowSourceMaker makeSource_;
    std::unique_ptr<RowSource> source_;  // used on the reading thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> count_;
    std::optional<std::int64_t> detail_;
    std::deque<Request> pages_;  // the page asked for last at the back
    std::uint64_t oldestWanted_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qelvane::panel
