// The desktop program's PDF of the printed page for a data file, for the page's test of its printed page:
// the file read into a form, the report built on the template, prepared and written as the preview's
// "save as PDF" writes it; prints how many boxes the desktop's preview marks as cut off.
// Usage: qelvane-web-desktop-pdf DATA_FILE PDF_FILE

#include "datafile/DataFile.h"
#include "files/FileSystem.h"
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_FILE PDF_FILE\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    using namespace qelvane;
    const Result<std::string> bytes = nativeFileSystem().read(argv[1], kLargestDataFile);
    Form form;
    if (!bytes || !loadFromBytes(form, bytes.value(), argv[1])) {
        std::fprintf(stderr, "%s: not a data file\n", argv[1]);
        return 1;
    }
    report::Report report = report::loadTemplate();
    report::buildReport(report, form);
    const report::PreparedReport prepared = *report::prepareReport(report);
    const Result<> saved = report::savePdf(prepared, argv[2]);
    if (!saved) {
        std::fprintf(stderr, "%s\n", toUtf8(saved.error().message()).c_str());
        return 1;
    }
    report::FontBook fonts;
    const report::PageLayout layout = report::layoutPage(prepared.pages.at(0), fonts);
    std::printf("%td\n", std::count_if(layout.boxes.begin(), layout.boxes.end(),
                                       [](const report::BoxLayout& box) { return box.cut; }));
    return 0;
}
