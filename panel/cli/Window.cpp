#include "panel/cli/Window.h"

#include "files/Failure.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace qelvane::panel {
namespace {

// The folder of the running program; empty when the system does not say.
std::filesystem::path ownFolder() {
    std::error_code unknown;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unknown);
    return unknown ? std::filesystem::path() : self.parent_path();
}

// Replaces this process with `program` from the first of `folders` that holds it, with the same
// arguments; returns the errno of the last try when none could be started.
int execFrom(const std::vector<std::filesystem::path>& folders, const char* program, int argc, char* argv[]) {
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    int error = ENOENT;
    for (const std::filesystem::path& folder : folders) {
        std::string path = (folder / program).string();
        arguments[0] = path.data();
        execv(path.c_str(), arguments.data());
        error = errno;
        if (error != ENOENT) {
            break;
        }
    }
    return error;
}

}  // namespace

int startWindow(int argc, char* argv[]) {
    const std::filesystem::path beside = ownFolder();
    int error = beside.empty() ? ENOENT : execFrom({beside}, kWindowProgram, argc, argv);
    if (error == ENOENT) {
        std::vector<char*> arguments(argv, argv + argc);
        arguments.push_back(nullptr);
        std::string program = kWindowProgram;
        arguments[0] = program.data();
        execvp(program.c_str(), arguments.data());
        error = errno;
    }
    if (error == ENOENT) {
        std::cerr
            << "qelvane-panel：没有安装评审汇总窗口：在"
            << (beside.empty() ? std::string() : " " + beside.string() + " 和") << " PATH 中都找不到 "
            << kWindowProgram << "。请安装软件包 " << kWindowProgram
            << " 后再打开窗口；命令 check、add、table 和 booklet 不需要它（用法见 qelvane-panel --help）。\n";
    } else {
        std::cerr << "qelvane-panel：无法启动评审汇总窗口 " << kWindowProgram << "："
                  << toUtf8(files::reasonFor(error)) << "\n";
    }
    return 1;
}

int startStoreCommand(int argc, char* argv[]) {
    const std::filesystem::path beside = ownFolder();
    // Beside this program in the build, in its own folder of the installed package.
    const std::vector<std::filesystem::path> folders = {beside, beside / QELVANE_STORE_PROGRAM_FOLDER};
    const int error = beside.empty() ? ENOENT : execFrom(folders, QELVANE_STORE_PROGRAM, argc, argv);
    std::cerr << "qelvane-panel：无法启动命令 " << argv[1] << " 的程序 " << QELVANE_STORE_PROGRAM << "："
              << toUtf8(files::reasonFor(error)) << "安装不完整，请重新安装软件包 qelvane-panel。\n";
    return 1;
}

}  // namespace qelvane::panel
