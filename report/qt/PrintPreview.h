#pragma once
// Print preview for the main window: holds the report, loaded from the template once when the main
// window is created, and runs the print-preview command on it.

#include "form/Form.h"
#include "report/Prepare.h"
#include "report/Report.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace qelvane::report {

// Progress of a preparation: the window with its cancel button appears only once preparing has
// taken longer than the delay, so a page prepared at once never flashes one up.
class PreparationProgress {
  public:
    PreparationProgress(QWidget* parent, const QString& title, int delayMs = 500);
    ~PreparationProgress();

    // The preparation's progress function: false once the person has cancelled.
    bool operator()(int done, int total);
    QProgressDialog* window() const { return window_.get(); }

  private:
    QWidget* parent_;
    QString title_;
    int delayMs_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> window_;
};

class PrintPreview {
  public:
    PrintPreview();

    // The handler of BtnPrintPriview: rebuilds the report from the form, prepares it and shows it in
    // the modal preview; returns when the preview is closed.
    void CreateFrRuntime(const Form& form, QWidget* parent);

    const Report& report() const { return report_; }
    // The zoom the next preview opens at: 100 % at first, then the one last chosen in a preview.
    Zoom zoom() const { return zoom_; }

  private:
    Report report_;
    Zoom zoom_;
};

}  // namespace qelvane::report
