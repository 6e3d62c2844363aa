// The physical limit of the batch check: reading the same files through the same file layer with the
// same number of threads, and nothing else. Prints the files and bytes read.
//
// usage: panel_read_files [--threads=N] PATH...

#include "datafile/DataFile.h"
#include "files/FileSystem.h"
#include "panel/Discover.h"
#include "panel/Parallel.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int readAll(int argc, char* argv[]) {
    using namespace qelvane;
    unsigned threads = panel::defaultThreadCount();
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--threads=", 0) == 0) {
            threads = static_cast<unsigned>(std::stoul(arg.substr(10)));
        } else {
            paths.emplace_back(arg);
        }
    }
    const panel::Discovery found = panel::discover(paths);
    std::size_t bytes = 0;
    panel::orderedParallel(
        found.files.size(), threads, std::size_t{threads} * 4,
        [&](std::size_t i) {
            const Result<std::string> read = nativeFileSystem().read(found.files[i].path, kLargestDataFile);
            return read ? read.value().size() : std::size_t{0};
        },
        [&](std::size_t, std::size_t&& size) { bytes += size; });
    std::printf("%zu files, %zu bytes\n", found.files.size(), bytes);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        return readAll(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "panel_read_files: %s\n", e.what());
        return 2;
    }
}
