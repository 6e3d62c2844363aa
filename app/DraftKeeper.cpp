#include "app/DraftKeeper.h"

#include "datafile/DataFile.h"
#include "form/Routines.h"

#include <cstdio>

namespace qelvane {

namespace {

const Text& restoreQuestion() {
    static const Text question = gbk("上次程序未正常退出，是否恢复当时填写的内容？");
    return question;
}

void complain(const char* what, const Error& error) {
    std::fprintf(stderr, "qelvane: %s: %s\n", what, toUtf8(error.message()).c_str());
}

}  // namespace

DraftKeeper::DraftKeeper(Form& form, Drafts& drafts, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent), form_(form), drafts_(drafts) {
    Form opening;
    FormCreate(opening);
    fresh_ = outputText(opening);
    kept_ = fresh_;
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    connect(&timer_, &QTimer::timeout, this, &DraftKeeper::writeNow);
}

void DraftKeeper::formChanged() {
    // Not restarted by later changes: a person typing on still has a draft a second behind.
    if (!timer_.isActive()) {
        timer_.start();
    }
}

void DraftKeeper::writeNow() {
    timer_.stop();
    std::string bytes = outputText(form_);
    if (bytes == kept_) {
        return;
    }
    if (bytes == fresh_) {
        drafts_.removeOwn();
        kept_ = std::move(bytes);
        return;
    }
    const Result<> written = drafts_.write(bytes);
    if (!written) {
        // Said once: the next change tries again, and the form itself is not touched.
        if (!problemReported_) {
            complain("the draft cannot be kept", written.error());
            problemReported_ = true;
        }
        return;
    }
    problemReported_ = false;
    kept_ = std::move(bytes);
}

bool DraftKeeper::offerLeftDraft(Ui& ui) {
    if (drafts_.leftDraftProblem()) {
        complain("the draft of the last run cannot be read", *drafts_.leftDraftProblem());
    }
    const std::optional<std::string>& left = drafts_.leftDraft();
    if (!left) {
        return false;
    }
    // Written whole or not at all, a draft always reads; one that does not is of no use to anyone.
    Form trial;
    if (!loadFromBytes(trial, *left, drafts_.folder())) {
        std::fputs("qelvane: the draft of the last run is damaged and has been deleted\n", stderr);
        drafts_.discardLeftDraft();
        return false;
    }
    if (!ui.confirm(restoreQuestion(), std::nullopt)) {
        drafts_.discardLeftDraft();
        return false;
    }
    loadFromBytes(form_, *left, drafts_.folder());
    form_.formLocked = false;
    form_.currentFileName.clear();
    form_.setCaption(applicationTitle());
    jieMianChange(form_);
    // The left draft goes only once this run's draft holds what it held.
    writeNow();
    if (kept_ == outputText(form_)) {
        drafts_.discardLeftDraft();
    }
    return true;
}

}  // namespace qelvane
