// The whole content check of a filled, valid form, in the model: every check runs, no question is asked,
// and the form locks. Target: under 50 us per press.

#include "check/ContentCheck.h"

#include "form/Form.h"
#include "form/Routines.h"
#include "form/Ui.h"
#include "testing/ValidForm.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qelvane;

// Counts boxes; a valid form must show none.
class SilentUi : public Ui {
  public:
    int boxes = 0;
    void message(const Text&) override { ++boxes; }
    void warning(const Text&, std::optional<Point>) override { ++boxes; }
    void error(const Text&, std::optional<Point>) override { ++boxes; }
    bool confirm(const Text&, std::optional<Point>) override {
        ++boxes;
        return false;
    }
    std::optional<std::filesystem::path> openFile() override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path&) override {
        return std::nullopt;
    }
    Point fieldMessagePoint(int index) override { return Point{index, index}; }
};

void WholeContentCheck(benchmark::State& state) {
    Form form;
    checktest::fillValidForm(form);
    form.setText(idx::Memo1, checktest::memoCounting(static_cast<int>(state.range(0))));
    SilentUi ui;
    for (auto _ : state) {
        btnCheckClick(form, ui);
        state.PauseTiming();
        if (!form.formLocked || ui.boxes != 0) {
            state.SkipWithError("the valid form did not pass the content check");
            break;
        }
        form.formLocked = false;
        jieMianChange(form);
        state.ResumeTiming();
    }
}
BENCHMARK(WholeContentCheck)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
