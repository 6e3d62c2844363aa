/*
 * Steps shared by the commands: parsing with the reason printed, refusing stray paths, reading
 * --threads and wording the closing message. The functions that can refuse print why themselves,
 * so a caller just returns its usage status.
 */
#include "panel/cli/Commands.h"

#include <exception>
#include <iostream>

namespace qelvane::panel {

std::optional<Arguments> commandArguments(const std::string& command, const std::vector<std::string>& args,
                                          const ArgumentSpec& spec) {
    std::string reason;
    std::optional<Arguments> parsed = parseArguments(command, args, spec, reason);
    if (!parsed) {
        std::cerr << "qelvane-panel " << command << "：" << reason << "\n";
    }
    return parsed;
}

bool onlyOptions(const std::string& command, const Arguments& arguments) {
    if (arguments.paths.empty()) {
        return true;
    }
    std::cerr << "qelvane-panel " << command << "：多余的参数“" << arguments.paths.front() << "”：" << command
              << " 只用选项，不用路径。\n";
    return false;
}

std::string writtenMessage(std::size_t experts, const std::string& path) {
    return "已写入 " + std::to_string(experts) + " 人到“" + path + "”。";
}

std::optional<unsigned> threadsOption(const Arguments& arguments) {
    const std::optional<std::string> value = arguments.option("threads");
    if (!value) {
        return 0u;
    }
    try {
        std::size_t used = 0;
        const unsigned long n = std::stoul(*value, &used);
        // Comparing the length read refuses trailing text, as in "8x". A negative number such as
        // "-1" wraps to a huge value in stoul and fails the upper limit.
        if (used == value->size() && n <= 1024) {
            return static_cast<unsigned>(n);
        }
    } catch (const std::exception&) {
    }
    std::cerr << "qelvane-panel：--threads 应为 0 到 1024 之间的整数。\n";
    return std::nullopt;
}

}  // namespace qelvane::panel
