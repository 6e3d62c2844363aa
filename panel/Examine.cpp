#include "panel/Examine.h"

#include "check/Completeness.h"
#include "check/ContentCheck.h"
#include "datafile/DataFile.h"
#include "files/Failure.h"
#include "panel/Fields.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace qelvane::panel {
namespace {

// Answers every question with No and records the boxes of one check. The position of a box names its
// field: the message point of a field is its index.
class RecordingUi : public Ui {
  public:
    struct Box {
        int index;
        Text text;
        bool question = false;  // asked, not told: the window's offer to replace full-width digits
    };
    std::vector<Box> boxes;
    int fieldOfPlainBoxes = -1;

    void message(const Text& text) override { boxes.push_back({fieldOfPlainBoxes, text}); }
    void warning(const Text& text, std::optional<Point> at) override { record(text, at); }
    void error(const Text& text, std::optional<Point> at) override { record(text, at); }
    bool confirm(const Text& text, std::optional<Point> at) override {
        record(text, at);
        boxes.back().question = true;
        return false;
    }
    std::optional<std::filesystem::path> openFile() override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path&) override {
        return std::nullopt;
    }
    Point fieldMessagePoint(int index) override { return Point{index, 0}; }

  private:
    void record(const Text& text, std::optional<Point> at) {
        boxes.push_back({at ? at->x : fieldOfPlainBoxes, text});
    }
};

// What the window asks about a field's full-width digits ("…替换为"1"吗？"), said as a batch, which asks
// nobody, says it: the digits found and what they should be.
Text fullWidthDigitsFound(const Text& fieldText) {
    constexpr std::u16string_view kFullWidth = u"０１２３４５６７８９";
    std::u16string found;
    std::string halfWidth;
    for (char16_t c : toUtf16(fieldText)) {
        if (const std::size_t digit = kFullWidth.find(c); digit != std::u16string_view::npos) {
            found.push_back(c);
            halfWidth.push_back(static_cast<char>('0' + digit));
        }
    }
    return gbk("发现全角数字“") + fromUtf16(found).value_or(Text()) + gbk("”，应为半角数字“") +
           Text(halfWidth) + gbk("”。");
}

class FaultList {
  public:
    bool has(int index) const {
        return std::any_of(faults_.begin(), faults_.end(), [&](const Fault& f) { return f.index == index; });
    }
    // The first box of each field not yet at fault.
    void take(const RecordingUi& ui, const Form& form) {
        for (const RecordingUi::Box& box : ui.boxes) {
            if (!has(box.index)) {
                faults_.push_back(
                    {box.index, box.question ? fullWidthDigitsFound(form.text(box.index)) : box.text});
            }
        }
    }
    std::vector<Fault> release() { return std::move(faults_); }

  private:
    std::vector<Fault> faults_;
};

}  // namespace

std::vector<Fault> contentFaults(Form& form) {
    FaultList faults;
    // The completeness walk stops at an empty field; it goes on from the field after it.
    for (int from = 0; from < form.count();) {
        RecordingUi ui;
        const bool complete = checkNullAndShuZi(form, ui, from);
        faults.take(ui, form);
        if (complete || ui.boxes.empty()) {
            break;
        }
        from = ui.boxes.back().index + 1;
    }
    for (const FieldCheck& check : fieldChecks()) {
        if (faults.has(check.index)) {
            continue;
        }
        RecordingUi ui;
        ui.fieldOfPlainBoxes = check.index;
        if (!check.run(form, ui, check.index)) {
            faults.take(ui, form);
        }
    }
    return faults.release();
}

namespace {

// A form of this thread's own, as the window opens: a file's reading and check change it, so each
// file starts from a copy of the opening state, into the lists and texts the last file left.
Form& freshForm() {
    static const Form opening;
    thread_local Form form;
    form = opening;
    return form;
}

}  // namespace

Examination examineBytes(const std::filesystem::path& path, std::string bytes) {
    Examination result;
    result.path = path;
    result.size = bytes.size();
    Form& form = freshForm();
    if (bytes.empty()) {
        result.error = gbk("文件是空的，不是专家信息文件。");
        return result;
    }
    if (!loadFromBytes(form, bytes, path)) {
        result.error = gbk("导入失败：不是完整的专家信息文件。");
        return result;
    }
    result.bytes = std::move(bytes);
    result.locked = form.formLocked;
    for (const StoredField& field : storedFields()) {
        result.values.emplace_back(storedValue(form, field.index).value_or(std::string_view()));
    }
    result.faults = contentFaults(form);
    return result;
}

Examination examineFile(const std::filesystem::path& path, FileSystem& files,
                        const FileSystem::BeforeReading& beforeReading) {
    Result<FileContent> content = files.readStable(path, kLargestDataFile, beforeReading);
    if (!content || !content.value().settled) {
        Examination failed;
        failed.path = path;
        failed.changing = content.ok();
        failed.error = content ? files::failure(files::kCannotOpen, path,
                                                gbk("文件在读取时一直在改动，请等写入它的程序结束后再试。"))
                                     .message()
                               : content.error().message();
        return failed;
    }
    Examination result = examineBytes(path, std::move(content.value().bytes));
    result.modifiedNs = content.value().modifiedNs;
    return result;
}

int batchStatus(bool anyUnreadable, bool anyFaults) {
    return anyUnreadable ? 2 : anyFaults ? 1 : 0;
}

}  // namespace qelvane::panel
