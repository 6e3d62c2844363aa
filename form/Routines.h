#pragma once
// The routines of the entry form itself: start-up state, the lock routine, the character counter,
// the speciality cascade, the language chooser and technical support.

#include "form/Form.h"
#include "form/Ui.h"
#include "text/Text.h"

#include <filesystem>
#include <string_view>

namespace qelvane {

// The application title, "Qelvane".
const Text& applicationTitle();
// "Qelvane " followed by the file's name without its folder.
Text captionForFile(const std::filesystem::path& path);

// The state the window opens in, which new data restores: each text field holds its sample text, no
// drop-down has a choice, the memo is empty; unlocked, no data file, the title as caption. Only what
// differs is set, so a form in that state hears of no change. The language chooser and the items of
// comboBox7 are left as they are, and the lock routine does not run.
void restoreStartState(Form& form);
// Creation handler of the main window: the form opens in its start state, unlocked.
void FormCreate(Form& form);
// Applies formLocked: entry controls 1 to 59, btnCheck's caption, print preview; then the counter.
void jieMianChange(Form& form);

// Character count of a text: Chinese characters, half- and full-width letters and digits.
int GetChineseCount(const Text& text);
int GetChineseCount(std::string_view text);
// What a line adds to the count of a text in which CR LF follows it: GetChineseCount(line + CR LF).
int countBeforeLineBreak(std::string_view line);
// Writes the memo's count into Label28, red above 300, black otherwise.
void showCount(Form& form);
void Memo1KeyUp(Form& form);
void Memo1MouseUp(Form& form);

// Fills comboBox7 with the row of the second-level catalogue, no item chosen; nothing happens when the
// row is negative (no first-level choice). A row past the last leaves comboBox7 empty.
void loadCode(Form& form, int row);
// The person chose an item of comboBox6 (never raised by the program).
void comboBox6Change(Form& form);
// Shows or hides the language check list; on hiding writes the checked languages into edit7.
void Button2Click(Form& form);

// Technical support: the contact, as set for the deployment, in a plain box.
void btnAboutClick(Form& form, Ui& ui);

}  // namespace qelvane
