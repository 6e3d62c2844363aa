#include "panel/review/Check.h"

#include "panel/Discover.h"
#include "panel/Parallel.h"

namespace qelvane::panel {
namespace {

// The lines waiting to be written, for each thread: a file's lines are a few hundred bytes, and a long
// window lets the other threads go on while one of them is held up (another program took its core).
constexpr std::size_t kWaitingLinesPerThread = 64;

}  // namespace

void checkPaths(const std::vector<std::filesystem::path>& paths, unsigned threads, CheckWriter& writer,
                const CheckProgress& progress) {
    // The listing's kinds are enough: each file's size comes from the file itself once it is open.
    Discovery found = discover(paths, FileTimes::Skip, threads);
    for (const UnreadFolder& folder : found.unread) {
        writer.writeUnreadFolder(folder.path, folder.error);
    }
    if (progress.started) {
        progress.started(found.files.size());
    }
    const unsigned n = threads > 0 ? threads : defaultThreadCount();
    ByteBudget budget(kBatchBytesInFlight);
    orderedParallel(
        found.files.size(), n, std::size_t{n} * kWaitingLinesPerThread,
        [&](std::size_t i) {
            // The file's bytes are held from its opening until its lines are made; the lines hold none
            // of them, so the lease ends here, on the worker.
            ByteBudget::Lease lease;
            // Each file's path is let go here too, on the worker, rather than all of them at the end.
            const std::filesystem::path path = std::move(found.files[i].path);
            const Examination examination =
                examineFile(path, nativeFileSystem(), [&](std::uint64_t size) { lease = budget.hold(size); });
            return writer.linesOf(examination);
        },
        [&](std::size_t, CheckLines&& lines) {
            writer.write(lines);
            if (progress.fileDone) {
                progress.fileDone();
            }
        },
        &budget);
}

}  // namespace qelvane::panel
