// The panel's window over a store of 1,000 and of 100,000 files: opening it (until the table has
// painted its first screen) and scrolling through all rows in jumps that land on rows never read
// before (the worst frame of such a scroll). The baseline of the scroll is a bare QTableView over an
// in-memory model of the same rows, scrolled the same way; adding 10,000 files in the worker thread is
// measured by the worst frame of the window meanwhile, against the same window idle.

#include "panel/qt/ExpertModel.h"
#include "panel/qt/PanelWindow.h"
#include "panel/qt/RowSource.h"
#include "panel/review/Intake.h"
#include "panel/store/Sql.h"
#include "panel/tests/Samples.h"
#include "text/qt/QtText.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>

namespace qelvane::panel {
namespace {

using namespace Qt::StringLiterals;

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// Writes `count` expert files, each a different person, into a new folder.
QString writeFiles(const QString& name, int count) {
    QString folder = workDir().filePath(name);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const std::string bytes = testing::sampleFile([&](Form& f) {
            f.setText(idx::edit1, gbk("专家") + Text(std::to_string(i)));
            f.setItemIndex(idx::ComboBox9, 1 + i % 30);
            f.setText(idx::edit26, Text(std::to_string(13800000000LL + i)));
        });
        std::ofstream(toPath(folder + u"/e%1.si"_s.arg(i)), std::ios::binary) << bytes;
    }
    return folder;
}

// A store of `rows` files: 200 real ones added by the store, copied under other names by SQL.
QString storeOf(int rows) {
    static std::map<int, QString> made;
    if (const auto found = made.find(rows); found != made.end()) {
        return found->second;
    }
    QString location = workDir().filePath(u"store-%1.sqlite"_s.arg(rows));
    std::unique_ptr<Store> store = Store::open(location);
    (void)Intake(*store).addFiles({toPath(writeFiles(u"seed-%1"_s.arg(rows), 200))});
    const QSqlRecord record = store->database().record(u"expert_file"_s);
    QStringList columns;
    for (int i = 0; i < record.count(); ++i) {
        columns << record.fieldName(i);
    }
    columns.removeAll(u"id"_s);
    QStringList copied = columns;
    copied.replaceInStrings(QRegularExpression(u"^path$"_s), u"path || '-' || n"_s);
    sql::exec(store->database(),
              u"WITH RECURSIVE copy(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM copy WHERE n < %1) "
              "INSERT INTO expert_file (%2) SELECT %3 FROM expert_file, copy"_s.arg(rows / 200 - 1)
                  .arg(columns.join(u", "_s), copied.join(u", "_s)));
    made[rows] = location;
    return location;
}

// Runs the window's events until the model has counted its query and read the row; the rows come from
// the model's reading thread.
void waitForRow(const ExpertModel& model, int row) {
    while (model.counting() || (row < model.rowCount() && !model.fileAt(row))) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_OpenPanelWindow(benchmark::State& state) {
    const QString location = storeOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PanelWindow window(location);
        window.show();
        QApplication::processEvents();
        waitForRow(*window.model(), 0);  // counted, and the first rows on the screen
        window.table()->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
        if (window.model()->rowCount() != state.range(0)) {
            state.SkipWithError("the window does not show every file");
            break;
        }
    }
}
BENCHMARK(BM_OpenPanelWindow)
    ->ArgName("rows")
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Scrolls the view through all its rows in 400 jumps and returns the slowest frame, in seconds.
double worstScrollFrame(QTableView& view) {
    QScrollBar* bar = view.verticalScrollBar();
    double worst = 0;
    constexpr int kJumps = 400;
    for (int jump = 1; jump <= kJumps; ++jump) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * jump / kJumps));
        view.viewport()->repaint();
        worst = std::max(worst, static_cast<double>(clock.nsecsElapsed()) * 1e-9);
    }
    return worst;
}

