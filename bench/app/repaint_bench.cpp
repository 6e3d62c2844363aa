// What a person waits for in the real window, measured until the memo has been painted again: a key in
// a large memo (of many lines, or of one long paragraph), the first key after an import, a paste, the
// content check and an import. Where the toolkit itself is the cost, a bare QPlainTextEdit with the
// memo's font, size and wrapping does the same in the same run.

#include "app/MainWindow.h"
#include "app/Widgets.h"
#include "datafile/DataFile.h"
#include "files/FileSystem.h"
#include "form/Form.h"
#include "form/Routines.h"
#include "form/Ui.h"
#include "testing/ValidForm.h"
#include "text/qt/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace qelvane;

constexpr std::size_t kMegabyte = 1'000'000;

// Boxes are answered at once: the benchmark measures the window, not a person reading.
class SilentUi : public Ui {
  public:
    void message(const Text&) override {}
    void warning(const Text&, std::optional<Point>) override {}
    void error(const Text&, std::optional<Point>) override {}
    bool confirm(const Text&, std::optional<Point>) override { return false; }
    std::optional<std::filesystem::path> openFile() override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path&) override {
        return std::nullopt;
    }
    Point fieldMessagePoint(int) override { return {}; }
};

const Text& sentence() {
    static const Text text =
        gbk("在法庭科学领域主持国家重点研发计划项目ABC-2019，发表论文12篇，获省部级奖3项。");
    return text;
}

// Achievements of about `bytes` bytes: lines of some 80 bytes, or one paragraph without a break.
Text memoOf(std::size_t bytes, bool lines) {
    Text text;
    text.bytes().reserve(bytes + 100);
    while (text.size() < bytes) {
        if (lines && !text.empty()) {
            text += Text("\r\n");
        }
        text += sentence();
    }
    return text;
}

// Notes the first paint of a widget after it is armed.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    ~PaintWatch() override { widget_.removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;
    bool painted = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }

  private:
    QWidget& widget_;
};

