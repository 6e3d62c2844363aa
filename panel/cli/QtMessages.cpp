/*
 * Replaces Qt's message handler for the whole process with one that prints critical and fatal
 * messages and drops the others.
 */
#include "panel/cli/QtMessages.h"

#include <QString>
#include <QtGlobal>

#include <iostream>

namespace qelvane::panel {
namespace {

const char* shownProgram = "";

void tellCriticalOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << shownProgram << "：Qt 出错：" << message.toStdString() << "\n";
    }
}

}  // namespace

void keepQtWarningsOff(const char* program) {
    // Set before the handler is installed, since the handler reads it.
    shownProgram = program;
    qInstallMessageHandler(tellCriticalOnly);
}

}  // namespace qelvane::panel
