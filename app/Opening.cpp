#include "app/Opening.h"

#include <QMimeData>
#include <QUrl>

namespace qelvane {

namespace {

constexpr const char* kUsage = "usage: qelvane [FILE.si]";

// An argument as the complaint quotes it: control characters would break the one line apart.
std::string quoted(std::string argument) {
    for (char& c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return '"' + argument + '"';
}

std::string complaint(const std::string& what) {
    return "qelvane: " + what + "; the window opens empty (" + kUsage + ")";
}

}  // namespace

StartRequest readArguments(const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingDirectory) {
    if (arguments.empty()) {
        return {};
    }
    if (arguments.size() > 1) {
        return {std::nullopt, complaint("too many arguments (" + std::to_string(arguments.size()) + ")")};
    }
    const std::string& argument = arguments.front();
    if (argument.empty()) {
        return {std::nullopt, complaint("empty file name")};
    }
    if (argument.front() == '-') {
        return {std::nullopt, complaint("unknown option " + quoted(argument))};
    }
    const std::filesystem::path path(argument);
    if (path.is_absolute()) {
        return {path, {}};
    }
    if (workingDirectory.empty()) {
        return {std::nullopt,
                complaint("cannot find " + quoted(argument) + ": the working directory is unknown")};
    }
    return {workingDirectory / path, {}};
}

std::optional<std::filesystem::path> draggedLocalFile(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1) {
        return std::nullopt;
    }
    const QUrl& url = urls.front();
    // A file URL naming another host is no file here.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost"))) {
        return std::nullopt;
    }
    // The path's bytes as the URL encodes them: decoding to text first would turn bytes that are not
    // UTF-8 into replacement characters. A zero byte would cut the name short when the file is opened.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!bytes.startsWith('/') || bytes.contains('\0')) {
        return std::nullopt;
    }
    return std::filesystem::path(bytes.toStdString());
}

}  // namespace qelvane
