// Reading and writing an expert data file with a 10 MB memo, each beside the least any program must do
// with the same bytes: read() them and split them into lines with memchr, or write() them and fsync.

#include "datafile/DataFile.h"
#include "form/Form.h"
#include "form/Ui.h"
#include "text/Text.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
    std::string bytes;  // the file's bytes, for the writing baseline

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
        bytes = outputText(form);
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

// read() of the whole file into memory and a memchr split into lines (the line ends are kept).
void BM_ReadAndSplitBaseline(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::size_t> lineEnds;
    for (auto _ : state) {
        const int fd = ::open(f.file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        ::fstat(fd, &info);
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        lineEnds.clear();
        for (const char* p = bytes.data(); const void* lf = std::memchr(p, '\n', bytes.data() + done - p);) {
            p = static_cast<const char*>(lf) + 1;
            lineEnds.push_back(static_cast<std::size_t>(p - bytes.data()));
        }
        benchmark::DoNotOptimize(lineEnds.data());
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

// write() of the same bytes and fsync, as any saving must do at least; with `replace`, into a new file
// that is then renamed over the target and the folder synced, as an atomic replace must do at least.
void writeAndSync(benchmark::State& state, bool replace) {
    Fixture& f = fixture();
    const std::filesystem::path target = f.folder / "baseline.si";
    const std::filesystem::path temporary = f.folder / ".baseline.si.tmp";
    for (auto _ : state) {
        const std::filesystem::path& written = replace ? temporary : target;
        const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        while (done < f.bytes.size()) {
            const ssize_t n = ::write(fd, f.bytes.data() + done, f.bytes.size() - done);
            if (n <= 0) {
                state.SkipWithError("write failed");
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
        if (replace) {
            std::filesystem::rename(temporary, target);
            const int folder = ::open(f.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::fsync(folder);
            ::close(folder);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.bytes.size()));
}

void BM_WriteAndSyncBaseline(benchmark::State& state) {
    writeAndSync(state, false);
}
void BM_AtomicReplaceBaseline(benchmark::State& state) {
    writeAndSync(state, true);
}

BENCHMARK(BM_LoadIntoTheForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndSplitBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutputTheForm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteAndSyncBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AtomicReplaceBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qelvane

BENCHMARK_MAIN();
