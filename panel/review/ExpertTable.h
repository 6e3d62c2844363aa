#pragma once
// The table of experts: one row per expert (the newest file of each), a Chinese header
// naming each field, then the file, the verdict, the first fault, the review status and the note.

#include "panel/store/Records.h"

#include <string>
#include <vector>

namespace qelvane::panel {

std::vector<std::string> tableHeader();
std::vector<std::string> tableCells(const FileRow& row);

}  // namespace qelvane::panel
