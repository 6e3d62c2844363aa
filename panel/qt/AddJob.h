#pragma once
// Adding files to the store away from the window's thread: the job opens a connection of its own to
// the same store, adds the paths and says how far it has come; cancelling stops after the files
// written so far, which stay in the store.

#include "panel/review/Review.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstddef>

namespace qelvane::panel {

class AddJob : public QObject {
    Q_OBJECT
  public:
    AddJob(QString location, QStringList paths, QObject* parent = nullptr);
    ~AddJob() override;

    void start();
    void cancel() { cancelled_ = true; }
    // Until `finished` is delivered: the thread may still be winding down when the window hears of the
    // end, and a new job must be allowed from then on.
    bool running() const { return thread_.isRunning() && !ended_; }
    // Files done and files found so far; safe to read from any thread while the job runs.
    std::size_t done() const { return done_; }
    std::size_t total() const { return total_; }

  signals:
    // On the window's thread once the job has ended; `error` is empty when it went well.
    void finished(const ScanSummary& summary, const QString& error);

  private:
    void run();

    QString location_;
    QStringList paths_;
    QThread thread_;
    std::atomic<bool> cancelled_{false};
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> total_{0};
    bool ended_ = false;  // read and written on the window's thread only
};

}  // namespace qelvane::panel
