/*
 * Turns the store's rows into text cells and passes them to the writer one at a time, between its
 * header and finish calls. The writer's first error is returned and finish is then skipped.
 * tableHeader and tableCells build the same columns separately, so a change to one needs the same
 * change in the other.
 */
#include "panel/store/TableExport.h"

#include "panel/Fields.h"

namespace qelvane::panel {
namespace {

std::string verdictText(const FileRow& row) {
    switch (row.verdict) {
        case Verdict::Passed:
            return "通过";
        case Verdict::Faults:
            return "有 " + std::to_string(row.faultCount) + " 处问题";
        case Verdict::Unreadable:
            break;
    }
    return "无法读取";
}

RowQuery expertsQuery() {
    RowQuery query;
    query.newestOnly = true;
    return query;
}

}  // namespace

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
    // Pads or cuts the values to one cell per stored field: with 33 fields and no values, 33 empty
    // cells still put the path in column 34, under its heading.
    cells.resize(storedFields().size());
    cells.push_back(row.path.toStdString());
    cells.push_back(verdictText(row));
    cells.push_back(row.firstFault.toStdString());
    cells.push_back(statusText(row.status).toStdString());
    cells.push_back(row.note.toStdString());
    cells.push_back(std::to_string(row.filesOfExpert));
    return cells;
}

Result<> exportTable(Store& store, TableWriter& writer, const std::function<void()>& rowDone) {
    if (Result<> header = writer.header(tableHeader()); !header) {
        return header;
    }
    std::optional<Error> failed;
    store.forEach(expertsQuery(), [&](const FileRow& row) {
        // The visitor cannot stop forEach, so rows after a failure are still read, but neither
        // written nor counted through rowDone.
        if (failed) {
            return;
        }
        if (Result<> written = writer.row(tableCells(row)); !written) {
            failed = written.error();
        }
        if (rowDone) {
            rowDone();
        }
    });
    if (failed) {
        return *failed;
    }
    return writer.finish();
}

}  // namespace qelvane::panel