// Seconds from the start of `action` until `widget` has been painted again and the paint has ended.
double untilRepainted(QWidget& widget, const std::function<void()>& action) {
    PaintWatch watch(widget);
    QElapsedTimer timer;
    timer.start();
    action();
    while (!watch.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (timer.elapsed() > 30'000) {
            throw std::runtime_error("the widget was never painted again");
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

void moveTo(QPlainTextEdit& edit, double fraction) {
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(static_cast<int>((edit.document()->characterCount() - 1) * fraction));
    edit.setTextCursor(cursor);
    edit.setFocus();
}

void typeKey(QWidget& widget) {
    QTest::sendKeyEvent(QTest::Press, &widget, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, &widget, Qt::Key_A, QStringLiteral("a"), Qt::NoModifier);
}

struct RealWindow {
    Form form;
    SilentUi ui;
    MainWindow window{form, ui};
    QPlainTextEdit& memo = *static_cast<QPlainTextEdit*>(window.entryControl(idx::Memo1));

    RealWindow() {
        FormCreate(form);
        window.show();
        settle();
    }
    QWidget& viewport() { return *memo.viewport(); }
};

// A bare QPlainTextEdit as the memo is set up: its font, size and wrapping, no scroll bars.
struct BareEdit {
    QPlainTextEdit edit;

    BareEdit() {
        const RealWindow reference;
        edit.setFont(reference.memo.font());
        edit.resize(reference.memo.size());
        edit.setLineWrapMode(reference.memo.lineWrapMode());
        edit.setWordWrapMode(reference.memo.wordWrapMode());
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.show();
        settle();
    }
};

// A key in the middle of a large memo, again and again.
void BM_KeyInMemo(benchmark::State& state, std::size_t bytes, bool lines) {
    RealWindow w;
    w.form.setText(idx::Memo1, memoOf(bytes, lines));
    moveTo(w.memo, 0.5);
    settle();
    for (auto _ : state) {
        state.SetIterationTime(untilRepainted(w.viewport(), [&] { typeKey(w.memo); }));
    }
    if (w.window.counterLabel()->text() != QString::number(GetChineseCount(w.form.text(idx::Memo1)))) {
        state.SkipWithError("the counter is not up to date");
    }
}

void BM_KeyInBareEdit(benchmark::State& state, std::size_t bytes, bool lines) {
    BareEdit bare;
    bare.edit.setPlainText(toQString(memoOf(bytes, lines)));
    moveTo(bare.edit, 0.5);
    settle();
    for (auto _ : state) {
        state.SetIterationTime(untilRepainted(*bare.edit.viewport(), [&] { typeKey(bare.edit); }));
    }
}

// A data file holding a memo of `bytes` bytes in lines, written once for the run.
const std::filesystem::path& dataFile(std::size_t bytes) {
    static std::map<std::size_t, std::filesystem::path> files;
    auto& path = files[bytes];
    if (path.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = std::filesystem::path(pattern) / "memo.si";
        Form form;
        checktest::fillValidForm(form);
        form.setText(idx::Memo1, memoOf(bytes, true));
        if (!output(form, nativeFileSystem(), path)) {
            throw std::runtime_error("cannot write the benchmark's file");
        }
        std::atexit([] {
            for (const auto& [size, file] : files) {
                std::filesystem::remove_all(file.parent_path());
            }
        });
    }
    return path;
}

void importNow(RealWindow& w, const std::filesystem::path& path) {
    w.window.openDataFile(path);
    settle();
}

// The first key in the memo after an import; the import itself is not timed.
void BM_FirstKeyAfterImport(benchmark::State& state, std::size_t bytes) {
    RealWindow w;
    const std::filesystem::path& path = dataFile(bytes);
    for (auto _ : state) {
        importNow(w, path);
        moveTo(w.memo, 0.5);
        settle();
        state.SetIterationTime(untilRepainted(w.viewport(), [&] { typeKey(w.memo); }));
    }
}

void BM_Import(benchmark::State& state, std::size_t bytes) {
    RealWindow w;
    const std::filesystem::path& path = dataFile(bytes);
    for (auto _ : state) {
        w.form.setText(idx::Memo1, Text());
        settle();
        state.SetIterationTime(untilRepainted(w.viewport(), [&] { w.window.openDataFile(path); }));
    }
    if (w.form.control(idx::Memo1).text.size() < bytes) {
        state.SkipWithError("the memo was not imported");
    }
}

// What the toolkit needs to show the same memo: a bare edit given its text.
void BM_SetPlainTextBare(benchmark::State& state, std::size_t bytes) {
    BareEdit bare;
    const QString text = toQString(memoOf(bytes, true));
    for (auto _ : state) {
        bare.edit.clear();
        settle();
        state.SetIterationTime(untilRepainted(*bare.edit.viewport(), [&] { bare.edit.setPlainText(text); }));
    }
}

// Pasting into an empty memo, by the memo's own command.
void BM_Paste(benchmark::State& state, std::size_t bytes) {
    RealWindow w;
    QApplication::clipboard()->setText(toQString(memoOf(bytes, true)));
    for (auto _ : state) {
        w.form.setText(idx::Memo1, Text());
        w.memo.setFocus();
        settle();
        state.SetIterationTime(untilRepainted(w.viewport(), [&] { w.memo.paste(); }));
    }
    if (w.form.control(idx::Memo1).text.size() < bytes) {
        state.SkipWithError("the paste did not reach the model");
    }
}

void BM_PasteBare(benchmark::State& state, std::size_t bytes) {
    BareEdit bare;
    QApplication::clipboard()->setText(toQString(memoOf(bytes, true)));
    for (auto _ : state) {
        bare.edit.clear();
        bare.edit.setFocus();
        settle();
        state.SetIterationTime(untilRepainted(*bare.edit.viewport(), [&] { bare.edit.paste(); }));
    }
}

// The content check on a filled form whose memo ends in blank lines: the trim, then the memo is too
// long and says so (a box the benchmark answers at once).
void BM_ContentCheck(benchmark::State& state, std::size_t bytes) {
    RealWindow w;
    checktest::fillValidForm(w.form);
    const Text memo = memoOf(bytes, true) + Text("  \r\n \r\n\t\r\n");
    QPushButton& check = *w.window.commandButton("btnCheck");
    for (auto _ : state) {
        w.form.setText(idx::Memo1, memo);
        settle();
        state.SetIterationTime(untilRepainted(w.viewport(), [&] { check.click(); }));
    }
    if (w.form.control(idx::Memo1).text.size() >= memo.size()) {
        state.SkipWithError("the memo was not trimmed");
    }
}

#define REPAINTED(...) BENCHMARK_CAPTURE(__VA_ARGS__)->UseManualTime()->Unit(benchmark::kMillisecond)

REPAINTED(BM_KeyInMemo, lines_1MB, kMegabyte, true)->Iterations(40);
REPAINTED(BM_KeyInMemo, paragraph_1MB, kMegabyte, false)->Iterations(10);
REPAINTED(BM_KeyInBareEdit, lines_1MB, kMegabyte, true)->Iterations(40);
REPAINTED(BM_KeyInBareEdit, paragraph_1MB, kMegabyte, false)->Iterations(10);
REPAINTED(BM_FirstKeyAfterImport, 1MB, kMegabyte)->Iterations(5);
REPAINTED(BM_FirstKeyAfterImport, 10MB, 10 * kMegabyte)->Iterations(2);
REPAINTED(BM_Paste, 1MB, kMegabyte)->Iterations(5);
REPAINTED(BM_Paste, 3MB, 3 * kMegabyte)->Iterations(3);
REPAINTED(BM_PasteBare, 1MB, kMegabyte)->Iterations(5);
REPAINTED(BM_PasteBare, 3MB, 3 * kMegabyte)->Iterations(3);
REPAINTED(BM_ContentCheck, 1MB, kMegabyte)->Iterations(5);
REPAINTED(BM_ContentCheck, 10MB, 10 * kMegabyte)->Iterations(2);
REPAINTED(BM_Import, 1MB, kMegabyte)->Iterations(5);
REPAINTED(BM_Import, 10MB, 10 * kMegabyte)->Iterations(2);
REPAINTED(BM_SetPlainTextBare, 10MB, 10 * kMegabyte)->Iterations(2);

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
