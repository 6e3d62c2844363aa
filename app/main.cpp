// Qelvane: starts the one window of the program and runs until it is closed.

#include "app/MainWindow.h"
#include "form/Form.h"
#include "form/Routines.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool hasValue(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt aborts without a display; say so plainly instead.
    if (!hasValue("QT_QPA_PLATFORM") && !hasValue("DISPLAY") && !hasValue("WAYLAND_DISPLAY")) {
        std::fputs("qelvane: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    // The window is laid out in device pixels, as designed, whatever the screen's resolution.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelvane"));
    if (QApplication::arguments().size() > 1) {
        std::fprintf(stderr, "qelvane: unexpected argument: %s\n",
                     QApplication::arguments().at(1).toLocal8Bit().constData());
        return 2;
    }

    qelvane::Form form;
    qelvane::MainWindow window(form);
    qelvane::FormCreate(form);
    const qelvane::Rect& place = qelvane::windowLayout().window;
    window.move(place.left, place.top);
    window.show();
    return QApplication::exec();
}
