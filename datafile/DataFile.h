#pragma once
// The expert data file (".si"): one line per stored entry control in index order, the memo over as
// many lines as it holds, then the lock flag ("-1" or "0") and the version "v3.0"; code page 936
// bytes, CR LF after every line.

#include "files/FileSystem.h"
#include "form/Form.h"
#include "form/Ui.h"
#include "text/Text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qelvane {

// The value a control contributes to the file (a text, or a drop-down's chosen item), or nothing for a
// control that is not stored.
std::optional<std::string_view> storedValue(const Form& form, int index);

// The file's bytes for the form as it stands.
std::string outputText(const Form& form);
// The largest data file read: far above any form filled in by a person, and what the window can hold.
constexpr std::uint64_t kLargestDataFile = std::uint64_t{512} << 20;

// Writes the form into the file, creating it or replacing it whole. When it cannot, an existing file
// is left as it was. Changes nothing in the form.
Result<> output(const Form& form, FileSystem& files, const std::filesystem::path& path);

// Fills the form from a file's bytes as read from `path`: the controls line by line, then the lock
// flag, the caption, currentFileName and the lock routine. False at the first failure, with what was
// read so far left in the controls and the lock state, caption and currentFileName as they were.
bool loadFromBytes(Form& form, std::string_view bytes, const std::filesystem::path& path);
// Reads the file into the form; any failure is reported by "导入失败。" in a plain box. A failed
// reading that put lines into the form leaves it without a file name, the caption back to the title.
void load(Form& form, Ui& ui, FileSystem& files, const std::filesystem::path& path);

// A draft of the form is what the data file would hold. The question put at start when a run that did
// not end normally left one: "上次程序未正常退出，是否恢复当时填写的内容？".
const Text& draftQuestion();
// Whether a draft's bytes read as a form (a draft that does not is of no use to anyone).
bool isReadableDraft(std::string_view bytes);
// Fills the form from a readable draft: its values, unlocked, without a data file, the title as caption,
// then the lock routine.
void restoreDraft(Form& form, std::string_view bytes);

// The lock flag line as a truth value: a decimal number (true when not zero), else "True" or "False"
// in any letter case; nothing for any other text.
std::optional<bool> parseLockFlag(std::string_view line);

}  // namespace qelvane
