#include "app/DraftKeeper.h"

#include "datafile/DataFile.h"
#include "form/Routines.h"

#include <cstdio>

namespace qelvane {

namespace {

void complain(const char* what, const Error& error) {
    std::fprintf(stderr, "qelvane：%s：%s\n", what, toUtf8(error.message()).c_str());
}

}  // namespace

DraftWriter::DraftWriter(Drafts& drafts) : drafts_(drafts), thread_([this] { run(); }) {}

DraftWriter::~DraftWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.reset();
    }
    changed_.notify_all();
    thread_.join();
}

void DraftWriter::write(std::string bytes) {
    {
        const std::lock_guard lock(mutex_);
        waiting_.emplace(std::move(bytes));
    }
    changed_.notify_all();
}

void DraftWriter::remove() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.emplace(std::nullopt);
    }
    changed_.notify_all();
}

Result<> DraftWriter::settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_ && !waiting_; });
    return last_;
}

void DraftWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || waiting_; });
        if (stopping_) {
            return;
        }
        const std::optional<std::string> bytes = *std::move(waiting_);
        waiting_.reset();
        busy_ = true;
        lock.unlock();
        Result<> done;
        if (bytes) {
            done = drafts_.write(*bytes);
        } else {
            drafts_.removeOwn();
        }
        lock.lock();
        busy_ = false;
        // Said once: the next change tries again, and the form itself is not touched.
        if (!done && !problemReported_) {
            complain("无法保存草稿", done.error());
        }
        problemReported_ = !done;
        last_ = std::move(done);
        changed_.notify_all();
    }
}

DraftKeeper::DraftKeeper(Form& form, Drafts& drafts, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent), form_(form), drafts_(drafts) {
    Form opening;
    FormCreate(opening);
    fresh_ = outputText(opening);
    kept_ = fresh_;
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &DraftKeeper::writeNow);
    writer_.emplace(drafts_);
}

void DraftKeeper::formChanged() {
    // Not restarted by later changes: a person typing on still has a draft a second behind.
    if (!timer_.isActive()) {
        timer_.start();
    }
}

void DraftKeeper::writeNow() {
    timer_.stop();
    if (!writer_) {
        return;  // the run has ended
    }
    std::string bytes = outputText(form_);
    if (bytes == kept_) {
        return;
    }
    kept_ = std::move(bytes);
    if (kept_ == fresh_) {
        writer_->remove();
    } else {
        writer_->write(kept_);
    }
}

void DraftKeeper::finish() {
    timer_.stop();
    writer_.reset();
    drafts_.finish();
}

bool DraftKeeper::offerLeftDraft(Ui& ui) {
    if (drafts_.leftDraftProblem()) {
        complain("无法读取上次运行的草稿", *drafts_.leftDraftProblem());
    }
    const std::optional<std::string>& left = drafts_.leftDraft();
    if (!left) {
        return false;
    }
    // Written whole or not at all, a draft always reads; one that does not is of no use to anyone.
    if (!isReadableDraft(*left)) {
        std::fputs("qelvane：上次运行的草稿已损坏，已删除。\n", stderr);
        drafts_.discardLeftDraft();
        return false;
    }
    if (!ui.confirm(draftQuestion(), std::nullopt)) {
        drafts_.discardLeftDraft();
        return false;
    }
    restoreDraft(form_, *left);
    // The left draft goes only once this run's draft holds what it held.
    writeNow();
    if (writer_->settle()) {
        drafts_.discardLeftDraft();
    }
    return true;
}

}  // namespace qelvane
