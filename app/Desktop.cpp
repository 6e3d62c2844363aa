#include "app/Desktop.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace qelvane {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

DisplayEnvironment DisplayEnvironment::current() {
    return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("DISPLAY"),
            variable("XDG_SESSION_TYPE")};
}

PlatformChoice choosePlatform(const DisplayEnvironment& environment) {
    if (!environment.qpaPlatform.empty()) {
        return PlatformChoice::AsGiven;
    }
    if (environment.display.empty() && environment.waylandDisplay.empty()) {
        return PlatformChoice::NoDisplay;
    }
    // Qt itself takes a Wayland session by either sign, and prefers it over X11.
    const bool wayland = !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
    return wayland && !environment.display.empty() ? PlatformChoice::X11 : PlatformChoice::AsGiven;
}

QString installQtChinese() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(u"qtbase_zh_CN"_s, folder)) {
        delete translator;
        return u"Qt's Chinese translations %1/qtbase_zh_CN.qm cannot be read (package qt6-translations-l10n)"_s
            .arg(folder);
    }
    QCoreApplication::installTranslator(translator);
    // Dates, sizes and paper names in the dialogs follow the translations, not the system's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return {};
}

}  // namespace qelvane
