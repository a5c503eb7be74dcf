// X11 window destruction, the X errors about a destroyed window, and the end of the connection.
#include "platform/framework/framework_x11.h"

#include "platform/api/program_name.h"

// Built with Xlib (PELMO_X11) and an SDL with its X11 driver: SDL_syswm.h then includes Xlib's headers.
#if defined(PELMO_X11) && defined(SDL_VIDEO_DRIVER_X11)
#define PELMO_WATCH_X11 1
#include <SDL_syswm.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

#if defined(PELMO_WATCH_X11)
// Errors and the end of the connection could be found on any thread that talks to the server.
std::atomic<XID> watched{0};
std::atomic<Display*> watchedDisplay{nullptr};
std::atomic<bool> gone{false};
std::atomic<bool> told{false};
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
bool ioHandlerInstalled = false;

// Errors naming the watched window mean it is gone: noted and ignored. Others go on to the handler
// that was there before (SDL's, which ends in Xlib's default).
int OnXError(Display* display, XErrorEvent* error) {
    XID window = watched.load();
    if (window != 0 && error->resourceid == window) {
        gone = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

// The connection to the server is gone. On the window's own connection with an exit handler set,
// the call that found it returns (Xlib makes every later request on it do nothing) and the message
// loop closes; anywhere else Xlib would exit with 1 after this returns, so the process ends here.
int OnXIOError(Display* display) {
    gone = true;
    if (!told.exchange(true))
        std::fprintf(stderr, "%s: the connection to the X server %s was lost; closing\n", ProgramName(),
                     display ? DisplayString(display) : "");
#if defined(PELMO_HAVE_XIOERROREXIT)
    if (display && display == watchedDisplay.load()) return 0;
#endif
    std::fflush(stderr);
    _exit(0);
}

#if defined(PELMO_HAVE_XIOERROREXIT)
void OnXIOErrorExit(Display*, void*) {}  // back into the call that found the connection broken
#endif
#endif

}  // namespace

void InstallX11ErrorHandler() {
#if defined(PELMO_WATCH_X11)
    if (!previousHandler) previousHandler = XSetErrorHandler(OnXError);
    if (!ioHandlerInstalled) {
        XSetIOErrorHandler(OnXIOError);
        ioHandlerInstalled = true;
    }
#endif
}

void WatchX11Window(SDL_Window* window) {
#if defined(PELMO_WATCH_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.window;
    gone = false;
    // SDL's video may have set a handler of its own meanwhile: the connection's end is the
    // framework's to handle.
    XSetIOErrorHandler(OnXIOError);
    ioHandlerInstalled = true;
    watchedDisplay = info.info.x11.display;
#if defined(PELMO_HAVE_XIOERROREXIT)
    XSetIOErrorExitHandler(info.info.x11.display, OnXIOErrorExit, nullptr);
#endif
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
    (void)window;
#endif
}

bool X11WindowDestroyedBy(const SDL_Event& event) {
#if defined(PELMO_WATCH_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    XID window = watched.load();
    bool destroyed = window != 0 && x.type == DestroyNotify && x.xdestroywindow.window == window;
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
