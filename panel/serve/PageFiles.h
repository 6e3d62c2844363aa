#pragma once
// The files of the web form's page, served from its own folder only: a name is a few plain segments
// (letters, digits, "-", "_", "." not first), so no "..", no hidden file and no encoded character can
// name anything else, and the file is opened beneath the folder without following any link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qelvane::panel::serve {

struct PageFile {
    std::string bytes;
    std::string contentType;
};

class PageFiles {
  public:
    // Throws std::runtime_error with a Chinese reason when the folder cannot be opened.
    explicit PageFiles(const std::filesystem::path& folder);
    ~PageFiles();
    PageFiles(const PageFiles&) = delete;
    PageFiles& operator=(const PageFiles&) = delete;

    // The file named relative to the folder ("" for index.html); nothing when the name is not a plain
    // name, or no regular file of that name lies beneath the folder.
    std::optional<PageFile> file(std::string_view name) const;

    // Whether a name is made of plain segments only.
    static bool plainName(std::string_view name);

  private:
    int folder_ = -1;
};

}  // namespace qelvane::panel::serve
