#include "panel/Discover.h"

#include "files/Failure.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace qelvane::panel {
namespace {

bool hasDataFileExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".si";
}

// Adds the data files below `root` to `found`, one folder at a time.
void search(const std::filesystem::path& root, Discovery& found) {
    namespace fs = std::filesystem;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // The entry's kind as the folder listing gave it: no call for each file unless it is a link.
            std::error_code typeError;
            if (!it->is_symlink(typeError) && it->is_directory(typeError)) {
                pending.push_back(it->path());
            } else if (hasDataFileExtension(it->path()) && it->is_regular_file(typeError)) {
                found.files.push_back(it->path());
            }
        }
        if (ec) {
            found.unread.push_back({folder, files::failure("无法打开文件夹", folder, ec.value()).message()});
        }
    }
}

// The order of std::filesystem::path for the normal, absolute paths found here, by comparing the
// strings: a separator sorts before every other character. Comparing the paths themselves splits
// them into names every time, which sorting many files makes a cost.
bool pathBefore(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string& x = a.native();
    const std::string& y = b.native();
    const auto [i, j] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (j == y.end()) {
        return false;
    }
    if (i == x.end()) {
        return true;
    }
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    return rank(*i) < rank(*j);
}

}  // namespace

Discovery discover(const std::vector<std::filesystem::path>& paths) {
    namespace fs = std::filesystem;
    Discovery found;
    for (const fs::path& given : paths) {
        std::error_code ec;
        const fs::path path = fs::absolute(given, ec).lexically_normal();
        if (!fs::is_directory(path, ec)) {
            found.files.push_back(path);
            continue;
        }
        found.folders.push_back(path);
        search(path, found);
    }
    std::sort(found.files.begin(), found.files.end(), pathBefore);
    found.files.erase(std::unique(found.files.begin(), found.files.end()), found.files.end());
    return found;
}

}  // namespace qelvane::panel
