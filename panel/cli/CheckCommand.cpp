#include "panel/Progress.h"
#include "panel/cli/Commands.h"
#include "panel/review/Check.h"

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
        if (used == value->size() && n <= 1024) {
            return static_cast<unsigned>(n);
        }
    } catch (const std::exception&) {
    }
    std::cerr << "qelvane-panel：--threads 应为 0 到 1024 之间的整数。\n";
    return std::nullopt;
}

int runCheck(const std::vector<std::string>& args) {
    const std::optional<Arguments> arguments = commandArguments("check", args, {{"format", "threads"}, {}});
    if (!arguments) {
        return kUsageStatus;
    }
    const std::optional<CheckFormat> format = parseCheckFormat(arguments->option("format").value_or("table"));
    const std::optional<unsigned> threads = threadsOption(*arguments);
    if (!format || !threads) {
        if (!format) {
            std::cerr << "qelvane-panel check：--format 应为 table、json 或 csv。\n";
        }
        return kUsageStatus;
    }
    if (arguments->paths.empty()) {
        std::cerr << "qelvane-panel check：请给出要检查的文件或文件夹。\n";
        return kUsageStatus;
    }
    const std::vector<std::filesystem::path> paths(arguments->paths.begin(), arguments->paths.end());
    CheckWriter writer(std::cout, *format);
    {
        std::unique_ptr<ProgressBar> progress;
        checkPaths(paths, *threads, writer,
                   {[&](std::size_t total) { progress = std::make_unique<ProgressBar>("检查", total); },
                    [&] { progress->advance(); }});
    }
    std::cout.flush();
    if (*format == CheckFormat::Table) {
        std::cout << writer.summary() << '\n';
    } else {
        std::cerr << writer.summary() << '\n';
    }
    return writer.status();
}

}  // namespace qelvane::panel
