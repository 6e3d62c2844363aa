#include "panel/review/Check.h"

#include "panel/Discover.h"
#include "panel/Parallel.h"

namespace qelvane::panel {

void checkPaths(const std::vector<std::filesystem::path>& paths, unsigned threads, CheckWriter& writer,
                const CheckProgress& progress) {
    const Discovery found = discover(paths);
    for (const UnreadFolder& folder : found.unread) {
        writer.writeUnreadFolder(folder.path, folder.error);
    }
    if (progress.started) {
        progress.started(found.files.size());
    }
    const unsigned n = threads > 0 ? threads : defaultThreadCount();
    orderedParallel(
        found.files.size(), n, std::size_t{n} * 4,
        [&](std::size_t i) {
            Examination e = examineFile(found.files[i], nativeFileSystem());
            e.bytes.clear();
            e.bytes.shrink_to_fit();
            return e;
        },
        [&](std::size_t, Examination&& e) {
            writer.write(e);
            if (progress.fileDone) {
                progress.fileDone();
            }
        });
}

}  // namespace qelvane::panel
