#pragma once
// The modal preview of a prepared report: zoom, open and save (the report file or PDF), print, find
// with F3 for the next hit, help and close.

#include "report/Prepare.h"
#include "report/Report.h"
#include "report/qt/Fonts.h"
#include "report/qt/PageGrid.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/PreviewFind.h"

#include <QDialog>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QScrollArea;
class QStatusBar;

namespace qelvane::report {

class PageView;
class PreviewToolbar;
class PreviewUi;
struct PreviewCommands;

class PreviewWindow : public QDialog {
    Q_OBJECT
  public:
    // Boxes and dialogs go through `ui` when given (it must outlive the window), else through Qt's.
    PreviewWindow(PreparedReport report, const ReportSettings& settings, Zoom zoom, QWidget* parent = nullptr,
                  PreviewUi* ui = nullptr);
    ~PreviewWindow() override;

    const PreparedReport& report() const { return report_; }
    Zoom zoom() const { return zoom_; }
    void setZoom(Zoom zoom);
    // Screen pixels per report unit as the page is shown now.
    double scale() const { return grid_.scale(); }
    // Where a page lies in the page view, in its pixels.
    QRectF pageRect(int page) const;
    // The page in the middle of the view, 0-based.
    int currentPage() const;

    // Reads a report file in place of the report shown.
    Result<> openFrom(const QString& name, FileSystem& files = nativeFileSystem());
    // Writes PDF for a name ending in ".pdf", else the report file.
    Result<> saveTo(const QString& name, FileSystem& files = nativeFileSystem()) const;

    // Marks every place the text appears in the printed lines and makes the first current.
    int find(const QString& text, Qt::CaseSensitivity sensitivity);
    // Makes the next hit current, after the last the first again, and scrolls to it.
    void findNext();
    const std::vector<FindHit>& hits() const { return finder_.hits(); }
    int currentHit() const { return finder_.current(); }

    // The toolbar's action for a previewButton value; nullptr when the toolbar does not offer it.
    QAction* action(unsigned button) const;
    QWidget* pageView() const;
    // The boxes, on all pages, whose text printing cuts off; they are marked on screen.
    int cutBoxCount() const { return cutBoxes_; }
    // The status line under the pages, shown only while some box is cut.
    const QStatusBar* statusLine() const { return status_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class PageView;

    PreviewCommands commands();
    void chooseOpen();
    void chooseSave();
    void print();
    void askFind();
    void showHelp();
    void reportChanged();
    void updateScale();
    void scrollToCurrentHit();
    void showCutBoxes();

    PreparedReport report_;
    ReportSettings settings_;
    FontBook fonts_;
    std::vector<PageLayout> layouts_;
    Zoom zoom_;
    PageGrid grid_;
    Finder finder_;
    int cutBoxes_ = 0;
    std::unique_ptr<PreviewUi> ownUi_;
    PreviewUi& ui_;
    PreviewToolbar* toolbar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* statusText_ = nullptr;
};

}  // namespace qelvane::report
