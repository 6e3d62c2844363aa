// A keystroke in the real memo holding 1 MB of text: the press puts the character into the memo and the
// memo's text into the model, the release brings the counter up to date.

#include "app/MainWindow.h"
#include "form/Form.h"
#include "form/Routines.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qelvane;

// About 1 MB of achievements: Chinese, letters, digits and punctuation, in lines of some 80 bytes.
Text megabyteOfText() {
    const Text line =
        gbk("在法庭科学领域主持国家重点研发计划项目ABC-2019，发表论文12篇，获省部级奖3项。") + Text("\r\n");
    Text text;
    while (text.size() < 1'000'000) {
        text += line;
    }
    return text;
}

struct MemoWindow {
    Form form;
    MainWindow window{form};
    QPlainTextEdit* memo = nullptr;

    MemoWindow() {
        window.show();
        form.setText(idx::Memo1, megabyteOfText());
        memo = static_cast<QPlainTextEdit*>(window.entryControl(idx::Memo1));
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QCoreApplication::processEvents();
    }
};

void press(QWidget* widget) {
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
}
void release(QWidget* widget) {
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
}

void BM_MemoKeystroke(benchmark::State& state) {
    MemoWindow w;
    for (auto _ : state) {
        press(w.memo);
        release(w.memo);
    }
    const int expected = GetChineseCount(w.form.text(idx::Memo1));
    if (w.window.counterLabel()->text() != QString::number(expected)) {
        state.SkipWithError("the counter is not up to date");
    }
    state.counters["memo_bytes"] = static_cast<double>(w.form.text(idx::Memo1).size());
}

// The two halves of a keystroke on their own.
void BM_MemoKeyPressTransfer(benchmark::State& state) {
    MemoWindow w;
    for (auto _ : state) {
        press(w.memo);
    }
    if (w.form.text(idx::Memo1).size() != megabyteOfText().size() + state.iterations()) {
        state.SkipWithError("the model did not receive every character");
    }
}

void BM_MemoKeyReleaseCounter(benchmark::State& state) {
    MemoWindow w;
    for (auto _ : state) {
        release(w.memo);
    }
}

BENCHMARK(BM_MemoKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoKeyPressTransfer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoKeyReleaseCounter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
