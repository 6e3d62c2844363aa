#pragma once
// The modal preview of a prepared report: zoom, open and save (the report file or PDF), print, find
// with F3 for the next hit, help and close.

#include "report/Prepare.h"
#include "report/Report.h"
#include "report/qt/Fonts.h"
#include "report/qt/PageRenderer.h"

#include <QDialog>
#include <QRectF>
#include <QString>

#include <map>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QScrollArea;

namespace qelvane::report {

class PageView;

// A place where the text searched for was found, in report units on a page.
struct FindHit {
    int page = 0;
    QRectF rect;
};

class PreviewWindow : public QDialog {
    Q_OBJECT
  public:
    PreviewWindow(PreparedReport report, const ReportSettings& settings, Zoom zoom,
                  QWidget* parent = nullptr);
    ~PreviewWindow() override;

    const PreparedReport& report() const { return report_; }
    Zoom zoom() const { return zoom_; }
    void setZoom(Zoom zoom);
    // Screen pixels per report unit as the page is shown now.
    double scale() const { return scale_; }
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
    const std::vector<FindHit>& hits() const { return hits_; }
    int currentHit() const { return currentHit_; }

    // The toolbar's action for a previewButton value; nullptr when the toolbar does not offer it.
    QAction* action(unsigned button) const;
    QWidget* pageView() const;

    // File filters of the open and save dialogs.
    static QString reportFilter();
    static QString pdfFilter();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class PageView;

    void chooseOpen();
    void chooseSave();
    void print();
    void askFind();
    void showHelp();
    void reportChanged();
    void updateScale();
    std::vector<Highlight> highlightsOn(int page) const;

    PreparedReport report_;
    ReportSettings settings_;
    FontBook fonts_;
    std::vector<PageLayout> layouts_;
    Zoom zoom_;
    double scale_ = 1.0;
    std::vector<FindHit> hits_;
    int currentHit_ = -1;
    QString lastSearch_;
    Qt::CaseSensitivity lastSensitivity_ = Qt::CaseInsensitive;
    std::map<unsigned, QAction*> actions_;
    std::vector<std::pair<Zoom, QAction*>> zoomActions_;
    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
};

}  // namespace qelvane::report
