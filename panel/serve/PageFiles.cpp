/*
 * Reads a page file by name into memory and gives it a content type. A name passes two barriers:
 * plainName checks its characters, then the kernel resolves it relative to the folder opened in
 * the constructor and refuses to leave it. Size and kind are checked on the opened descriptor, so
 * they describe the very file that is then read.
 */
#include "panel/serve/PageFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qelvane::panel::serve {
namespace {

// Larger than any file of the page (the WebAssembly core is a few megabytes).
constexpr off_t kLargestPageFile = off_t{64} << 20;

// Matches the end of the name, case included; a name must be longer than the extension, and
// unknown endings are served as plain bytes.
std::string typeOf(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".woff2", "font/woff2"},
    }};
    for (const auto& [extension, type] : kTypes) {
        if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension) {
            return std::string(type);
        }
    }
    return "application/octet-stream";
}

bool plainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

}  // namespace

PageFiles::PageFiles(const std::filesystem::path& folder) {
    // O_PATH gives a handle that serves only as the starting point for later lookups, not for
    // reading.
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        throw std::runtime_error("无法打开网页所在的文件夹 " + folder.string() + "：" + std::strerror(errno));
    }
}

PageFiles::~PageFiles() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

bool PageFiles::plainName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // True at the start and after each slash. "js/app.js" passes; "/a", "a//b", "js/" and ".git"
    // do not, while "a..b" does, as its dots are not first.
    bool segmentStart = true;
    for (const char c : name) {
        if (c == '/') {
            if (segmentStart) {
                return false;  // an empty segment
            }
            segmentStart = true;
            continue;
        }
        if (!plainCharacter(c) || (segmentStart && c == '.')) {
            return false;
        }
        segmentStart = false;
    }
    return !segmentStart;
}

std::optional<PageFile> PageFiles::file(std::string_view name) const {
    const std::string relative = name.empty() ? "index.html" : std::string(name);
    if (!plainName(relative)) {
        return std::nullopt;
    }
    open_how how{};
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the check for a regular file
    // then turns away.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    const long fd = ::syscall(SYS_openat2, folder_, relative.c_str(), &how, sizeof how);
    if (fd < 0) {
        return std::nullopt;
    }
    const int file = static_cast<int>(fd);
    struct stat info {};
    PageFile result;
    bool ok = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestPageFile;
    if (ok) {
        result.bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < result.bytes.size()) {
            const ssize_t got = ::read(file, result.bytes.data() + done, result.bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // A read of 0 bytes before the expected size means the file has shrunk, and the whole
            // file is refused instead of served short.
            ok = got > 0;
            done += got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    }
    ::close(file);
    if (!ok) {
        return std::nullopt;
    }
    result.contentType = typeOf(relative);
    return result;
}

}  // namespace qelvane::panel::serve
