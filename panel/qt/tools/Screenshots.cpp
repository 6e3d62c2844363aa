// Takes the README's pictures of the panel's window: the whole store, a filter applied, and an expert
// with faults selected. A few rows get a review status and a note first, through the table as a
// person would give them.
//   qelvane-panel-screenshots STORE FOLDER_OF_FILES OUTPUT_FOLDER

#include "panel/qt/ExpertModel.h"
#include "panel/qt/PanelWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;
using qelvane::panel::ExpertModel;
using qelvane::panel::PanelWindow;
using qelvane::panel::ReviewStatus;
using qelvane::panel::statusText;
using qelvane::panel::Verdict;
using qelvane::panel::verdictWord;

namespace {

// Runs the window's events until its table has been counted and every row read by the model's thread;
// false when that did not come.
bool settle(const PanelWindow& window) {
    const ExpertModel* model = window.model();
    const bool read = QTest::qWaitFor(
        [model] {
            bool all = model != nullptr && !model->counting();
            for (int row = 0; all && row < model->rowCount(); ++row) {
                all = model->fileAt(row).has_value();
            }
            return all;
        },
        60000);
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    if (!read) {
        std::fputs("the table's rows were not all read\n", stderr);
    }
    return read;
}

bool shoot(PanelWindow& window, const QString& path) {
    return settle(window) && window.grab().save(path);
}

int firstRowWith(const ExpertModel& model, int column, const QString& text) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, column).data().toString().contains(text)) {
            return row;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(u"Qelvane"_s);
    QApplication::setApplicationName(u"QelvanePanelScreenshots"_s);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: qelvane-panel-screenshots STORE FOLDER_OF_FILES OUTPUT_FOLDER\n", stderr);
        return 64;
    }
    PanelWindow window(args[1]);
    window.resize(1500, 900);
    window.show();
    QSignalSpy finished(&window, &PanelWindow::addingFinished);
    if (!window.addPaths({args[2]}) || !finished.wait(600000)) {
        std::fputs("the files could not be added\n", stderr);
        return 1;
    }
    if (!settle(window)) {
        return 1;
    }
    ExpertModel& model = *window.model();
    const QStringList notes = {u"电话待核实"_s, u"单位盖章不清，已电话联系"_s, u"材料齐全"_s};
    for (int row = 1; row < model.rowCount() && row < 40; row += 3) {
        const bool passed =
            model.index(row, ExpertModel::VerdictColumn).data().toString() == verdictWord(Verdict::Passed);
        model.setData(model.index(row, ExpertModel::StatusColumn),
                      statusText(passed ? ReviewStatus::Approved : ReviewStatus::Returned), Qt::EditRole);
        model.setData(model.index(row, ExpertModel::NoteColumn), notes[(row / 3) % notes.size()],
                      Qt::EditRole);
    }
    QTableView& table = *window.table();
    table.selectRow(1);
    const QString out = args[3] + u"/"_s;
    bool ok = shoot(window, out + u"panel-window.png"_s);

    // Faults in the province of the first expert with faults, so that the filter shows some.
    QString province;
    for (int row = 0; row < model.rowCount() && province.isEmpty(); ++row) {
        const QString verdict = model.index(row, ExpertModel::VerdictColumn).data().toString();
        if (verdict != verdictWord(Verdict::Passed) &&
            !verdict.startsWith(verdictWord(Verdict::Unreadable))) {
            province = model.index(row, ExpertModel::ProvinceColumn).data().toString();
        }
    }
    window.provinceFilter()->setCurrentText(province);
    window.verdictFilter()->setCurrentText(verdictWord(Verdict::Faults));
    if (!settle(window)) {
        return 1;
    }
    table.selectRow(0);
    ok = shoot(window, out + u"panel-filtered.png"_s) && ok;

    window.provinceFilter()->setCurrentIndex(0);
    window.verdictFilter()->setCurrentIndex(0);
    window.searchBox()->setText(u"研究所"_s);
    QTest::qWait(300);
    if (!settle(window)) {
        return 1;
    }
    table.selectRow(firstRowWith(model, ExpertModel::VerdictColumn, u"手机"_s));
    ok = shoot(window, out + u"panel-selected.png"_s) && ok;
    return ok ? 0 : 1;
}
