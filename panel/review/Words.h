#pragma once
// The panel's words for what the check found and what a command did, in one place for the command
// line, the window, the table and the booklet.

#include "panel/Examine.h"
#include "panel/store/Records.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace qelvane::panel {

// The window's label of a stored control ("edit2"); empty for a name that is no stored control.
QString fieldLabel(const QString& field);

// A file's verdict as the check decides it.
Verdict verdictOf(const Examination& file);

// The verdict as the filters and the check's lines name it: "通过", "有问题", "无法读取".
QString verdictWord(Verdict verdict);
// The verdict with its count, as the table and the booklet's contents give it: "通过", "有 3 处问题",
// "无法读取".
QString verdictSummary(Verdict verdict, int faultCount);
// Why a file could not be read: "无法读取：" and the reason.
QString unreadableText(const QString& reason);
// The heading over a file's faults: "内容检查发现 3 处问题：".
QString faultsHeading(std::size_t count);
// A fault with the label of its field before the message ("出生年月：…"); the message alone when the
// field has no label.
QString faultText(const QString& label, const QString& message);
// The first fault of a row as the table and the window show it, its field's label first.
QString firstFaultText(const FileRow& row);

// What check found: files by verdict, and the folders it could not read, which are no files.
struct CheckCounts {
    std::size_t passed = 0, faulty = 0, unreadable = 0, unreadFolders = 0;
};
// "共 3 个文件：通过 1，有问题 1，无法读取 1。", and the unread folders apart.
QString checkSummary(const CheckCounts& counts);

// How many experts and files a store holds after adding.
struct StoreCounts {
    int experts = 0, files = 0;
};
// What adding did to the files, then what the store holds, experts and files apart (left out when
// it could not be counted).
QString addSummary(const ScanSummary& summary, const std::optional<StoreCounts>& counts);

}  // namespace qelvane::panel
