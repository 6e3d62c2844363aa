#include "panel/cli/Window.h"

#include "files/Failure.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace qelvane::panel {

int startWindow(int argc, char* argv[]) {
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    std::error_code unknown;
    const std::filesystem::path beside =
        std::filesystem::read_symlink("/proc/self/exe", unknown).parent_path() / kWindowProgram;
    int error = ENOENT;
    if (!unknown) {
        std::string program = beside.string();
        arguments[0] = program.data();
        execv(program.c_str(), arguments.data());
        error = errno;
    }
    if (error == ENOENT) {
        std::string program = kWindowProgram;
        arguments[0] = program.data();
        execvp(program.c_str(), arguments.data());
        error = errno;
    }
    if (error == ENOENT) {
        std::cerr
            << "qelvane-panel：没有安装评审汇总窗口：在"
            << (unknown ? std::string() : " " + beside.parent_path().string() + " 和") << " PATH 中都找不到 "
            << kWindowProgram << "。请安装软件包 " << kWindowProgram
            << " 后再打开窗口；命令 check、add、table 和 booklet 不需要它（用法见 qelvane-panel --help）。\n";
    } else {
        std::cerr << "qelvane-panel：无法启动评审汇总窗口 " << kWindowProgram << "："
                  << toUtf8(files::reasonFor(error)) << "\n";
    }
    return 1;
}

}  // namespace qelvane::panel
