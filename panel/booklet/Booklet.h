#pragma once
// The booklet: one PDF with a contents page and then, for every expert, the page exactly as the form's
// preview prints it (the report's own build, preparation and drawing), with a bookmark per expert.
// Pages are drawn one at a time into a temporary file and never held together, so memory stays flat
// however many experts there are; the finished file is put in place through the file layer.

#include "files/FileSystem.h"
#include "files/Result.h"
#include "panel/store/Store.h"
#include "report/Prepare.h"
#include "report/Report.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace qelvane::panel {

struct BookletOptions {
    bool passingOnly = false;  // only the experts whose file passed the check
    // Only these files, in this order (the window's selection); empty for the newest file of each expert.
    std::vector<std::int64_t> ids;
};

// The report of one expert's file, built on the template and prepared as the form's preview does it;
// nothing when the bytes are no data file.
std::optional<report::PreparedReport> expertReport(const report::Report& design, const QByteArray& raw,
                                                   const QString& path);

// The booklet's pages as writeBooklet writes them, for printing. `expertDone` is told after each
// expert's pages; when it returns false the preparation stops and gives no pages.
Result<report::PreparedReport> bookletPages(Store& store, const BookletOptions& options,
                                            const std::function<bool(int done, int total)>& expertDone = {});

// Writes the booklet of the store's experts (the newest file of each). `expertDone` is told after each
// expert's page. Needs a QGuiApplication for the fonts.
Result<> writeBooklet(Store& store, const BookletOptions& options, const std::filesystem::path& path,
                      FileSystem& files, const std::function<void(int done, int total)>& expertDone = {});

}  // namespace qelvane::panel
