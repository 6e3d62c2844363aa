#include "panel/review/Check.h"

#include "panel/Discover.h"
#include "panel/Parallel.h"

#include <algorithm>
#include <utility>

namespace qelvane::panel {

void checkPaths(const std::vector<std::filesystem::path>& paths, unsigned threads, CheckWriter& writer,
                const CheckProgress& progress) {
    const Discovery found = discover(paths, FileTimes::Read);
    for (const UnreadFolder& folder : found.unread) {
        writer.writeUnreadFolder(folder.path, folder.error);
    }
    if (progress.started) {
        progress.started(found.files.size());
    }
    const unsigned n = threads > 0 ? threads : defaultThreadCount();
    ByteBudget budget(kBatchBytesInFlight);
    orderedParallel(
        found.files.size(), n, std::size_t{n} * 4,
        [&](std::size_t i) {
            const FoundFile& file = found.files[i];
            std::pair<ByteBudget::Lease, CheckLines> checked(
                budget.take(i, static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0))),
                CheckLines());
            // The lines are made here, on the worker: the calling thread only writes them out.
            checked.second = writer.linesOf(examineFile(file.path, nativeFileSystem()));
            return checked;
        },
        [&](std::size_t, std::pair<ByteBudget::Lease, CheckLines>&& checked) {
            writer.write(checked.second);
            if (progress.fileDone) {
                progress.fileDone();
            }
        },
        &budget);
}

}  // namespace qelvane::panel
