// The seatless Wayland compositor, found before SDL starts (framework_wayland.h).
#include "platform/framework/framework_wayland.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(PELMO_WAYLAND)
#include <wayland-client.h>
#endif

namespace {

#if defined(PELMO_WAYLAND)
bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Whether SDL's video would try its Wayland driver: one named by the hint (SDL_VIDEODRIVER, a
// comma-separated list), or, when none is named, the X11 driver failing first for want of DISPLAY.
bool SdlWouldTryWayland() {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!hint || !*hint) return !Set("DISPLAY");
    std::string names = hint;
    for (char& c : names) c = char(std::tolower(static_cast<unsigned char>(c)));
    return names.find("wayland") != std::string::npos;
}

// Whether the compositor offers a seat (a wl_seat among its globals); true when there is no
// compositor to ask (SDL's Wayland driver then fails cleanly by itself).
bool CompositorHasSeat() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return true;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    bool asked =
        registry && wl_registry_add_listener(registry, &listener, &seat) == 0 && wl_display_roundtrip(display) >= 0;
    if (registry) wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat || !asked;
}
#endif

}  // namespace

WaylandStart CheckWaylandStart() {
#if defined(PELMO_WAYLAND)
    SDL_version version;
    SDL_GetVersion(&version);
    if (SDL_VERSIONNUM(version.major, version.minor, version.patch) >= SDL_VERSIONNUM(2, 30, 0))
        return WaylandStart::AsAsked;
    if (!SdlWouldTryWayland() || CompositorHasSeat()) return WaylandStart::AsAsked;
    return Set("DISPLAY") ? WaylandStart::X11 : WaylandStart::None;
#else
    return WaylandStart::AsAsked;
#endif
}
