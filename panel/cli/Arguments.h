#pragma once
// The command line of qelvane-panel: a command, its options ("--db FILE" or "--db=FILE") and paths.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelvane::panel {

// Status of a command line that could not be used.
constexpr int kUsageStatus = 64;

struct Arguments {
    std::string command;
    std::map<std::string, std::string> options;  // valued options by long name, as "db"
    std::vector<std::string> flags;              // options without a value, as "passing"
    std::vector<std::string> paths;

    std::optional<std::string> option(const std::string& name) const;
    bool flag(const std::string& name) const;
};

struct ArgumentSpec {
    std::vector<std::string> valued;  // long names that take a value; "-o" stands for "output"
    std::vector<std::string> flags;
};

// Parses the arguments after the command; nothing and a reason in Chinese when they are wrong.
std::optional<Arguments> parseArguments(const std::string& command, const std::vector<std::string>& args,
                                        const ArgumentSpec& spec, std::string& reason);

}  // namespace qelvane::panel
