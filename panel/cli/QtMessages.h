#pragma once
// Qt's own warnings (a connection still in use, a runtime folder that is not set) mean nothing to the
// secretary and would hide the program's messages, or fill a server's log: only a critical fault is told,
// on standard error, after the program's name.

namespace qelvane::panel {

// `program` must outlive the process's use of Qt (a string literal).
void keepQtWarningsOff(const char* program);

}  // namespace qelvane::panel
