/*
 * Builds the header and rows of the expert table as UTF-8 cells; both functions must keep one
 * column order, the stored fields first and then six columns on file and review.
 */
#include "panel/review/ExpertTable.h"

#include "panel/Fields.h"
#include "panel/review/Words.h"

namespace qelvane::panel {

std::vector<std::string> tableHeader() {
    std::vector<std::string> header;
    for (const StoredField& field : storedFields()) {
        header.push_back(toUtf8(field.label));
    }
    for (const char* column : {"文件", "检查结果", "首个问题", "审核状态", "备注", "同一专家的文件数"}) {
        header.emplace_back(column);
    }
    return header;
}

std::vector<std::string> tableCells(const FileRow& row) {
    std::vector<std::string> cells;
    for (const QString& value : row.values) {
        cells.push_back(value.toStdString());
    }
    // Pads or cuts to the number of stored fields, so the path stays under its heading when a row
    // has fewer values.
    cells.resize(storedFields().size());
    cells.push_back(row.path.toStdString());
    cells.push_back(verdictSummary(row.verdict, row.faultCount).toStdString());
    cells.push_back(firstFaultText(row).toStdString());
    cells.push_back(statusText(row.status).toStdString());
    cells.push_back(row.note.toStdString());
    cells.push_back(std::to_string(row.filesOfExpert));
    return cells;
}

}  // namespace qelvane::panel
