/*
 * Picks one window system from the player's word and the display variables, and words the messages
 * for a refused name or a failed start.
 */
#include "core/WindowPlatform.h"

#include <cstring>

namespace {

// An empty variable counts as unset: an empty DISPLAY beside WAYLAND_DISPLAY=wayland-0 picks
// Wayland.
bool given(const char* value) { return value && *value; }

}  // namespace

std::string platformNameError(const char* name) {
    if (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0) return "";
    return std::string("unknown window system '") + name + "': use x11 or wayland";
}

PlatformChoice chooseWindowPlatform(const char* requested, const char* display, const char* waylandDisplay) {
    PlatformChoice choice;
    if (given(requested)) {
        // An unknown name still yields a platform, so only a non-empty error tells the caller it
        // was refused: "X11" in capitals gives WindowPlatform::X11 with the error set.
        choice.error = platformNameError(requested);
        choice.platform = std::strcmp(requested, "wayland") == 0 ? WindowPlatform::Wayland : WindowPlatform::X11;
        return choice;
    }
    // With neither display there is nothing to open; X11's failure names
    // DISPLAY, the variable most players know.
    choice.platform = !given(display) && given(waylandDisplay) ? WindowPlatform::Wayland : WindowPlatform::X11;
    return choice;
}

const char* platformName(WindowPlatform platform) { return platform == WindowPlatform::X11 ? "X11" : "Wayland"; }

const char* platformAdvice(WindowPlatform platform) {
    return platform == WindowPlatform::X11
               ? "start it from a desktop session or set DISPLAY, or try --platform=wayland"
               : "start it in a Wayland session with WAYLAND_DISPLAY and XDG_RUNTIME_DIR set, or try --platform=x11";
}
