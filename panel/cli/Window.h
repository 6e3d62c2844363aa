#pragma once
// The programs qelvane-panel hands over to: the window, a program of its own so that the commands never
// load Qt Widgets and a server without a desktop installs the command line alone; and the commands over
// the store, a program of their own so that checking files loads none of what the store, the table and
// the booklet need (their libraries take longer to load than checking thousands of files).

namespace qelvane::panel {

// The window's program, installed beside qelvane-panel.
constexpr const char* kWindowProgram = "qelvane-panel-window";

// Replaces this process with the window's program, beside this one or else on the search path, with
// the same arguments; returns the exit status only when it cannot be started, having said why.
int startWindow(int argc, char* argv[]);

// Replaces this process with the program of the store's commands (add, table, booklet, invite), beside
// this one or where it is installed, with the same arguments; returns the exit status only when it
// cannot be started, having said why.
int startStoreCommand(int argc, char* argv[]);

}  // namespace qelvane::panel
