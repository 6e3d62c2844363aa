/*
 * Takes the data file's bytes out of a request body in one forward pass. The content type is split
 * into type and parameters; anything but multipart/form-data is returned unread, otherwise the
 * boundary parameter gives the delimiter between parts. Each part's headers decide whether it is
 * the file, and a later part can still replace an earlier choice. Parts are views into the body,
 * and the chosen bytes are copied only after the closing delimiter, so a truncated form gives an
 * error and no partial file.
 */
#include "panel/serve/Upload.h"

#include <boost/beast/http/rfc7230.hpp>

#include <optional>

namespace qelvane::panel::serve {
namespace {

constexpr std::size_t kLongestPartHeader = 8192;
constexpr std::size_t kLongestBoundary = 70;

// Folds only ASCII A to Z, whatever the locale; other bytes must match exactly.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A parameter's value without the quotes of a quoted string and its escapes.
std::string unquoted(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return std::string(value);
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // The backslash is dropped and the next character kept: "a\"b" gives a"b. The bound stops
        // a backslash right before the closing quote from escaping it; that backslash stays as
        // text.
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
        }
        out.push_back(value[i]);
    }
    return out;
}

struct MediaType {
    std::string_view type;        // as "multipart/form-data"
    std::string_view parameters;  // from the first ";"
};

MediaType split(std::string_view value) {
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos) {
        return {trimmed(value), {}};
    }
    // The semicolon stays in front because Beast's param_list expects one before each parameter,
    // the first included.
    return {trimmed(value.substr(0, semicolon)), value.substr(semicolon)};
}

// The first match wins. An absent parameter gives nullopt, while filename="" gives an empty string
// and so still marks a file part.
std::optional<std::string> parameter(std::string_view parameters, std::string_view name) {
    for (const auto& [key, value] : boost::beast::http::param_list(parameters)) {
        if (sameLetters(key, name)) {
            return unquoted(value);
        }
    }
    return std::nullopt;
}

struct Part {
    std::optional<std::string> name, fileName;
    std::string_view bytes;
};

MalformedUpload malformed(const std::string& what) {
    return {"上传的表单数据有误（" + what + "）；请重新选择文件再提交。"};
}

}  // namespace

std::variant<UploadedFile, MalformedUpload> uploadedFile(std::string_view contentType, std::string body) {
    const MediaType media = split(contentType);
    if (!sameLetters(media.type, "multipart/form-data")) {
        return UploadedFile{std::move(body)};
    }
    const std::optional<std::string> boundary = parameter(media.parameters, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > kLongestBoundary) {
        return malformed("缺少分隔标记");
    }
    const std::string delimiter = "--" + *boundary;
    const std::string_view all(body);
    // The first delimiter opens the body or follows a preamble's line break.
    std::size_t at = all.rfind(delimiter, 0) == 0 ? 0 : all.find("\r\n" + delimiter);
    if (at == std::string_view::npos) {
        return malformed("找不到第一个分隔标记");
    }
    // Moves just past the delimiter, adding 2 only when a line break was matched before it. With
    // boundary "x" the delimiter has 3 characters: found at 0 it gives 3, found after a preamble
    // at 10 it gives 15.
    at += all.compare(at, 2, "\r\n") == 0 ? delimiter.size() + 2 : delimiter.size();
    std::optional<Part> chosen;
    for (;;) {
        if (all.compare(at, 2, "--") == 0) {
            break;  // the closing delimiter
        }
        if (all.compare(at, 2, "\r\n") != 0) {
            return malformed("分隔标记后缺少换行");
        }
        at += 2;
        const std::size_t headersEnd = all.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos || headersEnd - at > kLongestPartHeader) {
            return malformed("部分的标头不完整");
        }
        Part part;
        bool disposition = false;
        // The last header's line break is the first half of the blank-line mark, hence the + 2:
        // each line has an end to find, and the loop stops at the blank line.
        for (std::size_t line = at; line < headersEnd + 2;) {
            const std::size_t lineEnd = all.find("\r\n", line);
            const std::string_view header = all.substr(line, lineEnd - line);
            line = lineEnd + 2;
            const std::size_t colon = header.find(':');
            if (colon == std::string_view::npos || colon == 0) {
                return malformed("部分的标头格式不对");
            }
            if (!sameLetters(trimmed(header.substr(0, colon)), "content-disposition")) {
                continue;
            }
            const MediaType value = split(header.substr(colon + 1));
            if (!sameLetters(value.type, "form-data")) {
                return malformed("部分不是表单字段");
            }
            disposition = true;
            part.name = parameter(value.parameters, "name");
            part.fileName = parameter(value.parameters, "filename");
        }
        if (!disposition) {
            return malformed("部分缺少 Content-Disposition");
        }
        const std::size_t bytesStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is not part of the
        // file's bytes.
        const std::size_t bytesEnd = all.find("\r\n" + delimiter, bytesStart);
        if (bytesEnd == std::string_view::npos) {
            return malformed("找不到结束的分隔标记");
        }
        part.bytes = all.substr(bytesStart, bytesEnd - bytesStart);
        // A part named "file" replaces any earlier choice, even another "file"; a part with only a
        // file name counts while nothing is chosen.
        if (part.name == "file" || (!chosen && part.fileName)) {
            chosen = part;
        }
        at = bytesEnd + 2 + delimiter.size();
    }
    if (!chosen) {
        return malformed("其中没有文件");
    }
    return UploadedFile{std::string(chosen->bytes)};
}

}  // namespace qelvane::panel::serve
