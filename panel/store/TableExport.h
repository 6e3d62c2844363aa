#pragma once
// The table of experts from the store: one row per expert (the newest file of each), a Chinese header
// naming each field, then the file, the verdict, the first fault, the review status and the note.

#include "panel/Table.h"
#include "panel/store/Store.h"

#include <functional>
#include <string>
#include <vector>

namespace qelvane::panel {

std::vector<std::string> tableHeader();
std::vector<std::string> tableCells(const FileRow& row);

// Writes the rows of the query (by default one per expert) and puts the file in place. `rowDone` is
// told after each row.
Result<> exportTable(Store& store, TableWriter& writer, const std::function<void()>& rowDone = {});

}  // namespace qelvane::panel
