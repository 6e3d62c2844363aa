#pragma once
// qelvane-panel without a command opens the window, which is a program of its own, so that the commands
// never load Qt Widgets and a server without a desktop installs the command line alone.

namespace qelvane::panel {

// The window's program, installed beside qelvane-panel.
constexpr const char* kWindowProgram = "qelvane-panel-window";

// Replaces this process with the window's program, beside this one or else on the search path, with
// the same arguments; returns the exit status only when it cannot be started, having said why.
int startWindow(int argc, char* argv[]);

}  // namespace qelvane::panel
