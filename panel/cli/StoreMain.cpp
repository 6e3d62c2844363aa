// The commands of qelvane-panel over the review store (add, table, booklet, invite), a program of their
// own that qelvane-panel hands them to with its arguments.

#include "panel/cli/Arguments.h"
#include "panel/cli/Commands.h"
#include "panel/cli/QtMessages.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    qelvane::panel::keepQtWarningsOff("qelvane-panel");
    const std::vector<std::string> all(argv + 1, argv + argc);
    const std::string command = all.empty() ? std::string() : all[0];
    const std::vector<std::string> args(all.empty() ? all.end() : all.begin() + 1, all.end());
    // Only the booklet draws text and needs the fonts; it draws off the screen unless told otherwise.
    std::unique_ptr<QCoreApplication> app;
    if (command == "booklet") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("qelvane-panel"));
    if (command == "add") {
        return qelvane::panel::runAdd(args);
    }
    if (command == "table") {
        return qelvane::panel::runTable(args);
    }
    if (command == "booklet") {
        return qelvane::panel::runBooklet(args);
    }
    if (command == "invite") {
        return qelvane::panel::runInvite(args);
    }
    std::cerr << "qelvane-panel：未知的命令“" << command << "”（用法见 qelvane-panel --help）。\n";
    return qelvane::panel::kUsageStatus;
}
