// qelvane-panel: the review panel's side of the expert data files, from the command line. It checks files
// itself and hands the other commands to their programs (Window.h), so that a check loads little.

#include "panel/cli/Arguments.h"
#include "panel/cli/Commands.h"
#include "panel/cli/QtMessages.h"
#include "panel/cli/Window.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "用法：\n"
    "  qelvane-panel [--db 文件或 postgresql://…]\n"
    "      打开评审汇总窗口（软件包 qelvane-panel-window）。\n"
    "  qelvane-panel check [--format=table|json|csv] [--threads=N] 路径...\n"
    "      检查专家信息文件（文件夹中查找所有 .si 文件）。退出状态：0 全部通过，1 有问题，2 "
    "有文件无法读取。\n"
    "  qelvane-panel add [--db 文件] [--threads=N] 路径...\n"
    "      把文件加入评审库；再次加入同一文件夹时更新改变的文件、加入新文件、标出已消失的文件。\n"
    "  qelvane-panel table [--db 文件] -o 表格.xlsx|表格.csv\n"
    "      每位专家一行的表格（同一专家的多个文件取最新的一个）。\n"
    "  qelvane-panel booklet [--db 文件] [--passing] -o 名册.pdf\n"
    "      专家名册：目录页和每位专家的推荐表（--passing 只收检查通过的），每位专家一个书签。\n"
    "  qelvane-panel invite [--db 库] [--closes 截止时间] 名称 | --list | --close 代码\n"
    "      建立网上收件（给出专家提交用的代码）、列出各收件，或关闭一个收件。\n"
    "选项 --db 默认使用用户数据文件夹中的评审库。\n";

}  // namespace

int main(int argc, char* argv[]) {
    qelvane::panel::keepQtWarningsOff("qelvane-panel");
    const std::vector<std::string> all(argv + 1, argv + argc);
    // No command: the window, over the store named by --db or the one chosen last time.
    if (all.empty() || all[0].rfind("--db", 0) == 0) {
        std::string reason;
        const std::optional<qelvane::panel::Arguments> window =
            qelvane::panel::parseArguments("", all, {{"db"}, {}}, reason);
        if (!window || !window->paths.empty()) {
            std::cerr << "qelvane-panel："
                      << (window ? "多余的参数“" + window->paths.front() + "”：打开窗口只用 --db。" : reason)
                      << "\n"
                      << kUsage;
            return qelvane::panel::kUsageStatus;
        }
        return qelvane::panel::startWindow(argc, argv);
    }
    if (all[0] == "--help" || all[0] == "-h" || all[0] == "help") {
        std::cout << kUsage;
        return 0;
    }
    const std::string& command = all[0];
    if (command == "check") {
        return qelvane::panel::runCheck(std::vector<std::string>(all.begin() + 1, all.end()));
    }
    if (command == "add" || command == "table" || command == "booklet" || command == "invite") {
        return qelvane::panel::startStoreCommand(argc, argv);
    }
    std::cerr << "qelvane-panel：未知的命令“" << command << "”。\n" << kUsage;
    return qelvane::panel::kUsageStatus;
}
