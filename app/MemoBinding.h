#pragma once
// Keeps the memo's widget and the model's memo in step, paragraph by paragraph: an edit by the person
// re-encodes only the paragraphs it touched and hands just those to the model (which keeps the count
// by paragraph); a trim by the program removes only the blank ends from the widget. Only the person's
// key and mouse releases raise the memo's handlers.

#include "form/Form.h"

#include <QObject>

#include <cstddef>

namespace qelvane {

class MemoEdit;

class MemoBinding : public QObject {
    Q_OBJECT
  public:
    MemoBinding(Form& form, MemoEdit& memo, QObject* parent);

    // Shows the model's whole memo, unless the model is taking the memo's own edit.
    void show();
    // The model's memo lost `head` bytes at its start and `tail` at its end, all blanks.
    void showTrimmed(std::size_t head, std::size_t tail);

  signals:
    // The person tried to bring in a character the memo's text cannot hold; the edit is undone.
    void refused(char32_t character);

  private:
    void documentChanged(int position, int added);
    void takeWholeText();
    void refuse(char32_t character);
    void restore();
    // Document positions of the first `bytes` bytes of blanks from the start, or (`fromEnd`) of the
    // last ones; -1 when the document does not hold such blanks there.
    int blankSpan(std::size_t bytes, bool fromEnd) const;

    Form& form_;
    MemoEdit& memo_;
    // The binding itself is changing the document: its changes are not the person's.
    bool applying_ = false;
    // The model is taking the memo's own edit: it need not be shown back.
    bool editing_ = false;
    // The document's paragraphs are the model's: an edit can be handed over paragraph by paragraph.
    bool inStep_ = false;
    // Where the memo's last change began, for placing the cursor when the change is refused.
    int changePosition_ = 0;
    bool restorePending_ = false;
};

}  // namespace qelvane
