/*
 * Asks a Wayland compositor whether it announces a wl_seat, with no link-time need for the client
 * library. checkWaylandSeat loads the library, connects and hangs registryListener on a new
 * registry; one roundtrip then delivers the globals to noteGlobal, which sets a flag on the
 * caller's stack. Whatever keeps the question from being asked gives Unknown, so Absent means a
 * completed roundtrip that showed no seat.
 */
#include "app/WaylandSeat.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

namespace {

// The few entry points of libwayland-client that reading the globals needs,
// declared as its stable C interface has them. A registry is requested with
// opcode 1 of the display object (wl_display.get_registry).
struct Proxy;
using Connect = Proxy* (*)(const char*);
using Disconnect = void (*)(Proxy*);
using Roundtrip = int (*)(Proxy*);
using MarshalConstructor = Proxy* (*)(Proxy*, std::uint32_t, const void*, ...);
using AddListener = int (*)(Proxy*, void (**)(void), void*);
using Destroy = void (*)(Proxy*);

// The library picks the handler by the event's number, so the order of these two members is fixed
// by the protocol.
struct RegistryListener {
    void (*global)(void* data, Proxy* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void (*globalRemove)(void* data, Proxy* registry, std::uint32_t name);
};

// `data` is the address of the `seat` flag in checkWaylandSeat.
void noteGlobal(void* data, Proxy*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
void ignoreRemoval(void*, Proxy*, std::uint32_t) {}

const RegistryListener registryListener = {noteGlobal, ignoreRemoval};

template <typename F>
F entry(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

SeatCheck checkWaylandSeat() {
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return SeatCheck::Unknown;
    const auto connect = entry<Connect>(library, "wl_display_connect");
    const auto disconnect = entry<Disconnect>(library, "wl_display_disconnect");
    const auto roundtrip = entry<Roundtrip>(library, "wl_display_roundtrip");
    const auto marshal = entry<MarshalConstructor>(library, "wl_proxy_marshal_constructor");
    const auto addListener = entry<AddListener>(library, "wl_proxy_add_listener");
    const auto destroy = entry<Destroy>(library, "wl_proxy_destroy");
    const void* registryInterface = dlsym(library, "wl_registry_interface");
    SeatCheck result = SeatCheck::Unknown;
    Proxy* display = nullptr;
    // Each pointer is called unchecked further down, so one missing symbol leaves the result
    // Unknown.
    if (connect && disconnect && roundtrip && marshal && addListener && destroy && registryInterface)
        display = connect(nullptr);
    if (display) {
        bool seat = false;
        const std::uint32_t getRegistry = 1;
        if (Proxy* registry = marshal(display, getRegistry, registryInterface, nullptr)) {
            // Must come before the roundtrip, which dispatches the events to it.
            addListener(registry, reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&registryListener)),
                        &seat);
            // A failed roundtrip proves nothing about seats, so the result stays Unknown.
            if (roundtrip(display) >= 0) result = seat ? SeatCheck::Present : SeatCheck::Absent;
            destroy(registry);
        }
        disconnect(display);
    }
    // libwayland-client stays loaded: GLFW loads the same library next.
    return result;
}
