#pragma once
// Draws prepared pages with QPainter in report units: the same code for the preview, the printer and
// PDF files. Needs Qt Gui only, so that programs without a desktop write PDF files.

#include "files/FileSystem.h"
#include "report/Layout.h"
#include "report/Prepare.h"
#include "report/qt/Fonts.h"

#include <QPageSize>
#include <QPainter>
#include <QRectF>

#include <filesystem>
#include <span>
#include <vector>

class QPagedPaintDevice;

namespace qelvane::report {

struct PageLayout {
    std::vector<BoxLayout> boxes;  // one per object of the page, in the page's order
};

PageLayout layoutPage(const PreparedPage& page, FontBook& fonts);

// A stretch of text to mark on a page, in report units.
struct Highlight {
    QRectF rect;
    bool current = false;
};

// Paints the page with the painter's coordinates in report units, the paper's corner at the origin.
void paintPage(QPainter& painter, const PreparedPage& page, const PageLayout& layout, FontBook& fonts,
               std::span<const Highlight> highlights = {});

// Paints pages one after the other, one sheet each, stretched from the sheet's corner at the device's
// resolution; a sheet after the first takes the paper of its page.
class SheetPainter {
  public:
    SheetPainter(QPagedPaintDevice& device, FontBook& fonts);
    void paint(const PreparedPage& page);
    // Ends painting: the device writes what it still holds.
    void end();
    int sheets() const { return sheets_; }
    // False when the device refused to start (a printer that cannot print, a file that cannot be made).
    bool started() const { return painter_.isActive(); }

  private:
    QPagedPaintDevice& device_;
    FontBook& fonts_;
    QPainter painter_;
    int sheets_ = 0;
};

// The paper of a page.
QPageSize pageSizeOf(const PreparedPage& page);

// Paints the listed pages (0-based), one sheet each, stretched from the sheet's corner at the
// device's resolution; false when the device refused to start.
bool paintPages(QPagedPaintDevice& device, const PreparedReport& report, std::span<const int> pages,
                FontBook& fonts);

// Writes the report as a PDF file through the file layer, replacing the file only when the whole file
// is written.
Result<> savePdf(const PreparedReport& report, const std::filesystem::path& path,
                 FileSystem& files = nativeFileSystem());

}  // namespace qelvane::report
