/*
 * Turns prepared pages into painted ones in report units, and drives that painting for paged
 * devices and PDF files. paintPage matches boxes to objects by index, so a layout must come from
 * the same page. SheetPainter lays out and paints one page per sheet, scaling report units to the
 * device's pixels. savePdf prepares the writer for the first page, sends all pages through
 * paintPages and commits last.
 */
#include "report/qt/PageRenderer.h"

#include "report/qt/PdfDevice.h"
#include "text/qt/QtText.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace qelvane::report {

namespace {

// Draws each side as a line of its own, so that any subset works. The square cap carries a line
// half its width past both ends: with a width of 10, top and left each run 5 beyond their shared
// corner and fill it.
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

}  // namespace

// Tenths of a millimetre become millimetres: 2100 by 2970 gives 210 by 297. ExactMatch keeps a
// paper close to a standard size from being taken for that size.
QPageSize pageSizeOf(const PreparedPage& page) {
    return QPageSize(QSizeF(page.paperWidthTenthsMm / 10.0, page.paperHeightTenthsMm / 10.0),
                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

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
    // Marks go down first, so that the text is painted over them and stays readable.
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
            // The move comes before the shrinking, so it counts in report units; after it, the
            // offset would be divided by kFontScale too.
            painter.translate(line.x, line.top + baseline);
            painter.scale(1.0 / kFontScale, 1.0 / kFontScale);
            fonts.drawText(painter, object.font, toQString(line.text));
            painter.restore();
        }
        // The frame is centred on the edge of the bounds, so half its width lies outside them and
        // the text's clip would cut it.
        painter.setClipping(false);
        paintFrame(painter, object);
    }
    painter.restore();
}

SheetPainter::SheetPainter(QPagedPaintDevice& device, FontBook& fonts)
    : device_(device), fonts_(fonts), painter_(&device) {}

void SheetPainter::paint(const PreparedPage& page) {
    if (sheets_ > 0) {
        // The size goes before newPage, which starts the sheet with it. The first sheet keeps the
        // size the device was given before painting began.
        device_.setPageSize(pageSizeOf(page));
        device_.newPage();
    }
    ++sheets_;
    // Each axis gets its own resolution over kUnitsPerInch: at 600 by 1200 dpi the vertical factor
    // is twice the horizontal.
    const double pixelsPerUnit = device_.logicalDpiX() / kUnitsPerInch;
    painter_.save();
    painter_.scale(pixelsPerUnit, pixelsPerUnit * device_.logicalDpiY() / device_.logicalDpiX());
    paintPage(painter_, page, layoutPage(page, fonts_), fonts_);
    painter_.restore();
}

void SheetPainter::end() {
    painter_.end();
}

bool paintPages(QPagedPaintDevice& device, const PreparedReport& report, std::span<const int> pages,
                FontBook& fonts) {
    SheetPainter sheets(device, fonts);
    if (!sheets.started()) {
        return false;
    }
    for (int index : pages) {
        sheets.paint(report.pages.at(static_cast<std::size_t>(index)));
    }
    return true;
}

Result<> savePdf(const PreparedReport& report, const std::filesystem::path& path, FileSystem& files) {
    if (report.pages.empty()) {
        return Error(gbk("报表没有页面。"));
    }
    Result<std::unique_ptr<FileWriter>> writer = files.write(path);
    if (!writer) {
        return writer.error();
    }
    // Declared before the device, which holds a reference to it and asks it for the drawn text at
    // the commit.
    FontBook fonts;
    PdfDevice device(std::move(writer).value(), fonts);
    {
        // The writer lives in its own block, so that it has handed over all its bytes before the
        // commit appends to them.
        QPdfWriter pdf(&device);
        pdf.setTitle(toQString(report.title));
        pdf.setCreator(QStringLiteral("Qelvane"));
        pdf.setResolution(1200);
        pdf.setPageSize(pageSizeOf(report.pages.front()));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        std::vector<int> all(report.pages.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = static_cast<int>(i);
        }
        if (!paintPages(pdf, report, all, fonts)) {
            return Error(gbk("无法生成 PDF 文件。"));  // uncommitted: a file that was there stays as it was
        }
    }
    return device.commit();
}

}  // namespace qelvane::report
