#pragma once
// Which window system the game asks GLFW for. From 3.4 on, GLFW holds both
// an X11 and a Wayland back end and probes Wayland first: on an X display
// without XDG_RUNTIME_DIR the Wayland client library then prints its own
// error line, and a Wayland session the game was never tried on could be
// picked by accident. So the game chooses: X11 whenever there is an X display
// (on a Wayland desktop that is Xwayland, which every such desktop runs),
// Wayland only when there is no X display or when the player asks for it.
#include <string>

enum class WindowPlatform { X11, Wayland };

struct PlatformChoice {
    WindowPlatform platform = WindowPlatform::X11;
    std::string error;  // the request named no window system the game knows
};

// `requested` is the player's word (--platform=NAME, else the variable
// QUILLMERE_PLATFORM); null or empty leaves the choice to the displays
// there are: `display` is DISPLAY, `waylandDisplay` is WAYLAND_DISPLAY.
PlatformChoice chooseWindowPlatform(const char* requested, const char* display, const char* waylandDisplay);

// "" when `name` is one the game knows (x11, wayland), else what is wrong.
std::string platformNameError(const char* name);

// "X11" or "Wayland", as the fatal line names it.
const char* platformName(WindowPlatform platform);

// What a player can try when that window system does not start.
const char* platformAdvice(WindowPlatform platform);
