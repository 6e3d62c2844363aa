#pragma once
// Find in the preview: every place a text appears in the printed lines, and which one is current.

#include "report/Prepare.h"
#include "report/qt/Fonts.h"
#include "report/qt/PageRenderer.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace qelvane::report {

// A place where the text searched for was found, in report units on a page.
struct FindHit {
    int page = 0;
    QRectF rect;
};

// The hits page by page, box by box and line by line, each clipped to its box; a hit wholly outside
// its box is not shown and not counted.
std::vector<FindHit> findText(const PreparedReport& report, const std::vector<PageLayout>& layouts,
                              FontBook& fonts, const QString& text, Qt::CaseSensitivity sensitivity);

class Finder {
  public:
    // Finds every hit and makes the first current; the count of hits.
    int find(const PreparedReport& report, const std::vector<PageLayout>& layouts, FontBook& fonts,
             const QString& text, Qt::CaseSensitivity sensitivity);
    // Makes the next hit current, after the last the first again; false when there is none.
    bool next();
    void clear();

    const std::vector<FindHit>& hits() const { return hits_; }
    int current() const { return current_; }
    // The text searched for last, empty before the first search.
    const QString& lastText() const { return lastText_; }
    Qt::CaseSensitivity lastSensitivity() const { return lastSensitivity_; }
    // The marks to paint on a page.
    std::vector<Highlight> highlightsOn(int page) const;

  private:
    std::vector<FindHit> hits_;  // in page order
    int current_ = -1;
    QString lastText_;
    Qt::CaseSensitivity lastSensitivity_ = Qt::CaseInsensitive;
};

}  // namespace qelvane::report
