#include "panel/OutputPath.h"

#include "files/FileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace qelvane::panel {
namespace {

namespace fs = std::filesystem;

// Links are followed at most this many times, as the system does.
constexpr int kMostLinks = 40;

std::string lowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool hasExtensionOf(const fs::path& path, OutputKind kind) {
    const std::string extension = lowerExtension(path);
    return kind == OutputKind::Table ? extension == ".xlsx" || extension == ".csv" : extension == ".pdf";
}

// The file a path names once every link on the way is followed, also a link to a file that is not
// there yet (which writing would create).
fs::path resolved(fs::path path) {
    std::error_code ignored;
    for (int hops = 0; hops < kMostLinks; ++hops) {
        path = fs::absolute(path, ignored);
        const fs::path folder = fs::weakly_canonical(path.parent_path(), ignored);
        path = folder / path.filename();
        if (!fs::is_symlink(path, ignored)) {
            return path;
        }
        const fs::path target = fs::read_symlink(path, ignored);
        if (target.empty()) {
            return path;
        }
        path = target.is_absolute() ? target : folder / target;
    }
    return path;
}

// The files of an SQLite store, under the name given and under the file a link there leads to.
std::vector<fs::path> storeFiles(const fs::path& store) {
    std::vector<fs::path> files;
    for (const fs::path& name : {fs::absolute(store), resolved(store)}) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            files.push_back(resolved(fs::path(name.string() + suffix)));
        }
    }
    return files;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    if (a == b) {
        return true;
    }
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

Result<> checkOutputPath(const fs::path& output, OutputKind kind, std::string_view storeLocation) {
    const bool storeHasFiles = !storeLocation.empty() && storeLocation.find("://") == std::string_view::npos;
    const std::vector<fs::path> store =
        storeHasFiles ? storeFiles(fs::path(storeLocation)) : std::vector<fs::path>();
    const fs::path target = resolved(output);
    if (std::any_of(store.begin(), store.end(),
                    [&](const fs::path& file) { return sameFile(target, file); })) {
        return Error(gbk("“") + displayPath(output) +
                     gbk("”是评审库本身或它的日志文件，写在上面会毁掉库中的全部文件、审核状态和备注。"
                         "请另选一个文件名。"));
    }
    if (!hasExtensionOf(output, kind)) {
        return Error(kind == OutputKind::Table
                         ? gbk("表格文件“") + displayPath(output) + gbk("”的扩展名应为 .xlsx 或 .csv。")
                         : gbk("专家名册“") + displayPath(output) + gbk("”的扩展名应为 .pdf。"));
    }
    return {};
}

}  // namespace qelvane::panel
