#pragma once
// The data file's bytes in an upload: the body itself, or the file part of a multipart/form-data body
// (a browser's form with a file field).

#include <string>
#include <string_view>
#include <variant>

namespace qelvane::panel::serve {

struct UploadedFile {
    std::string bytes;
};

// Why an upload could not be taken apart, in Chinese.
struct MalformedUpload {
    std::string reason;
};

// The file of a body sent with this Content-Type: a multipart/form-data body gives its part named
// "file", else its first part with a file name; any other type gives the body as it is.
std::variant<UploadedFile, MalformedUpload> uploadedFile(std::string_view contentType, std::string body);

}  // namespace qelvane::panel::serve
