#pragma once
// qelvane-panel without a command: the panel's window.

#include <QString>

namespace qelvane::panel {

// Shows the window over the store at `location`, or the one chosen last time when it is empty, and
// runs until the window is closed; returns the program's exit status.
int runPanelWindow(int& argc, char** argv, const QString& location);

}  // namespace qelvane::panel
