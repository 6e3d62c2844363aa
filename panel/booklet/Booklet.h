#pragma once
// The booklet: one PDF with a contents page and then, for every expert, the page exactly as the form's
// preview prints it (the report's own build, preparation and drawing), with a bookmark per expert.
// Pages are drawn one at a time into a temporary file and never held together, so memory stays flat
// however many experts there are; the finished file is put in place through the file layer.

#include "files/FileSystem.h"
#include "files/Result.h"
#include "panel/store/Records.h"
#include "report/Prepare.h"
#include "report/Report.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace qelvane::panel {

// What a booklet is made of: the experts' rows in the booklet's order and each one's file.
class BookletSource {
  public:
    virtual ~BookletSource() = default;
    // Tells `take` the row of each expert to print, in order; an Error when they cannot all be read.
    virtual Result<> experts(const std::function<void(const FileRow&)>& take) = 0;
    // The bytes of the file with this id; an Error when they cannot be read.
    virtual Result<QByteArray> raw(std::int64_t id) = 0;
};

// The report of one expert's file, built on the template and prepared as the form's preview does it;
// nothing when the bytes are no data file.
std::optional<report::PreparedReport> expertReport(const report::Report& design, const QByteArray& raw,
                                                   const QString& path);

// The booklet's pages as writeBooklet writes them, for printing. `expertDone` is told after each
// expert's pages; when it returns false the preparation stops and gives no pages.
Result<report::PreparedReport> bookletPages(BookletSource& source,
                                            const std::function<bool(int done, int total)>& expertDone = {});

// Writes the booklet of the source's experts; nothing is put in place when any of it cannot be read.
// `expertDone` is told after each expert's page. Needs a QGuiApplication for the fonts.
Result<> writeBooklet(BookletSource& source, const std::filesystem::path& path, FileSystem& files,
                      const std::function<void(int done, int total)>& expertDone = {});

}  // namespace qelvane::panel
