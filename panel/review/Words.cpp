/*
 * Turns check and scan results into the Chinese sentences shown to users. A verdict is derived
 * from an examination, then worded by one function that the count, failure and check texts reuse,
 * so their wording stays the same. Field names become labels before they are put in front of fault
 * messages. Nothing here keeps state.
 */
#include "panel/review/Words.h"

#include "panel/Fields.h"
#include "text/qt/QtText.h"

namespace qelvane::panel {

using namespace Qt::StringLiterals;

QString fieldLabel(const QString& field) {
    const StoredField* stored = storedFieldNamed(field.toStdString());
    return stored != nullptr ? toQString(stored->label) : QString();
}

Verdict verdictOf(const Examination& file) {
    // Readability is tested first: an unreadable file with no faults listed would otherwise count
    // as passed.
    return !file.readable() ? Verdict::Unreadable : file.faults.empty() ? Verdict::Passed : Verdict::Faults;
}

QString verdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::Passed:
            return u"通过"_s;
        case Verdict::Faults:
            return u"有问题"_s;
        case Verdict::Unreadable:
            break;
    }
    return u"无法读取"_s;
}

QString verdictSummary(Verdict verdict, int faultCount) {
    return verdict == Verdict::Faults ? u"有 %1 处问题"_s.arg(faultCount) : verdictWord(verdict);
}

QString unreadableText(const QString& reason) {
    return verdictWord(Verdict::Unreadable) + u"："_s + reason;
}

QString faultsHeading(std::size_t count) {
    return u"内容检查发现 %1 处问题："_s.arg(count);
}

QString faultText(const QString& label, const QString& message) {
    return label.isEmpty() ? message : label + u"："_s + message;
}

QString firstFaultText(const FileRow& row) {
    // Without this test, a row with no fault but a labelled field would show the label and a bare
    // colon.
    return row.firstFault.isEmpty() ? QString() : faultText(fieldLabel(row.firstFaultField), row.firstFault);
}

QString checkSummary(const CheckCounts& c) {
    // Each arg() fills the lowest marker left, so the calls must keep this order. Unread folders
    // stay out of the total: 2 passed, 1 faulty, 0 unreadable and 4 folders give 3 files.
    QString text = u"共 %1 个文件：%2 %3，%4 %5，%6 %7。"_s.arg(c.passed + c.faulty + c.unreadable)
                       .arg(verdictWord(Verdict::Passed))
                       .arg(c.passed)
                       .arg(verdictWord(Verdict::Faults))
                       .arg(c.faulty)
                       .arg(verdictWord(Verdict::Unreadable))
                       .arg(c.unreadable);
    if (c.unreadFolders > 0) {
        text += u"另有 %1 个文件夹无法读取，其中的文件未检查。"_s.arg(c.unreadFolders);
    }
    return text;
}

QString addSummary(const ScanSummary& s, const std::optional<StoreCounts>& counts) {
    // The sentence stays open, without its full stop, so that the optional missing and changing
    // counts can join it.
    QString text =
        u"文件：新增 %1 个，更新 %2 个，未变 %3 个，已消失 %4 个；其中无法读取 %5 个"_s.arg(s.added)
            .arg(s.updated)
            .arg(s.unchanged)
            .arg(s.vanished)
            .arg(s.unreadable);
    if (!s.missingFiles.isEmpty()) {
        text += u"，找不到 %1 个"_s.arg(s.missingFiles.size());
    }
    if (!s.changingFiles.isEmpty()) {
        text += u"，读取时一直在改动的 %1 个"_s.arg(s.changingFiles.size());
    }
    text += u"。"_s;
    // Moved files are already among the added ones, so this explains that count and adds nothing
    // to it.
    if (s.moved > 0) {
        text +=
            u"新增的文件中有 %1 个是换了位置的旧文件，审核状态和备注已随之带过来，旧位置标为已消失。"_s.arg(
                s.moved);
    }
    if (counts) {
        text += u"库中现有专家 %1 位，文件 %2 个。"_s.arg(counts->experts).arg(counts->files);
    }
    return text;
}

}  // namespace qelvane::panel
