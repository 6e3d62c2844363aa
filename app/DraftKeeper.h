#pragma once
// Keeps this run's draft in step with the form, and offers at start-up the draft that a run which did
// not end normally left behind.

#include "app/Drafts.h"
#include "form/Form.h"
#include "form/Ui.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qelvane {

// Writes the draft on a thread of its own: syncing a large draft to the disk takes longer than a key
// may. Only the newest state counts, so a write that waits is replaced by the next one.
class DraftWriter {
  public:
    explicit DraftWriter(Drafts& drafts);
    // Lets the write under way end; one that waits is dropped.
    ~DraftWriter();
    DraftWriter(const DraftWriter&) = delete;
    DraftWriter& operator=(const DraftWriter&) = delete;

    void write(std::string bytes);
    void remove();
    // Waits until nothing is under way or waiting; the outcome of the last write or removal.
    Result<> settle();

  private:
    void run();

    Drafts& drafts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // What waits: bytes to write, or nothing for a removal.
    std::optional<std::optional<std::string>> waiting_;
    bool busy_ = false;
    bool stopping_ = false;
    Result<> last_;
    bool problemReported_ = false;
    std::thread thread_;
};

class DraftKeeper : public QObject {
    Q_OBJECT
  public:
    // The draft is written `delay` after the first change that it does not hold yet, so that it is
    // never more than that behind the form, also while the person types on.
    DraftKeeper(Form& form, Drafts& drafts, std::chrono::milliseconds delay = std::chrono::seconds(1),
                QObject* parent = nullptr);

    // Asks whether to restore the left draft, if there is one. Yes: the form shows it, unlocked and with
    // no file name, and this run's draft holds it from now on. No: the left draft is deleted. True when
    // the form now holds the restored draft.
    bool offerLeftDraft(Ui& ui);
    // The normal end of the run: nothing more is written, and the draft is deleted.
    void finish();

  public slots:
    void formChanged();

  private:
    void writeNow();

    Form& form_;
    Drafts& drafts_;
    QTimer timer_;
    // The form as it opens: a draft of it would restore nothing.
    std::string fresh_;
    // What this run's draft holds, or is being written to hold.
    std::string kept_;
    std::optional<DraftWriter> writer_;
};

}  // namespace qelvane
