#pragma once
// Keeps this run's draft in step with the form, and offers at start-up the draft that a run which did
// not end normally left behind.

#include "app/Drafts.h"
#include "form/Form.h"
#include "form/Ui.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>

namespace qelvane {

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

  public slots:
    void formChanged();

  private:
    void writeNow();

    Form& form_;
    Drafts& drafts_;
    QTimer timer_;
    // The form as it opens: a draft of it would restore nothing.
    std::string fresh_;
    // What this run's draft holds (the form as it opens while there is none).
    std::string kept_;
    bool problemReported_ = false;
};

}  // namespace qelvane
