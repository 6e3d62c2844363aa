// Reading and writing an expert data file with a 10 MB memo, each beside a baseline that only moves
// and converts the same bytes: read the file and decode it to UTF-16, or encode UTF-16 and write it.

#include "datafile/DataFile.h"
#include "form/Form.h"
#include "form/Ui.h"
#include "text/Text.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qelvane {
namespace {

// Boxes would mean the reading failed; a benchmark has nobody to answer them.
class SilentUi : public Ui {
  public:
    void message(const Text& text) override { throw std::runtime_error(toUtf8(text)); }
    void warning(const Text&, std::optional<Point>) override {}
    void error(const Text&, std::optional<Point>) override {}
    bool confirm(const Text&, std::optional<Point>) override { return false; }
    std::optional<std::filesystem::path> openFile() override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(const std::filesystem::path&) override {
        return std::nullopt;
    }
    Point fieldMessagePoint(int) override { return {}; }
};

struct Fixture {
    std::filesystem::path folder;
    std::filesystem::path file;
    Form form;
    std::u16string decoded;  // the file's text as UTF-16, for the writing baseline

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder = pattern;
        file = folder / "memo.si";
        const Text line = gbk("主持完成公安部重点攻关项目“现场勘验检查技术研究”，发表论文12篇 (SCI 3 篇)。");
        Text memo;
        while (memo.size() < 10 * 1000 * 1000) {
            memo += line + Text("\r\n");
        }
        memo += line;
        form.setText(idx::edit1, gbk("张三"));
        form.setText(idx::Memo1, memo);
        form.setItemIndex(idx::ComboBox9, 3);
        if (!output(form, nativeFileSystem(), file)) {
            throw std::runtime_error("cannot write the benchmark's file");
        }
        decoded = toUtf16(Text(nativeFileSystem().read(file, kLargestDataFile).value()));
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadIntoTheForm(benchmark::State& state) {
    Fixture& f = fixture();
    Form form;
    SilentUi ui;
    for (auto _ : state) {
        load(form, ui, nativeFileSystem(), f.file);
        benchmark::DoNotOptimize(form.control(idx::Memo1).text.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(f.file)));
}

void BM_ReadAndDecodeBaseline(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        std::ifstream in(f.file, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        const std::u16string text = toUtf16(Text(bytes));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(f.file)));
}

void BM_OutputTheForm(benchmark::State& state) {
    Fixture& f = fixture();
    const std::filesystem::path target = f.folder / "output.si";
    for (auto _ : state) {
        benchmark::DoNotOptimize(output(f.form, nativeFileSystem(), target).ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(target)));
}

// Encodes and writes the same text; with `sync` it also waits for the disk, as replacing a file does.
void encodeAndWrite(benchmark::State& state, bool sync) {
    Fixture& f = fixture();
    const std::filesystem::path target = f.folder / "baseline.si";
    for (auto _ : state) {
        const std::optional<Text> bytes = fromUtf16(f.decoded);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::string& data = bytes->bytes();
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0) {
                state.SkipWithError("write failed");
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (sync) {
            ::fsync(fd);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(target)));
}

void BM_EncodeAndWriteBaseline(benchmark::State& state) {
    encodeAndWrite(state, false);
}
void BM_EncodeWriteAndSyncBaseline(benchmark::State& state) {
    encodeAndWrite(state, true);
}

BENCHMARK(BM_LoadIntoTheForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndDecodeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutputTheForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeAndWriteBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeWriteAndSyncBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qelvane

BENCHMARK_MAIN();
