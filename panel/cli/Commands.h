#pragma once
// The commands of qelvane-panel. Each returns the program's exit status; messages go to standard error.

#include "panel/cli/Arguments.h"
#include "panel/review/Review.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelvane::panel {

// Something named could not be read (a file for check, a folder for add).
constexpr int kUnreadStatus = 2;

int runCheck(const std::vector<std::string>& args);
int runAdd(const std::vector<std::string>& args);
int runTable(const std::vector<std::string>& args);
int runBooklet(const std::vector<std::string>& args);
int runInvite(const std::vector<std::string>& args);

// Parses a command's arguments; prints the reason and returns nothing when they are wrong.
std::optional<Arguments> commandArguments(const std::string& command, const std::vector<std::string>& args,
                                          const ArgumentSpec& spec);
// False, after saying which, when paths follow a command that takes only options.
bool onlyOptions(const std::string& command, const Arguments& arguments);
// "已写入 N 人到“path”。"
std::string writtenMessage(std::size_t experts, const std::string& path);
// The store named by --db, else the default one.
QString storeLocation(const Arguments& arguments);
// Opens that store through the review layer; prints why and gives nothing when it cannot be opened. To
// read, an SQLite file that is not there is refused instead of made anew, so that a mistyped name gives
// no empty table.
std::unique_ptr<Review> openReview(const std::string& command, const Arguments& arguments,
                                   Review::Access access);
// Prints a command's failure on standard error: "qelvane-panel table：…".
void tellFailure(const std::string& command, const Error& error);
// The number of threads asked for by --threads, 0 for one per core; nothing when it is no number.
std::optional<unsigned> threadsOption(const Arguments& arguments);

}  // namespace qelvane::panel