void BM_ScrollPanelTable(benchmark::State& state) {
    const QString location = storeOf(100000);
    for (auto _ : state) {
        state.PauseTiming();
        PanelWindow window(location);
        window.show();
        QApplication::processEvents();
        state.ResumeTiming();
        state.SetIterationTime(worstScrollFrame(*window.table()));
    }
}
// A few scrolls each: the clock counts only the worst frame, so the library's own choice (until that sum
// reaches its minimum time) would scroll hundreds of times.
BENCHMARK(BM_ScrollPanelTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows' shown texts, all in memory.
class MemoryModel : public QAbstractTableModel {
  public:
    explicit MemoryModel(std::vector<std::array<QString, ExpertModel::ColumnCount>> rows)
        : rows_(std::move(rows)) {}
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return ExpertModel::ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(rows_[static_cast<std::size_t>(index.row())]
                                                       [static_cast<std::size_t>(index.column())])
                                       : QVariant();
    }

  private:
    std::vector<std::array<QString, ExpertModel::ColumnCount>> rows_;
};

void BM_ScrollBareTableInMemory(benchmark::State& state) {
    // The bare view paints the same cells as the window's table: its size, rows and column widths.
    QSize size;
    int rowHeight = 0;
    std::array<int, ExpertModel::ColumnCount> widths{};
    {
        PanelWindow window(storeOf(100000));
        window.show();
        QApplication::processEvents();
        size = window.table()->size();
        rowHeight = window.table()->verticalHeader()->defaultSectionSize();
        for (int column = 0; column < ExpertModel::ColumnCount; ++column) {
            widths[static_cast<std::size_t>(column)] = window.table()->columnWidth(column);
        }
    }
    const std::unique_ptr<Review> review = Review::open(storeOf(100000), Review::Access::Read).value();
    ExpertModel source(*review, reviewRows(storeOf(100000)));
    source.refresh();
    waitForRow(source, 0);
    std::vector<std::array<QString, ExpertModel::ColumnCount>> rows(
        static_cast<std::size_t>(source.rowCount()));
    for (int row = 0; row < source.rowCount(); ++row) {
        waitForRow(source, row);
        for (int column = 0; column < ExpertModel::ColumnCount; ++column) {
            rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                source.index(row, column).data().toString();
        }
    }
    MemoryModel model(std::move(rows));
    if (model.rowCount() != 100000) {
        state.SkipWithError("the rows were not all read");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTableView view;
        view.setModel(&model);
        view.setWordWrap(false);
        view.verticalHeader()->setDefaultSectionSize(rowHeight);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        for (int column = 0; column < ExpertModel::ColumnCount; ++column) {
            view.setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
        }
        view.resize(size);
        view.show();
        QApplication::processEvents();
        state.ResumeTiming();
        state.SetIterationTime(worstScrollFrame(view));
    }
}
BENCHMARK(BM_ScrollBareTableInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The slowest gap between the ticks of a 5 ms timer while `busy` runs in the event loop, in seconds.
template <typename Wait>
double worstFrameWhile(Wait wait) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    wait();
    return static_cast<double>(worst) * 1e-9;
}

void BM_FrameWhileAdding10000(benchmark::State& state) {
    static const QString files = writeFiles(u"adding"_s, 10000);
    for (auto _ : state) {
        state.PauseTiming();
        const QString location =
            workDir().filePath(u"adding-%1.sqlite"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        PanelWindow window(location);
        window.show();
        QApplication::processEvents();
        QSignalSpy finished(&window, &PanelWindow::addingFinished);
        state.ResumeTiming();
        const double worst = worstFrameWhile([&] {
            window.addPaths({files});
            finished.wait(600000);
        });
        state.SetIterationTime(worst);
        if (window.model() != nullptr) {
            waitForRow(*window.model(), 0);
        }
        if (finished.isEmpty() || window.model() == nullptr || window.model()->rowCount() != 10000) {
            state.SkipWithError("the files were not all added");
            break;
        }
    }
}
BENCHMARK(BM_FrameWhileAdding10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FrameWhileIdle(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        PanelWindow window(storeOf(1000));
        window.show();
        QApplication::processEvents();
        state.ResumeTiming();
        // An event loop as the adding's wait runs (QTest::qWait would sleep 10 ms at a time).
        state.SetIterationTime(worstFrameWhile([] {
            QEventLoop loop;
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
        }));
    }
}
BENCHMARK(BM_FrameWhileIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qelvane::panel

int main(int argc, char** argv) {
    using namespace Qt::StringLiterals;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Qelvane"_s);
    QCoreApplication::setApplicationName(u"QelvanePanelBench"_s);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       qelvane::panel::workDir().filePath(u"settings"_s));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
