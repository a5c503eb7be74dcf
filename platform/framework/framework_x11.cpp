// X11 window destruction and the X errors about a destroyed window.
#include "platform/framework/framework_x11.h"

// Built with Xlib (PELMO_X11) and an SDL with its X11 driver: SDL_syswm.h then includes Xlib's headers.
#if defined(PELMO_X11) && defined(SDL_VIDEO_DRIVER_X11)
#define PELMO_WATCH_X11 1
#include <SDL_syswm.h>
#endif

#include <cstring>

namespace {

#if defined(PELMO_WATCH_X11)
XID watched = 0;
bool gone = false;
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;

// Errors naming the watched window mean it is gone: noted and ignored. Others go on to the handler
// that was there before (SDL's, which ends in Xlib's default).
int OnXError(Display* display, XErrorEvent* error) {
    if (watched != 0 && error->resourceid == watched) {
        gone = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}
#endif

}  // namespace

void InstallX11ErrorHandler() {
#if defined(PELMO_WATCH_X11)
    if (!previousHandler) previousHandler = XSetErrorHandler(OnXError);
#endif
}

void WatchX11Window(SDL_Window* window) {
#if defined(PELMO_WATCH_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.window;
    gone = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
    (void)window;
#endif
}

bool X11WindowDestroyedBy(const SDL_Event& event) {
#if defined(PELMO_WATCH_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    bool destroyed = watched != 0 && x.type == DestroyNotify && x.xdestroywindow.window == watched;
    if (destroyed) gone = true;
    return destroyed;
#else
    (void)event;
    return false;
#endif
}

bool X11WindowGone() {
#if defined(PELMO_WATCH_X11)
    return gone;
#else
    return false;
#endif
}
