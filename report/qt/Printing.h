#pragma once
// Printing prepared pages on a printer of the desktop.

#include "files/FileSystem.h"
#include "report/Prepare.h"

#include <span>

class QPrinter;

namespace qelvane::report {

// Sends the listed pages to the printer, which is set to full-page mode on the first page's paper. A
// printer that writes a PDF file (the print dialog's "print to file") writes it as savePdf does:
// through the file layer, with the text maps mended, keeping every choice of the print dialog.
Result<> printPages(QPrinter& printer, const PreparedReport& report, std::span<const int> pages,
                    FileSystem& files = nativeFileSystem());

}  // namespace qelvane::report
