/*
 * Sorts the words after a command into paths, flags and valued options in one pass from left to
 * right, checking names against the command's ArgumentSpec. The first wrong word ends the pass
 * with a reason and no result, so a caller never sees a half-parsed command line.
 */
#include "panel/cli/Arguments.h"

#include <algorithm>

namespace qelvane::panel {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::optional<std::string> Arguments::option(const std::string& name) const {
    const auto it = options.find(name);
    return it != options.end() ? std::optional(it->second) : std::nullopt;
}

bool Arguments::flag(const std::string& name) const {
    return contains(flags, name);
}

std::optional<Arguments> parseArguments(const std::string& command, const std::vector<std::string>& args,
                                        const ArgumentSpec& spec, std::string& reason) {
    Arguments parsed;
    parsed.command = command;
    bool onlyPaths = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty word and a lone "-" count as paths, as does whatever follows "--".
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
            parsed.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }
        // One dash works like two, so "-db" and "--db" both name "db".
        std::string name = arg == "-o" ? "output" : arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
        std::optional<std::string> value;
        // Splits at the first '=', so "--db=a=b" gives "db" the value "a=b".
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // A flag given a value, as "--passing=1", does not match here and is refused below as
        // unknown.
        if (contains(spec.flags, name) && !value) {
            parsed.flags.push_back(name);
            continue;
        }
        if (!contains(spec.valued, name)) {
            reason = "未知的选项：" + arg;
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                reason = "选项 " + arg + " 缺少值。";
                return std::nullopt;
            }
            // The next word is taken as it is, even when it starts with a dash.
            value = args[++i];
        }
        // A repeated option keeps its last value.
        parsed.options[name] = *value;
    }
    return parsed;
}

}  // namespace qelvane::panel
