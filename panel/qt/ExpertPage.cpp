/*
 * Turns the bytes of one data file into a picture in two separate steps: expertPage() prepares the
 * first page of its report, and drawExpertPage() lays that page out and paints it at a given
 * width.
 */
#include "panel/qt/ExpertPage.h"

#include "panel/booklet/Booklet.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"

#include <QPainter>

#include <cmath>

namespace qelvane::panel {

std::optional<report::PreparedPage> expertPage(const QByteArray& bytes, const QString& path) {
    // The template is loaded on the first call and shared by later ones.
    static const report::Report design = report::loadTemplate();
    std::optional<report::PreparedReport> prepared = expertReport(design, bytes, path);
    if (!prepared || prepared->pages.empty()) {
        return std::nullopt;
    }
    report::PreparedPage first = std::move(prepared->pages.front());
    return first;
}

QImage drawExpertPage(const report::PreparedPage& page, int width) {
    // A page 2000 units wide drawn at 500 pixels has a scale of 0.25, so a height of 2800 units
    // becomes 700 pixels.
    const double scale = static_cast<double>(width) / page.widthUnits();
    QImage image(width, static_cast<int>(std::lround(page.heightUnits() * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    report::FontBook fonts;
    report::paintPage(painter, page, report::layoutPage(page, fonts), fonts);
    return image;
}

}  // namespace qelvane::panel
