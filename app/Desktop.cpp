/*
 * Reads the desktop's environment variables into a plain struct and picks the platform from that
 * struct alone, so the choice depends on nothing but its argument.
 */
#include "app/Desktop.h"

#include <cstdlib>

namespace qelvane {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one set to nothing both come out empty, so choosePlatform treats them
    // alike.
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
    // WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives X11; WAYLAND_DISPLAY alone gives AsGiven.
    return wayland && !environment.display.empty() ? PlatformChoice::X11 : PlatformChoice::AsGiven;
}

}  // namespace qelvane
