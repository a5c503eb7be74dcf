// Where SDL's video would start on a Wayland compositor that it cannot start on. SDL before 2.30
// crashes inside SDL_Init (a null dereference in its Wayland mouse set-up) on a compositor that
// offers no seat, that is no keyboard or pointer at all: weston's headless backend is one, kiosks
// and test set-ups can be. Desktops always offer a seat. The compositor is asked before SDL starts.
#pragma once

enum class WaylandStart {
    AsAsked,  // SDL would not start on Wayland, the compositor has a seat, or SDL copes without one
    X11,      // no seat, but an X display is set: SDL is to start on X11 (XWayland) instead
    None,     // no seat and no X display: there is nothing SDL can open a window on
};

// Decides before SDL_Init(SDL_INIT_VIDEO): whether SDL would try its Wayland driver (SDL_VIDEODRIVER
// names it, or is unset while DISPLAY is, since SDL takes X11 first), and if so whether the
// compositor that WAYLAND_DISPLAY names offers a seat. Always AsAsked when built without
// libwayland-client.
WaylandStart CheckWaylandStart();
