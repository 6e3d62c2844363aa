#pragma once
// The booklet: one PDF with a contents page and then, for every expert, the page exactly as the form's
// preview prints it (the report's own build, preparation and drawing), with a bookmark per expert.
// Pages are drawn one at a time into a temporary file and never held together, so memory stays flat
// however many experts there are; the finished file is put in place through the file layer.

#include "files/FileSystem.h"
#include "files/Result.h"
#include "panel/store/Store.h"

#include <filesystem>
#include <functional>

namespace qelvane::panel {

struct BookletOptions {
    bool passingOnly = false;  // only the experts whose file passed the check
};

// Writes the booklet of the store's experts (the newest file of each). `expertDone` is told after each
// expert's page. Needs a QGuiApplication for the fonts.
Result<> writeBooklet(Store& store, const BookletOptions& options, const std::filesystem::path& path,
                      FileSystem& files, const std::function<void(int done, int total)>& expertDone = {});

}  // namespace qelvane::panel
