/*
 * Searches the laid out lines for a text and keeps the hits with a current one among them.
 * findText measures each match with the fonts that paint it, Finder steps through the results, and
 * highlightsOn turns them into marks for paintPage. The layouts are indexed without a check, so
 * they must match the report page by page and box by box.
 */
#include "report/qt/PreviewFind.h"

#include "text/qt/QtText.h"

#include <algorithm>

namespace qelvane::report {

std::vector<FindHit> findText(const PreparedReport& report, const std::vector<PageLayout>& layouts,
                              FontBook& fonts, const QString& text, Qt::CaseSensitivity sensitivity) {
    std::vector<FindHit> hits;
    if (text.isEmpty()) {
        return hits;
    }
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        const PreparedPage& page = report.pages[p];
        for (std::size_t b = 0; b < page.objects.size(); ++b) {
            const TextObject& object = page.objects[b];
            const QRectF bounds(object.bounds.left, object.bounds.top, object.bounds.width,
                                object.bounds.height);
            const BoxLayout& box = layouts[p].boxes[b];
            for (const LaidLine& line : box.lines) {
                const QString s = toQString(line.text);
                for (qsizetype at = s.indexOf(text, 0, sensitivity); at >= 0;
                     at = s.indexOf(text, at + text.size(), sensitivity)) {
                    const double x = line.x + fonts.width(object.font, QStringView(s).first(at));
                    const double w = fonts.width(object.font, QStringView(s).sliced(at, text.size()));
                    const QRectF rect = QRectF(x, line.top, w, box.lineHeight) & bounds;
                    if (!rect.isEmpty()) {
                        hits.push_back(FindHit{static_cast<int>(p), rect});
                    }
                }
            }
        }
    }
    return hits;
}

int Finder::find(const PreparedReport& report, const std::vector<PageLayout>& layouts, FontBook& fonts,
                 const QString& text, Qt::CaseSensitivity sensitivity) {
    lastText_ = text;
    lastSensitivity_ = sensitivity;
    hits_ = findText(report, layouts, fonts, text, sensitivity);
    // From -1, next moves to hit 0; without hits it stays at -1.
    current_ = -1;
    next();
    return static_cast<int>(hits_.size());
}

bool Finder::next() {
    if (hits_.empty()) {
        return false;
    }
    current_ = (current_ + 1) % static_cast<int>(hits_.size());
    return true;
}

// The last text and its case sensitivity are kept.
void Finder::clear() {
    hits_.clear();
    current_ = -1;
}

std::vector<Highlight> Finder::highlightsOn(int page) const {
    // The binary search needs hits in page order, which findText gives by going through the pages
    // in turn.
    const auto [first, last] =
        std::equal_range(hits_.begin(), hits_.end(), FindHit{page, {}},
                         [](const FindHit& a, const FindHit& b) { return a.page < b.page; });
    std::vector<Highlight> marks;
    for (auto hit = first; hit != last; ++hit) {
        marks.push_back(Highlight{hit->rect, hit - hits_.begin() == current_});
    }
    return marks;
}

}  // namespace qelvane::report
