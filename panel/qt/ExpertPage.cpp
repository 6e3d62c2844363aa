#include "panel/qt/ExpertPage.h"

#include "datafile/DataFile.h"
#include "form/Form.h"
#include "form/Routines.h"
#include "report/Build.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "text/qt/QtText.h"

#include <QPainter>

#include <string_view>

namespace qelvane::panel {

std::optional<report::PreparedPage> expertPage(const QByteArray& bytes, const QString& path) {
    Form form;
    FormCreate(form);
    if (!loadFromBytes(form, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                       toPath(path))) {
        return std::nullopt;
    }
    report::Report design = report::loadTemplate();
    report::buildReport(design, form);
    std::optional<report::PreparedReport> prepared = report::prepareReport(design);
    if (!prepared || prepared->pages.empty()) {
        return std::nullopt;
    }
    return std::move(prepared->pages.front());
}

QImage drawExpertPage(const report::PreparedPage& page, int width) {
    const double scale = static_cast<double>(width) / page.widthUnits();
    QImage image(width, static_cast<int>(page.heightUnits() * scale + 0.5), QImage::Format_RGB32);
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
