/*
 * Starts the panel's window and runs it until the event loop ends, whose exit code it returns. The
 * order matters: the display check comes before QApplication, the application's names before the
 * settings are read, and the store's location before the window.
 */
#include "panel/qt/PanelApp.h"

#include "panel/qt/PanelWindow.h"
#include "panel/review/Review.h"
#include "text/qt/QtChinese.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <cstdio>
#include <optional>

namespace qelvane::panel {

using namespace Qt::StringLiterals;

int runPanelWindow(int& argc, char** argv, const QString& location) {
    // Qt aborts without a display; say so plainly instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(
            "qelvane-panel：没有可以显示窗口的屏幕（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）；"
            "命令行的用法见 qelvane-panel --help。\n",
            stderr);
        return 1;
    }
    // Held in an optional so that it can be constructed while the ChineseSystemLocale object
    // exists and still outlive that object's scope.
    std::optional<QApplication> application;
    {
        const ChineseSystemLocale chinese;
        application.emplace(argc, argv);
    }
    // A missing translation is only reported; the window opens all the same.
    if (const QString untranslated = installQtChinese(); !untranslated.isEmpty()) {
        std::fprintf(stderr, "qelvane-panel: %s\n", qUtf8Printable(untranslated));
    }
    QApplication::setOrganizationName(u"Qelvane"_s);
    QApplication::setApplicationName(u"QelvanePanel"_s);
    // The installed desktop entry and icon, so that the desktop matches the window to its menu entry.
    QGuiApplication::setDesktopFileName(u"org.qelvane.Qelvane.Panel"_s);
    QApplication::setWindowIcon(QIcon::fromTheme(u"org.qelvane.Qelvane.Panel"_s));
    // A location passed in wins over the saved one, and the default comes last. QSettings() finds
    // its storage by the organization and application names set above.
    const QString store =
        !location.isEmpty() ? location : QSettings().value(u"store"_s, Review::defaultLocation()).toString();
    PanelWindow window(store);
    window.show();
    return QApplication::exec();
}

}  // namespace qelvane::panel
