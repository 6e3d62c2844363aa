#pragma once
// The two ways of opening a data file besides the import dialog: the file named on the command line
// and a file dropped onto the window. Both end in what import does once a file is chosen.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace qelvane {

// What the command line asks for. The program takes at most one argument, the path of a data file.
struct StartRequest {
    std::optional<std::filesystem::path> file;  // absolute
    std::string complaint;                      // one line for standard error; empty when all is well
};

// Reads the arguments after the program's name (the toolkit has taken its own options out already).
// A relative path is taken from `workingDirectory`; an empty one means it is not known. Anything but a
// single path (no option, no second argument) gives a complaint and no file.
StartRequest readArguments(const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingDirectory);

// The file a drag carries when it carries exactly one URL and that names a file on this machine;
// nothing otherwise. The path keeps the URL's bytes, so a name that is not UTF-8 still opens.
std::optional<std::filesystem::path> draggedLocalFile(const QMimeData& data);

}  // namespace qelvane
