/*
 * Runs one addition to the store on a thread of its own. start() leads through the thread's signal
 * to run(), which counts progress in atomics that other threads may read and asks the cancel flag
 * through a callback. The result returns as a queued call, so ended_ and the finished signal stay
 * on the job's own thread.
 */
#include "panel/qt/AddJob.h"

#include "panel/review/Review.h"

#include "text/qt/QtText.h"

#include <exception>
#include <filesystem>
#include <vector>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

AddJob::AddJob(QString location, QStringList paths, QObject* parent)
    : QObject(parent), location_(std::move(location)), paths_(std::move(paths)) {
    // Direct, because the job belongs to the thread that created it: a queued call would do the
    // work there and block the window.
    connect(
        &thread_, &QThread::started, this, [this] { run(); }, Qt::DirectConnection);
}

AddJob::~AddJob() {
    cancel();
    thread_.quit();
    // run() uses the members, so the thread must end before they are destroyed.
    thread_.wait();
}

void AddJob::start() {
    thread_.start();
}

void AddJob::run() {
    ScanSummary summary;
    QString error;
    try {
        Result<std::unique_ptr<Review>> review = Review::open(location_, Review::Access::Write);
        std::vector<std::filesystem::path> paths;
        for (const QString& path : paths_) {
            paths.push_back(toPath(path));
        }
        ScanOptions options;
        options.started = [this](std::size_t total) { total_ = total; };
        options.filesDone = [this](std::size_t files) { done_ += files; };
        options.cancelled = [this] { return cancelled_.load(); };
        Result<ScanSummary> added =
            review ? review.value()->add(paths, options) : Result<ScanSummary>(review.error());
        if (added) {
            summary = std::move(added).value();
        } else {
            error = toQString(added.error().message());
        }
    } catch (const std::exception& e) {
        error = u"添加文件时出错：%1"_s.arg(QString::fromLocal8Bit(e.what()));
    }
    QMetaObject::invokeMethod(
        this,
        [this, summary, error] {
            ended_ = true;
            emit finished(summary, error);
        },
        Qt::QueuedConnection);
    thread_.quit();
}

}  // namespace qelvane::panel
