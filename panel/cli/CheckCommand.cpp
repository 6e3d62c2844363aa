/*
 * Checks files and folders straight from the command line, without opening a store. Results go
 * through a CheckWriter to standard output as they are made, and the writer then supplies both the
 * summary and the exit status.
 */
#include "panel/Progress.h"
#include "panel/cli/Commands.h"
#include "panel/review/Check.h"

#include <iostream>

namespace qelvane::panel {

int runCheck(const std::vector<std::string>& args) {
    const std::optional<Arguments> arguments = commandArguments("check", args, {{"format", "threads"}, {}});
    if (!arguments) {
        return kUsageStatus;
    }
    const std::optional<CheckFormat> format = parseCheckFormat(arguments->option("format").value_or("table"));
    const std::optional<unsigned> threads = threadsOption(*arguments);
    // Both options are parsed before either is tested, so two mistakes are told in one run;
    // threadsOption has already printed its own message.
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
        // The inner scope destroys the bar before the summary is printed. The second callback uses
        // the bar that the first one makes, so the total must be reported first.
        std::unique_ptr<ProgressBar> progress;
        checkPaths(paths, *threads, writer,
                   {[&](std::size_t total) { progress = std::make_unique<ProgressBar>("检查", total); },
                    [&] { progress->advance(); }});
    }
    std::cout.flush();
    // JSON and CSV output must stay readable by other programs, so their summary goes to standard
    // error.
    if (*format == CheckFormat::Table) {
        std::cout << writer.summary() << '\n';
    } else {
        std::cerr << writer.summary() << '\n';
    }
    return writer.status();
}

}  // namespace qelvane::panel
