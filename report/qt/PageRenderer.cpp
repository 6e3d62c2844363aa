#include "report/qt/PageRenderer.h"

#include "report/qt/FileDevice.h"
#include "report/qt/PdfText.h"
#include "text/qt/QtText.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace qelvane::report {

namespace {

void paintFrame(QPainter& painter, const TextObject& object) {
    if (object.frameSides == 0 || object.frameWidth <= 0) {
        return;
    }
    QPen pen(toQColor(object.frameColour), object.frameWidth);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const QRectF r(object.bounds.left, object.bounds.top, object.bounds.width, object.bounds.height);
    if (object.frameSides & frame::top) {
        painter.drawLine(r.topLeft(), r.topRight());
    }
    if (object.frameSides & frame::right) {
        painter.drawLine(r.topRight(), r.bottomRight());
    }
    if (object.frameSides & frame::bottom) {
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    }
    if (object.frameSides & frame::left) {
        painter.drawLine(r.topLeft(), r.bottomLeft());
    }
}

QPageSize pageSizeOf(const PreparedPage& page) {
    return QPageSize(QSizeF(page.paperWidthTenthsMm / 10.0, page.paperHeightTenthsMm / 10.0),
                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

PageLayout layoutPage(const PreparedPage& page, FontBook& fonts) {
    PageLayout layout;
    layout.boxes.reserve(page.objects.size());
    for (const TextObject& object : page.objects) {
        layout.boxes.push_back(layoutText(object, fonts.characterWidth(object.font)));
    }
    return layout;
}

void paintPage(QPainter& painter, const PreparedPage& page, const PageLayout& layout, FontBook& fonts,
               std::span<const Highlight> highlights) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Highlight& h : highlights) {
        painter.fillRect(h.rect, h.current ? QColor(255, 150, 0) : QColor(255, 240, 0));
    }
    for (std::size_t i = 0; i < page.objects.size() && i < layout.boxes.size(); ++i) {
        const TextObject& object = page.objects[i];
        const BoxLayout& box = layout.boxes[i];
        const QRectF bounds(object.bounds.left, object.bounds.top, object.bounds.width, object.bounds.height);
        painter.setClipRect(bounds);
        painter.setPen(toQColor(object.font.colour));
        const double baseline = fonts.baseline(object.font, box.lineHeight);
        for (const LaidLine& line : box.lines) {
            painter.save();
            painter.translate(line.x, line.top + baseline);
            painter.scale(1.0 / kFontScale, 1.0 / kFontScale);
            fonts.drawText(painter, object.font, toQString(line.text));
            painter.restore();
        }
        painter.setClipping(false);
        paintFrame(painter, object);
    }
    painter.restore();
}

void paintPages(QPagedPaintDevice& device, const PreparedReport& report, std::span<const int> pages,
                FontBook& fonts) {
    QPainter painter(&device);
    const double pixelsPerUnit = device.logicalDpiX() / kUnitsPerInch;
    bool first = true;
    for (int index : pages) {
        const PreparedPage& page = report.pages.at(static_cast<std::size_t>(index));
        if (!first) {
            device.setPageSize(pageSizeOf(page));
            device.newPage();
        }
        first = false;
        painter.save();
        painter.scale(pixelsPerUnit, pixelsPerUnit * device.logicalDpiY() / device.logicalDpiX());
        paintPage(painter, page, layoutPage(page, fonts), fonts);
        painter.restore();
    }
}

Result<> savePdf(const PreparedReport& report, const std::filesystem::path& path, FileSystem& files) {
    if (report.pages.empty()) {
        return Error(gbk("报表没有页面。"));
    }
    Result<std::unique_ptr<FileWriter>> writer = files.write(path);
    if (!writer) {
        return writer.error();
    }
    FileDevice file(std::move(writer).value());
    PdfTextFix fix(
        [&file](QByteArrayView bytes) { return file.write(bytes.data(), bytes.size()) == bytes.size(); });
    FontBook fonts;
    {
        QPdfWriter pdf(&fix);
        pdf.setTitle(toQString(report.title));
        pdf.setCreator(QStringLiteral("Qelvane"));
        pdf.setResolution(1200);
        pdf.setPageSize(pageSizeOf(report.pages.front()));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        std::vector<int> all(report.pages.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = static_cast<int>(i);
        }
        paintPages(pdf, report, all, fonts);
    }
    // A failed write shows in the commit, which then leaves an existing file as it was.
    fix.finish(fonts.drawnText());
    return file.commit();
}

void printPages(QPrinter& printer, const PreparedReport& report, std::span<const int> pages) {
    if (pages.empty()) {
        return;
    }
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(report.pages.at(static_cast<std::size_t>(pages.front()))));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(toQString(report.title));
    FontBook fonts;
    paintPages(printer, report, pages, fonts);
}

}  // namespace qelvane::report
