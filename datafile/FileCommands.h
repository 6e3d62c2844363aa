#pragma once
// The file commands of the command panel: import, export, save and new data.

#include "files/FileSystem.h"
#include "form/Form.h"
#include "form/Ui.h"
#include "text/Text.h"

#include <filesystem>
#include <functional>

namespace qelvane {

struct TimeOfDay {
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

// What the commands need from the desktop besides the Ui: the files and the local time of day.
struct FileServices {
    FileSystem& files;
    std::function<TimeOfDay()> clock;
};

// The platform's files and the local clock.
FileServices nativeServices();

// Import: choose a ".si" file and read it into the form.
void btnImportClick(Form& form, Ui& ui);
void btnImportClick(Form& form, Ui& ui, const FileServices& services);
// What import does with the chosen path: the extension test, then the reading.
void importPath(Form& form, Ui& ui, const std::filesystem::path& path);
void importPath(Form& form, Ui& ui, const std::filesystem::path& path, const FileServices& services);
// Export: propose a name, choose a file, write the form into it.
void btnSaveClick(Form& form, Ui& ui);
void btnSaveClick(Form& form, Ui& ui, const FileServices& services);
// Save: write the form into currentFileName, or export when there is none.
void ButtonSaveClick(Form& form, Ui& ui);
void ButtonSaveClick(Form& form, Ui& ui, const FileServices& services);
// New data: after confirmation, sample texts back, no choices, empty memo, unlocked, no current file.
void btnNewClick(Form& form, Ui& ui);

// The part of a path's file name from its last "." on; empty when the name has no dot.
std::string extensionOf(const std::filesystem::path& path);
// The name export proposes: the name field, " hh时nn分ss秒" and "导出的数据.si", as a native file name.
std::filesystem::path proposedExportName(const Text& name, TimeOfDay time);

}  // namespace qelvane
