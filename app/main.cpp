// Qelvane: starts the one window of the program, opens the data file named on the command line, if
// any, and runs until the window is closed.

#include "app/Desktop.h"
#include "app/DraftKeeper.h"
#include "app/Drafts.h"
#include "app/MainWindow.h"
#include "app/Opening.h"
#include "app/QtUi.h"
#include "files/FileSystem.h"
#include "form/Form.h"
#include "form/Routines.h"
#include "text/qt/QtChinese.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::filesystem::path workingDirectory() {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : directory;
}

}  // namespace

int main(int argc, char* argv[]) {
    switch (qelvane::choosePlatform(qelvane::DisplayEnvironment::current())) {
        case qelvane::PlatformChoice::NoDisplay:
            // Qt aborts without a display; say so plainly instead.
            std::fputs("qelvane：没有可以显示窗口的屏幕（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）。\n",
                       stderr);
            return 1;
        case qelvane::PlatformChoice::X11:
            qputenv("QT_QPA_PLATFORM", "xcb");
            break;
        case qelvane::PlatformChoice::AsGiven:
            break;
    }
    // Qt scales the window for the screen: the geometry of the form holds in logical pixels.
    std::optional<QApplication> application;
    {
        const qelvane::ChineseSystemLocale chinese;
        application.emplace(argc, argv);
    }
    const QString untranslated = qelvane::installQtChinese();
    if (!untranslated.isEmpty()) {
        std::fprintf(stderr, "qelvane：%s\n", qUtf8Printable(untranslated));
    }
    QApplication::setApplicationName(QStringLiteral("Qelvane"));
    // The installed desktop entry and icon, so that the desktop matches the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.qelvane.Qelvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.qelvane.Qelvane")));
    // The toolkit has taken out the options it knows; what is left is ours, as the bytes were given.
    const std::vector<std::string> arguments =
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    const qelvane::StartRequest request = qelvane::readArguments(arguments, workingDirectory());
    if (!request.complaint.empty()) {
        std::fprintf(stderr, "%s\n", request.complaint.c_str());
    }

    qelvane::Form form;
    qelvane::MainWindow window(form);
    qelvane::FormCreate(form);
    const qelvane::Rect& place = qelvane::windowLayout().window;
    window.move(place.left, place.top);

    // What is typed is kept in a draft until the window is closed, so that a crash loses nothing.
    qelvane::Drafts drafts(qelvane::stateFolder(), qelvane::nativeFileSystem());
    const qelvane::Result<> started = drafts.start();
    qelvane::DraftKeeper keeper(form, drafts);
    if (started) {
        QObject::connect(&window.binding(), &qelvane::FormBinding::contentChanged, &keeper,
                         &qelvane::DraftKeeper::formChanged);
    } else {
        std::fprintf(stderr, "qelvane：不保存草稿：%s\n", qelvane::toUtf8(started.error().message()).c_str());
    }

    window.show();
    // Over the shown window: the draft a crash left is offered first; restoring it takes the place of
    // the file named on the command line.
    QMetaObject::invokeMethod(
        &window,
        [&] {
            bool restored = false;
            qelvane::runHandler([&] { restored = keeper.offerLeftDraft(window.ui()); });
            if (!restored && request.file) {
                window.openDataFile(*request.file);
            }
        },
        Qt::QueuedConnection);
    const int status = QApplication::exec();
    // Closed normally: nothing is kept.
    keeper.finish();
    return status;
}
