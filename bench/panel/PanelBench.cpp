// The panel's booklet and table: the booklet's cost per page for 10 and for 1,000 experts against the
// form preview's PDF save of one page, and the XLSX table of 10,000 rows against the same cells as CSV.

#include "datafile/DataFile.h"
#include "panel/Fields.h"
#include "panel/Table.h"
#include "panel/review/ExpertTable.h"
#include "panel/review/Review.h"
#include "report/Build.h"
#include "report/Prepare.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "testing/ValidForm.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace qelvane::panel {
namespace {

// A memo of the given length whose characters follow from `seed`, as different from expert to expert
// as real memos are.
Text memoOf(int seed, int characters) {
    const std::u16string_view pool =
        u"主持完成国家重点研发计划项目发表论文获得省部级科技进步奖制定行业标准研究痕迹检验新方法";
    std::u16string memo;
    // Multiplying by a large odd constant spreads neighbouring seeds far apart, and adding 1 gives
    // seed 0 a state of 1. The arithmetic is unsigned, so it wraps instead of overflowing, and the
    // same seed always gives the same memo.
    auto state = static_cast<unsigned>(seed) * 2654435761u + 1;
    for (int i = 0; i < characters; ++i) {
        state = state * 1103515245u + 12345u;
        // The index comes from the upper bits because the low bits of such a generator repeat
        // after a few steps. For seed 0 the first state is 1103527590, which shifted right by 16
        // is 16838, and 16838 % 43 picks index 25 of the 43 characters. Each pool character is a
        // single UTF-16 unit, so indexing never splits one.
        memo += pool[(state >> 16) % pool.size()];
    }
    // The result is dereferenced without a test, so the pool may hold only characters that
    // fromUtf16 can convert.
    return *fromUtf16(memo);
}

// An expert's form, a little different for each number.
Form expertForm(int n) {
    Form form;
    checktest::fillValidForm(form);
    const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵"};
    // The surname repeats every 8 experts, so the number after it is what tells the names apart. n
    // must not be negative, as it indexes the array.
    form.setText(idx::edit1, gbk(std::string(surnames[n % 8]) + "专家") + decimal(n));
    // The sum keeps eight digits while n stays below 90,000,000, so n = 42 gives the eleven digits
    // 13810000042.
    form.setText(idx::edit26, Text("138" + std::to_string(10000000 + n)));
    // Memo lengths run from 150 to 269 characters and repeat every 120 experts, so n = 130 gives
    // 160.
    form.setText(idx::Memo1, memoOf(n, 150 + n % 120));
    return form;
}

// The member order matters: review is destroyed before dir, so the store is closed before its
// temporary folder is deleted.
struct MadeStore {
    QTemporaryDir dir;
    std::unique_ptr<Review> review;
};

// The stores made so far; they are closed before the application ends.
std::map<int, std::unique_ptr<MadeStore>>& madeStores() {
    static std::map<int, std::unique_ptr<MadeStore>> made;
    return made;
}

// A store holding `experts` experts, made once per size.
Review& storeOf(int experts) {
    // Looking up a new size inserts a null pointer, which the test below takes as the sign to
    // build the store.
    auto& entry = madeStores()[experts];
    if (!entry) {
        entry = std::make_unique<MadeStore>();
        const std::filesystem::path folder = entry->dir.filePath(QStringLiteral("files")).toStdString();
        std::filesystem::create_directories(folder);
        for (int n = 0; n < experts; ++n) {
            (void)nativeFileSystem().replace(folder / ("expert" + std::to_string(n) + ".si"),
                                             outputText(expertForm(n)));
        }
        entry->review =
            Review::open(entry->dir.filePath(QStringLiteral("panel.sqlite")), Review::Access::Write).value();
        (void)entry->review->add({folder});
    }
    return *entry->review;
}

void BM_BookletPerPage(benchmark::State& state) {
    const int experts = static_cast<int>(state.range(0));
    Review& review = storeOf(experts);
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath(QStringLiteral("booklet.pdf")).toStdString();
    // One page for each expert plus one for each started group of 36: 10 experts make 11 pages,
    // and 1,000 make 1000 + 28 = 1028.
    const int pages = experts + (experts + 35) / 36;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!review.writeBooklet(path, {}, nativeFileSystem())) {
            state.SkipWithError("the booklet could not be written");
            break;
        }
        // Nanoseconds become seconds and are divided by the pages, so the reported time is per
        // page although a whole booklet is written. This is why the registration below asks for
        // manual time.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9 / static_cast<double>(pages));
    }
}
BENCHMARK(BM_BookletPerPage)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The baseline: the form preview's PDF save of one expert's page.
void BM_PreviewPdfOnePage(benchmark::State& state) {
    report::Report report = report::loadTemplate();
    report::buildReport(report, expertForm(1));
    // Loading, building and preparing are done once before the loop, which leaves only the PDF
    // save in the measured time.
    const report::PreparedReport prepared = *report::prepareReport(report);
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath(QStringLiteral("page.pdf")).toStdString();
    for (auto _ : state) {
        if (!report::savePdf(prepared, path, nativeFileSystem())) {
            state.SkipWithError("the PDF could not be written");
            break;
        }
    }
}
BENCHMARK(BM_PreviewPdfOnePage)->Unit(benchmark::kMillisecond);

// 10,000 rows of an expert's cells, as the table holds them.
const std::vector<std::vector<std::string>>& tableRows() {
    // Built on the first call and shared by both table benchmarks, so they write identical cells.
    static const std::vector<std::vector<std::string>> rows = [] {
        std::vector<std::vector<std::string>> all;
        for (int n = 0; n < 10000; ++n) {
            const Form form = expertForm(n);
            std::vector<std::string> cells;
            for (const StoredField& field : storedFields()) {
                // A field without a stored value becomes an empty cell, which keeps the later
                // cells in their columns.
                cells.push_back(toUtf8(Text(storedValue(form, field.index).value_or(std::string_view()))));
            }
            for (const char* extra : {"/srv/panel/files/expert.si", "通过", "", "待审", "", "1"}) {
                cells.emplace_back(extra);
            }
            all.push_back(std::move(cells));
        }
        return all;
    }();
    return rows;
}

// Both formats go through this one routine and differ only in the file name, from which
// tableWriterFor has to tell them apart. The rows are fetched before the loop, so making them is
// not timed.
void writeTable(benchmark::State& state, const char* name) {
    const auto& rows = tableRows();
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath(QString::fromUtf8(name)).toStdString();
    for (auto _ : state) {
        const std::unique_ptr<TableWriter> writer = tableWriterFor(path, nativeFileSystem());
        bool ok = static_cast<bool>(writer->header(tableHeader()));
        for (const auto& row : rows) {
            // After a failure the remaining rows are skipped, and finish() below is not called
            // either.
            ok = ok && static_cast<bool>(writer->row(row));
        }
        if (!ok || !writer->finish()) {
            state.SkipWithError("the table could not be written");
            break;
        }
    }
}

void BM_TableXlsx(benchmark::State& state) {
    writeTable(state, "experts.xlsx");
}
BENCHMARK(BM_TableXlsx)->Unit(benchmark::kMillisecond);

void BM_TableCsv(benchmark::State& state) {
    writeTable(state, "experts.csv");
}
BENCHMARK(BM_TableCsv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelvane::panel

int main(int argc, char** argv) {
    // The platform must be chosen before the application object is constructed, since Qt reads the
    // variable then. A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The map is a static and would otherwise outlive app, which is destroyed when main returns.
    qelvane::panel::madeStores().clear();
    return 0;
}
