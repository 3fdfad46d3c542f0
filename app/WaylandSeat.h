#pragma once
// GLFW 3.4's Wayland back end asks the compositor's seat for its version
// without checking that there is one: on a compositor that offers no seat
// (weston's headless back end, kiosk and test set-ups without input) glfwInit
// crashes inside libwayland-client. A desktop session always offers a seat,
// but the game looks before GLFW does and ends with its own line instead.

enum class SeatCheck {
    Present,
    Absent,
    Unknown,  // no client library or no compositor to ask: GLFW will say why
};

// Connects to the compositor named by WAYLAND_DISPLAY, reads its globals and
// disconnects. The client library is loaded at run time, as GLFW loads it,
// so the game needs no Wayland headers to build.
SeatCheck checkWaylandSeat();
