// The print-preview press: building, preparing and laying out the page; from the press until the
// preview has painted its page; scrolling through many pages; saving the PDF; and laying out huge
// texts.

#include "report/Build.h"
#include "report/PreparedFile.h"
#include "report/Template.h"
#include "report/qt/PageRenderer.h"
#include "report/qt/PreviewWindow.h"
#include "report/qt/PrintPreview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <string>

namespace qelvane::report {
namespace {

// A form as an expert fills it in, with a memo of about 300 characters in three paragraphs.
Form filledForm() {
    Form form;
    const std::pair<int, const char*> texts[] = {
        {idx::edit1, "张三"},
        {idx::edit2, "1968年05月"},
        {idx::edit3, "研究所所长"},
        {idx::edit4, "公安部物证鉴定中心"},
        {idx::edit5, "中国刑事科学技术协会理事"},
        {idx::edit6, "研究员"},
        {idx::edit7, "英语,德语"},
        {idx::edit9, "1986年至1990年"},
        {idx::edit10, "中国人民公安大学"},
        {idx::edit11, "刑事科学技术"},
        {idx::edit24, "痕迹检验、法医物证"},
        {idx::edit25, "010-66668888"},
        {idx::edit26, "13900001111"},
        {idx::edit27, "zhangsan@example.cn"},
    };
    for (const auto& [index, text] : texts) {
        form.setText(index, gbk(text));
    }
    for (int list : {idx::comboBox1, idx::comboBox2, idx::comboBox3, idx::comboBox4, idx::comboBox5,
                     idx::comboBox6, idx::comboBox8, idx::ComboBox9}) {
        form.setItemIndex(list, 0);
    }
    std::string memo;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
        memo += paragraph ? "\r\n" : "";
        for (int i = 0; i < 4; ++i) {
            memo += "主持国家自然科学基金项目，在 Journal of Forensic Sciences 发表论文二十篇。";
        }
    }
    form.setText(idx::Memo1, gbk(memo));
    return form;
}

PreparedReport preparedForm() {
    Report report = loadTemplate();
    buildReport(report, filledForm());
    return prepareReport(report).value();
}

void BM_BuildPrepareLayout(benchmark::State& state) {
    const Form form = filledForm();
    Report report = loadTemplate();
    for (auto _ : state) {
        buildReport(report, form);
        const PreparedReport prepared = prepareReport(report).value();
        FontBook fonts;  // a new preview measures afresh
        benchmark::DoNotOptimize(layoutPage(prepared.pages[0], fonts));
    }
}
BENCHMARK(BM_BuildPrepareLayout)->Unit(benchmark::kMicrosecond);

// Preparation alone, which a progress window would cover.
void BM_Prepare(benchmark::State& state) {
    Report report = loadTemplate();
    buildReport(report, filledForm());
    for (auto _ : state) {
        benchmark::DoNotOptimize(prepareReport(report));
    }
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMicrosecond);

// Stops the clock when the preview's page has been painted, then closes the preview.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QElapsedTimer& clock) : clock_(clock) {}
    qint64 elapsedNs = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && elapsedNs < 0) {
            auto* window = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
            if (window && watched == window->pageView()) {
                elapsedNs = clock_.nsecsElapsed();
                QTimer::singleShot(0, window, &QDialog::reject);
            }
        }
        return false;
    }

  private:
    QElapsedTimer& clock_;
};

void BM_PressToPreviewShown(benchmark::State& state) {
    const Form form = filledForm();
    PrintPreview preview;
    for (auto _ : state) {
        QElapsedTimer clock;
        FirstPaint watcher(clock);
        qApp->installEventFilter(&watcher);
        clock.start();
        preview.CreateFrRuntime(form, nullptr);
        qApp->removeEventFilter(&watcher);
        if (watcher.elapsedNs < 0) {
            state.SkipWithError("the preview never painted its page");
            break;
        }
        state.SetIterationTime(static_cast<double>(watcher.elapsedNs) * 1e-9);
    }
}
BENCHMARK(BM_PressToPreviewShown)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SavePdf(benchmark::State& state) {
    const PreparedReport prepared = preparedForm();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        if (!savePdf(prepared, path.toStdString())) {
            state.SkipWithError("the PDF could not be written");
            break;
        }
    }
}
BENCHMARK(BM_SavePdf)->Unit(benchmark::kMillisecond);

// Scrolling the preview by a page and painting what comes into view, around the middle page of a
// report of three pages (the baseline: the same pages in view, hardly any others) and of one of the
// most pages a report file may hold.
void BM_ScrollAndPaintPreview(benchmark::State& state) {
    const auto pages = static_cast<std::size_t>(state.range(0));
    PreparedReport report;
    report.pages.assign(pages, preparedForm().pages[0]);
    PreviewWindow window(std::move(report), loadTemplate().settings, Zoom{Zoom::Mode::Percent, 50});
    window.resize(900, 1000);
    window.show();
    QApplication::processEvents();
    auto* viewport = window.pageView()->parentWidget();
    auto* bar = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget())->verticalScrollBar();
    // From the middle page one page down and back.
    const int middle = static_cast<int>(window.pageRect(static_cast<int>(pages / 2) - 1).top());
    const int step = static_cast<int>(window.pageRect(0).height()) + 10;
    QImage screen(viewport->size(), QImage::Format_RGB32);
    int n = 0;
    for (auto _ : state) {
        bar->setValue(std::min(bar->maximum(), middle + (n++ % 2) * step));
        viewport->render(&screen);
    }
}
BENCHMARK(BM_ScrollAndPaintPreview)
    ->ArgName("pages")
    ->Arg(3)
    ->Arg(static_cast<int>(kMaxPreparedPages))
    ->Unit(benchmark::kMillisecond);

// A 1 MB memo (top aligned) and a 100,000-character name (centred) in their boxes, real metrics.
void BM_LayoutHugeTexts(benchmark::State& state) {
    Form form;
    std::string memo;
    while (memo.size() < (1u << 20)) {
        memo += "主持国家自然科学基金项目，发表论文 twenty papers。\r\n";
    }
    form.setText(idx::Memo1, gbk(memo));
    form.setText(idx::edit1, Text(std::string(100000, 'W')));
    Report report = loadTemplate();
    buildReport(report, form);
    const PreparedReport prepared = prepareReport(report).value();
    for (auto _ : state) {
        FontBook fonts;
        benchmark::DoNotOptimize(layoutPage(prepared.pages[0], fonts));
    }
}
BENCHMARK(BM_LayoutHugeTexts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelvane::report

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
