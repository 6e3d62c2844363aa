/*
 * Runs the print-preview command: the report is rebuilt from the form, prepared and shown in a
 * modal window. CreateFrRuntime passes a viewer to the function that builds the report, and the
 * viewer's showReport does the preparing and opens the preview. The viewer refers to the zoom of
 * PrintPreview, which is how a zoom chosen in one preview reaches the next.
 */
#include "report/qt/PrintPreview.h"

#include "report/Build.h"
#include "report/Template.h"
#include "report/qt/PreviewWindow.h"
#include "text/qt/QtText.h"

#include <QProgressDialog>

namespace qelvane::report {

PreparationProgress::PreparationProgress(QWidget* parent, const QString& title, int delayMs)
    : parent_(parent), title_(title), delayMs_(delayMs) {
    clock_.start();
}

PreparationProgress::~PreparationProgress() = default;

bool PreparationProgress::operator()(int done, int total) {
    // Checked only when progress is reported: with a delay of 500, a call at 480 ms shows nothing
    // and one at 510 ms opens the window.
    if (!window_ && clock_.elapsed() >= delayMs_) {
        window_ = std::make_unique<QProgressDialog>(QStringLiteral("正在准备报表……"), QStringLiteral("取消"),
                                                    0, total, parent_);
        window_->setWindowTitle(title_);
        window_->setWindowModality(Qt::WindowModal);
        window_->setMinimumDuration(0);
        window_->setAutoClose(false);
        // A reset on reaching the total would clear the cancelled flag before it is read below.
        window_->setAutoReset(false);
        window_->show();
    }
    if (window_) {
        window_->setValue(done);  // also lets the cancel button be pressed
        return !window_->wasCanceled();
    }
    return true;
}

namespace {

class PreviewViewer : public ReportViewer {
  public:
    PreviewViewer(QWidget* parent, Zoom& zoom) : parent_(parent), zoom_(zoom) {}

    void showReport(const Report& report) override {
        std::optional<PreparedReport> prepared;
        if (report.settings.showProgress) {
            PreparationProgress progress(parent_, toQString(report.settings.title));
            // Passed by reference, as the object owns its window and cannot be copied. It ends
            // with this block, so the progress window is gone before the preview opens.
            prepared = prepareReport(report, std::ref(progress));
        } else {
            prepared = prepareReport(report);
        }
        if (!prepared) {
            return;  // cancelled: no preview
        }
        const Zoom opening = report.settings.initialZoom.value_or(zoom_);
        PreviewWindow window(std::move(*prepared), report.settings, opening, parent_);
        window.exec();
        zoom_ = window.zoom();
    }

  private:
    QWidget* parent_;
    Zoom& zoom_;
};

}  // namespace

PrintPreview::PrintPreview() : report_(loadTemplate()) {}

void PrintPreview::CreateFrRuntime(const Form& form, QWidget* parent) {
    PreviewViewer viewer(parent, zoom_);
    // Qualified, since the plain name would find this method instead of the free function.
    report::CreateFrRuntime(report_, form, viewer);
}

}  // namespace qelvane::report
