/*
 * Implements the preview's questions and messages with modal Qt dialogs over a given window.
 */
#pragma once
// The preview's boxes and dialogs, as Qt shows them.

#include "report/qt/PreviewUi.h"

class QWidget;

namespace qelvane::report {

class QtPreviewUi : public PreviewUi {
  public:
    explicit QtPreviewUi(QWidget& window) : window_(window) {}

    void error(const QString& text) override;
    void information(const QString& title, const QString& text) override;
    std::optional<QString> openFile() override;
    std::optional<SaveChoice> saveFile() override;
    std::optional<FindRequest> askFind(const FindRequest& last) override;
    bool askPrint(QPrinter& printer, int pageCount) override;

  private:
    // Parent of the dialogs and source of the error box's title; not owned, so it must outlive
    // this object.
    QWidget& window_;
};

}  // namespace qelvane::report
