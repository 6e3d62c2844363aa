/*
 * Turns examinations into table, JSON or CSV text and keeps the counts behind the summary and the
 * exit status. Formatting and writing are separate steps: `linesOf` touches neither the stream nor
 * the counts, so workers can run it at once, while `write` changes both and has to be called by
 * one thread at a time. An unread folder passes through the same formatting as a file, as an
 * examination holding just a path and an error.
 */
#include "panel/review/CheckOutput.h"

#include "panel/Cells.h"
#include "panel/Fields.h"

#include <vector>

namespace qelvane::panel {
namespace {

struct FaultTexts {
    std::string field, label, message;
};

// A line of the table: the verdict's word, padded to one width.
std::string verdictColumn(Verdict verdict) {
    std::string word = verdictWord(verdict).toStdString();
    // Takes each UTF-16 unit of the word as two columns wide: a word of 2 units gets 6 spaces, one
    // of 4 gets 2. The subtraction is unsigned, so a word must not exceed 5 units.
    const std::size_t width = 10 - 2 * static_cast<std::size_t>(verdictWord(verdict).size());
    return word + std::string(width, ' ');
}

FaultTexts textsOf(const Fault& fault) {
    const int position = storedPosition(fault.index);
    // A negative position means the fault's index is no stored field: its number then serves as
    // the name and the label stays empty.
    const StoredField* field = position >= 0 ? &storedFields()[static_cast<std::size_t>(position)] : nullptr;
    return {field != nullptr ? std::string(field->name) : std::to_string(fault.index),
            field != nullptr ? toUtf8(field->label) : std::string(), toUtf8(fault.message)};
}

// A message on one line of the table: its line breaks as spaces.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::optional<CheckFormat> parseCheckFormat(std::string_view name) {
    if (name == "table") {
        return CheckFormat::Table;
    }
    if (name == "json") {
        return CheckFormat::Json;
    }
    if (name == "csv") {
        return CheckFormat::Csv;
    }
    return std::nullopt;
}

CheckWriter::CheckWriter(std::ostream& out, CheckFormat format) : out_(out), format_(format) {
    if (format_ == CheckFormat::Csv) {
        // Put out on construction, so the header precedes every row; its six columns follow the
        // order of the cells in `text`. The byte order mark lets spreadsheet programs recognise
        // UTF-8.
        out_ << kUtf8ByteOrderMark << csvLine({"文件", "通过", "错误", "控件", "项目", "提示"});
    }
}

CheckLines CheckWriter::linesOf(const Examination& file) const {
    return {verdictOf(file), text(file, false)};
}

void CheckWriter::write(const CheckLines& lines) {
    switch (lines.verdict) {
        case Verdict::Passed:
            ++counts_.passed;
            break;
        case Verdict::Faults:
            ++counts_.faulty;
            break;
        case Verdict::Unreadable:
            ++counts_.unreadable;
            break;
    }
    out_ << lines.text;
}

void CheckWriter::writeUnreadFolder(const std::filesystem::path& folder, const Text& error) {
    ++counts_.unreadFolders;
    Examination unread;
    unread.path = folder;
    unread.error = error;
    // Written directly rather than through `write`, which would count the folder among the
    // unreadable files too.
    out_ << text(unread, true);
}

std::string CheckWriter::text(const Examination& file, bool folder) const {
    const std::string path = pathText(file.path);
    const std::string error = file.error ? toUtf8(*file.error) : std::string();
    std::string out;
    switch (format_) {
        case CheckFormat::Table:
            out += verdictColumn(verdictOf(file)) + path;
            if (!file.readable()) {
                out += "  " + error + '\n';
            } else if (file.faults.empty()) {
                out += '\n';
            } else {
                out += "  (" + std::to_string(file.faults.size()) + " 处)\n";
                for (const Fault& fault : file.faults) {
                    const FaultTexts t = textsOf(fault);
                    out += "    " + t.field + "  " + t.label + "  " + oneLine(t.message) + '\n';
                }
            }
            break;
        case CheckFormat::Json: {
            out += (folder ? "{\"folder\": " : "{\"file\": ") + jsonString(path) +
                   ", \"ok\": " + (file.passed() ? "true" : "false") +
                   ", \"error\": " + (file.error ? jsonString(error) : "null") + ", \"faults\": [";
            for (std::size_t i = 0; i < file.faults.size(); ++i) {
                const FaultTexts t = textsOf(file.faults[i]);
                // The comma goes before every fault but the first, so an empty list gives `[]`.
                out += (i > 0 ? ", " : "") + std::string("{\"field\": ") + jsonString(t.field) +
                       ", \"label\": " + jsonString(t.label) + ", \"message\": " + jsonString(t.message) +
                       '}';
            }
            out += "]}\n";
            break;
        }
        case CheckFormat::Csv: {
            const std::string ok = file.passed() ? "true" : "false";
            // A file without faults still gets one row, with its last three cells empty; one with
            // 3 faults gets three rows, each repeating path, result and error.
            if (file.faults.empty()) {
                out += csvLine({path, ok, error, "", "", ""});
            }
            for (const Fault& fault : file.faults) {
                const FaultTexts t = textsOf(fault);
                out += csvLine({path, ok, error, t.field, t.label, t.message});
            }
            break;
        }
    }
    return out;
}

std::string CheckWriter::summary() const {
    return checkSummary(counts_).toStdString();
}

}  // namespace qelvane::panel
