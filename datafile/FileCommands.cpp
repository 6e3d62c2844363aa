/*
 * Carries out the file commands of the panel on a Form, with questions and notices going through
 * the Ui. Import, export and save each have a short form that passes nativeServices() to the full
 * form, so a caller can hand in other files and another clock. Reading ends in load, writing in
 * output by way of writeForm, and cancelling a dialog leaves both form and disk alone.
 */
#include "datafile/FileCommands.h"

#include "datafile/DataFile.h"
#include "form/Routines.h"

#include <ctime>
#include <optional>
#include <string>

namespace qelvane {
namespace {

constexpr std::string_view kDataFileExtension = ".si";

// Code page 936 text as part of a native (UTF-8) file name. Bytes that do not decode, the folder
// delimiter and the zero byte become "_", so the name stays one name in the chosen folder.
std::string fileNamePart(const Text& text) {
    std::u16string units = toUtf16(text);
    for (char16_t& u : units) {
        if ((u >= 0xD800 && u <= 0xDFFF) || u == u'/' || u == 0) {
            u = u'_';
        }
    }
    return toUtf8(units);
}

// The last two decimal digits of a value that is not negative: 7 gives "07", 59 gives "59".
std::string twoDigits(int value) {
    return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

TimeOfDay localTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
}

// Writes the form; a failure is reported in the error box and the caller shows no success message.
bool writeForm(const Form& form, Ui& ui, FileSystem& files, const std::filesystem::path& path) {
    const Result<> written = output(form, files, path);
    if (!written) {
        ui.error(written.error().message(), std::nullopt);
    }
    return written.ok();
}

}  // namespace

FileServices nativeServices() {
    return FileServices{nativeFileSystem(), localTimeOfDay};
}

// A dot counts only after the last slash, so "/a.b/c" gives nothing. A name that is all extension
// counts too: ".si" gives ".si", where extension() of std::filesystem gives an empty one.
std::string extensionOf(const std::filesystem::path& path) {
    const std::string& name = path.native();
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return name.substr(dot);
}

std::filesystem::path proposedExportName(const Text& name, TimeOfDay time) {
    return std::filesystem::path(fileNamePart(name) + " " + twoDigits(time.hour) + "时" +
                                 twoDigits(time.minute) + "分" + twoDigits(time.second) + "秒导出的数据.si");
}

void btnImportClick(Form& form, Ui& ui) {
    btnImportClick(form, ui, nativeServices());
}

void btnImportClick(Form& form, Ui& ui, const FileServices& services) {
    if (const std::optional<std::filesystem::path> chosen = ui.openFile()) {
        importPath(form, ui, *chosen, services);
    }
}

void importPath(Form& form, Ui& ui, const std::filesystem::path& path) {
    importPath(form, ui, path, nativeServices());
}

void importPath(Form& form, Ui& ui, const std::filesystem::path& path, const FileServices& services) {
    // Letter case counts: "x.SI" is refused before the file is touched.
    if (extensionOf(path) != kDataFileExtension) {
        ui.message(gbk("扩展名不正确！请选择.si类型的文件。"));
        return;
    }
    load(form, ui, services.files, path);
}

void btnSaveClick(Form& form, Ui& ui) {
    btnSaveClick(form, ui, nativeServices());
}

void btnSaveClick(Form& form, Ui& ui, const FileServices& services) {
    // Taken before the dialog opens, so the proposed name carries the moment of the click.
    const TimeOfDay now = services.clock();
    const std::optional<std::filesystem::path> chosen =
        ui.saveFile(proposedExportName(form.text(idx::edit1), now));
    if (!chosen) {
        return;
    }
    std::filesystem::path target = *chosen;
    // Appended, not exchanged: "a.txt" becomes "a.txt.si". It comes before the test for an
    // existing file, so that the question concerns the name that is written.
    if (extensionOf(target) != kDataFileExtension) {
        target += kDataFileExtension;
    }
    if (services.files.isFile(target) && !ui.confirm(gbk("文件已经存在，覆盖吗？"), std::nullopt)) {
        ui.message(gbk("没有导出数据。"));
        return;
    }
    if (writeForm(form, ui, services.files, target)) {
        ui.message(gbk("导出完毕。"));
    }
}

void ButtonSaveClick(Form& form, Ui& ui) {
    ButtonSaveClick(form, ui, nativeServices());
}

void ButtonSaveClick(Form& form, Ui& ui, const FileServices& services) {
    // Export does not set currentFileName, so a form without one proposes a name again at the next
    // save.
    if (form.currentFileName.empty()) {
        btnSaveClick(form, ui, services);
        return;
    }
    if (writeForm(form, ui, services.files, form.currentFileName)) {
        ui.message(gbk("保存完毕。"));
    }
}

void btnNewClick(Form& form, Ui& ui) {
    if (!ui.confirm(gbk("确定清空数据吗？"), std::nullopt)) {
        return;
    }
    // The start state clears the lock first; jieMianChange then brings the controls in line with
    // it.
    restoreStartState(form);
    jieMianChange(form);
}

}  // namespace qelvane
