#include "panel/Discover.h"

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
        for (auto it =
                 fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (hasDataFileExtension(it->path()) && it->is_regular_file(ec)) {
                found.files.push_back(it->path());
            }
        }
    }
    std::sort(found.files.begin(), found.files.end());
    found.files.erase(std::unique(found.files.begin(), found.files.end()), found.files.end());
    return found;
}

}  // namespace qelvane::panel
