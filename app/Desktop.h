#pragma once
// How the program meets the desktop before its window exists: the platform Qt starts on. (Qt's own
// texts in Chinese: text/qt/QtChinese.h.)

#include <string>

namespace qelvane {

// The variables that decide where the window can be shown.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string display;         // DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE

    static DisplayEnvironment current();
};

enum class PlatformChoice {
    NoDisplay,  // nothing to show the window on
    AsGiven,    // Qt's own choice, or the one the user has set
    X11,        // start on X11 (XWayland) although a Wayland session is running
};

// On Wayland a program cannot place its windows, so boxes would not appear under their fields: where
// an X11 display is there too, the window goes there, unless the user has chosen a platform.
PlatformChoice choosePlatform(const DisplayEnvironment& environment);

}  // namespace qelvane
