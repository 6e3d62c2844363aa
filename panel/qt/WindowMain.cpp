// qelvane-panel-window: the review panel's window, started by qelvane-panel without a command or from
// the desktop's menu.

#include "panel/cli/Arguments.h"
#include "panel/qt/PanelApp.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::vector<std::string> all(argv + 1, argv + argc);
    std::string reason;
    const std::optional<qelvane::panel::Arguments> arguments =
        qelvane::panel::parseArguments("", all, {{"db"}, {}}, reason);
    // Refuses two cases: a failed parse, which leaves arguments empty and has its reason printed,
    // and a parsed line with paths, of which the first is named.
    if (!arguments || !arguments->paths.empty()) {
        std::cerr << "qelvane-panel-window："
                  << (arguments ? "多余的参数“" + arguments->paths.front() + "”：打开窗口只用 --db。"
                                : reason)
                  << "\n用法：qelvane-panel-window [--db 文件或 postgresql://…]\n";
        return qelvane::panel::kUsageStatus;
    }
    // The option's bytes are taken as text in the system's local encoding; argc and argv are
    // passed on unchanged.
    return qelvane::panel::runPanelWindow(argc, argv,
                                          QString::fromLocal8Bit(arguments->option("db").value_or("")));
}
