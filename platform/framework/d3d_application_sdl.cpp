// The application framework's desktop platform on SDL2 (the functions of
// d3d_application_platform.h): the video subsystem and the window (made through the OpenGL layer's
// window seam), SDL's events as window messages, the closing and continuing signals, the window's
// end on X11, the device's render size and samples for the window or the screen, and frame pacing.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/api/d3d_application.h"
#include "platform/api/program_name.h"
#include "platform/framework/d3d_application_platform.h"
#include "platform/framework/frame_pacer.h"
#include "platform/framework/framework_events.h"
#include "platform/framework/framework_signals.h"
#include "platform/framework/framework_wayland.h"
#include "platform/framework/framework_x11.h"
#include "platform/framework/process_tweaks.h"
#include "platform/framework/window_settings.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_window.h"

namespace {

// Seconds on the monotonic clock, for pacing (not the frame clock, which can be replaced or held).
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One line on standard error after the program's name.
void Say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", ProgramName(), line.c_str()); }

bool Unset(const char* name) {
    const char* value = std::getenv(name);
    return !value || !*value;
}

// Started without any display named (neither DISPLAY nor WAYLAND_DISPLAY) and without
// SDL_VIDEODRIVER: the video drivers SDL is to try, as a list for SDL_VIDEODRIVER, so that it
// fails instead of falling back to one that shows nothing (offscreen, dummy). Wayland stays out
// where no compositor can be reached by default (XDG_RUNTIME_DIR unset or not a path): its library
// would only print an error of its own before the program's one line. Empty otherwise (SDL
// chooses as it does).
std::string DriversToTry() {
    if (!Unset("DISPLAY") || !Unset("WAYLAND_DISPLAY") || !Unset("SDL_VIDEODRIVER")) return "";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    bool wayland = runtime && runtime[0] == '/';
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || !std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") ||
            (!wayland && !std::strcmp(name, "wayland")))
            continue;
        list += list.empty() ? name : std::string(",") + name;
    }
    return list.empty() ? "none" : list;
}

void SayNoDisplay() {
    Say("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "SDL_VIDEODRIVER=offscreen plays without one");
}

// False under SDL's drivers that show nothing (offscreen, dummy).
bool VideoShows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// True when SDL fell back to a driver that shows nothing although no one asked for it.
bool NoDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return !asked || !std::strstr(asked, driver);
}

}  // namespace

struct D3DApplication::Impl::Platform {
    SDL_Window* window = nullptr;
    bool videoStarted = false;
    Uint32 postedEvent = 0;               // SDL event type carrying a posted window message in user.code
    int savedWidth = 0, savedHeight = 0;  // the window's client size before full screen
    FramePacer pacer;
    bool pacing = false;                      // the loop sleeps between frames
    int samplesSetting = -1;                  // PELMO_MSAA (-1: the default for the device)
    bool samplesLimitTold = false;            // the line about a device that makes fewer samples was written
    int appliedWidth = 0, appliedHeight = 0;  // the window's drawable size the render size was made for

    void StopVideo() {
        if (!videoStarted) return;
        videoStarted = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    // A change of the window's client size: the back buffer stays as it is; the device draws at
    // the size the window (or the screen) now has room for, with the back buffer's aspect kept.
    // Only a size that differs from the one the render size was made for: a render size that
    // someone else set (the capture tool's) stays through the window's events.
    static void OnSizeChanged(D3DApplication& app, int width, int height) {
        if (!app.device || !app.ready || width <= 0 || height <= 0) return;
        Platform& p = *app.impl->platform;
        int drawableWidth = 0, drawableHeight = 0;
        SDL_GL_GetDrawableSize(p.window, &drawableWidth, &drawableHeight);
        if (drawableWidth == p.appliedWidth && drawableHeight == p.appliedHeight) return;
        app.impl->ApplyRenderSize();
    }
};

D3DApplication::Impl::Impl(D3DApplication& application) : app(application), platform(std::make_unique<Platform>()) {
    // Before anything else, so that a signal during start-up is seen as a request to close.
    InstallFrameworkSignals();
}

D3DApplication::Impl::~Impl() {
    if (platform->window) SDL_DestroyWindow(platform->window);
    platform->StopVideo();
}

HRESULT D3DApplication::Impl::Start() {
    std::string message;
    if (int scale = ParseWindowScale(std::getenv("PELMO_SCALE"), &message)) app.windowScale = scale;
    if (!message.empty()) Say(message);
    app.windowScale = std::clamp(app.windowScale, 1, 8);
    message.clear();
    platform->samplesSetting = ParseLiveSamples(std::getenv("PELMO_MSAA"), &message);
    if (!message.empty()) Say(message);
    // The framework's own handlers stand for SIGINT and SIGTERM (SDL's would replace none anyway).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallX11ErrorHandler();
    // Before the Wayland check, which asks the drivers SDL will try.
    std::string drivers = DriversToTry();
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // A Wayland compositor without a seat, on which this SDL would crash: X11 where there is a
    // display, else the reason in one line.
    WaylandStart wayland = CheckWaylandStart();
    if (wayland != WaylandStart::AsAsked) {
        SDL_version v;
        SDL_GetVersion(&v);
        std::fprintf(stderr,
                     "%s: the Wayland compositor offers no seat (keyboard or pointer), on which SDL %d.%d.%d cannot "
                     "start (2.30 can); %s\n",
                     ProgramName(), v.major, v.minor, v.patch,
                     wayland == WaylandStart::X11
                         ? "playing on X11 (DISPLAY) instead"
                         : "set DISPLAY to play on X11, or SDL_VIDEODRIVER=offscreen to play without a display");
        if (wayland == WaylandStart::None) {
            closed = quit = true;
            return D3DAPPERR_NOWINDOW;
        }
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    }
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!drivers.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if ((!started && !drivers.empty()) || (started && NoDisplay())) {
        SayNoDisplay();
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        closed = quit = true;
        return D3DAPPERR_NOWINDOW;
    }
    if (!started) return D3DAPPERR_NODIRECT3D;
    platform->videoStarted = true;
    platform->postedEvent = SDL_RegisterEvents(1);
    // The largest picture this run may draw: the window, or full screen at the display's size in 4:3.
    unsigned width = app.creationWidth * unsigned(app.windowScale),
             height = app.creationHeight * unsigned(app.windowScale);
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        unsigned w = unsigned(desktop.w), h = unsigned(desktop.h);
        if (w * 3 > h * 4)
            w = h * 4 / 3;
        else
            h = w * 3 / 4;
        if (uint64_t(w) * h > uint64_t(width) * height) width = w, height = h;
    }
    ChooseRasteriserThreads(width, height);
    return S_OK;
}

HRESULT D3DApplication::Impl::OpenWindow() {
    // No larger than the screen's usable area allows (a window taller than the screen would be
    // placed with its title bar above it, the picture cut).
    SDL_Rect usable{};
    if (app.windowScale > 1 && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        int fitted =
            FitWindowScale(app.windowScale, int(app.creationWidth), int(app.creationHeight), usable.w, usable.h);
        if (fitted != app.windowScale) {
            Say("a window " + std::to_string(app.windowScale) + " times " + std::to_string(app.creationWidth) + " x " +
                std::to_string(app.creationHeight) + " does not fit the screen's usable area (" +
                std::to_string(usable.w) + " x " + std::to_string(usable.h) + "): the window is " +
                std::to_string(fitted) + " times (" + std::to_string(fitted * int(app.creationWidth)) + " x " +
                std::to_string(fitted * int(app.creationHeight)) + ")");
            app.windowScale = fitted;
        }
    }
    GlSetWindowAttributes();
    platform->window = CreateApplicationWindow(
        app.d3d, app.windowTitle.c_str(), int(app.creationWidth) * app.windowScale,
        int(app.creationHeight) * app.windowScale, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!platform->window) return D3DAPPERR_NOWINDOW;
    WatchX11Window(platform->window);
    SDL_SetWindowMinimumSize(platform->window, 100, 100);
    app.mainWindow = reinterpret_cast<HWND>(platform->window);
    app.windowed = true;
    return S_OK;
}

// The back buffer keeps the size the window was made for whatever size the window is given: the
// device draws the picture at the size that fits the window with the aspect kept, black bars
// around it (ApplyRenderSize), as in full screen.
void D3DApplication::Impl::WindowBackBufferSize(int* width, int* height) {
    if (!platform->window) return;
    *width = int(app.creationWidth);
    *height = int(app.creationHeight);
}

bool D3DApplication::Impl::ToggleBackBufferSize(int* width, int* height) {
    if (!platform->window) return false;
    if (app.windowed) SDL_GetWindowSize(platform->window, &platform->savedWidth, &platform->savedHeight);
    *width = int(app.creationWidth);
    *height = int(app.creationHeight);
    return true;
}

HRESULT D3DApplication::Impl::ChangeWindow(bool* refused) {
    *refused = false;
    return app.AdjustWindowForChange();
}

HRESULT D3DApplication::AdjustWindowForChange() {
    SDL_Window* window = impl->platform->window;
    if (!window) return E_FAIL;
    if (SDL_SetWindowFullscreen(window, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return E_FAIL;
    // Back in the window, the size it had before (not every video driver restores it).
    if (windowed && impl->platform->savedWidth > 0)
        SDL_SetWindowSize(window, impl->platform->savedWidth, impl->platform->savedHeight);
    SDL_ShowCursor(windowed || showCursorWhenFullscreen ? SDL_ENABLE : SDL_DISABLE);
    return S_OK;
}

void D3DApplication::Impl::ApplyRenderSize() {
    if (!app.device || !platform->window) return;
    UINT w = app.backBufferDesc.Width, h = app.backBufferDesc.Height;
    UINT width = 0, height = 0;  // 0 x 0: the back buffer's own size
    // The window's (or the screen's) whole height or width, whichever the back buffer's aspect
    // reaches first.
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(platform->window, &drawableWidth, &drawableHeight);
    platform->appliedWidth = drawableWidth, platform->appliedHeight = drawableHeight;
    if (w > 0 && h > 0 && drawableWidth > 0 && drawableHeight > 0) {
        if (uint64_t(drawableWidth) * h > uint64_t(drawableHeight) * w)
            height = UINT(drawableHeight), width = UINT(std::max<uint64_t>(uint64_t(drawableHeight) * w / h, 1));
        else
            width = UINT(drawableWidth), height = UINT(std::max<uint64_t>(uint64_t(drawableWidth) * h / w, 1));
    }
    // Multisampled where the picture is seen (not under SDL's offscreen driver: the capture tool's
    // frames are drawn as it asks).
    int most = int(GlMaxRenderSamples(app.device));
    int samples = VideoShows() ? ChooseLiveSamples(platform->samplesSetting, GlDrawsInSoftware(app.device), most) : 0;
    if (VideoShows() && platform->samplesSetting > 1 && samples < platform->samplesSetting &&
        !platform->samplesLimitTold) {
        platform->samplesLimitTold = true;
        Say("PELMO_MSAA=" + std::to_string(platform->samplesSetting) + ": the device draws with at most " +
            std::to_string(most) + " samples per pixel");
    }
    if (width == w && height == h) width = height = 0;
    // Not an OpenGL device, or a size or samples it cannot make: fewer samples, then the back
    // buffer's size.
    if (SUCCEEDED(GlSetRenderSize(app.device, width, height, UINT(samples)))) return;
    if (samples && SUCCEEDED(GlSetRenderSize(app.device, width, height, 0))) return;
    GlSetRenderSize(app.device, 0, 0, 0);
}

void D3DApplication::Impl::UpdatePacing() {
    platform->pacing = app.paceFrames && app.device && !GlPresentWaitsForDisplay(app.device);
    SDL_DisplayMode mode{};
    int display = platform->window ? SDL_GetWindowDisplayIndex(platform->window) : 0;
    int hertz = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 ? mode.refresh_rate : 0;
    platform->pacer.SetRefreshRate(hertz);
}

bool D3DApplication::Impl::CloseRequested() { return CloseSignalled(); }

bool D3DApplication::Impl::TakeContinued() { return TakeContinueSignal(); }

void D3DApplication::Impl::WaitForLostDevice() {
    SDL_Delay(10);  // nothing to draw on; do not spin
}

void D3DApplication::Impl::Started() {}

void D3DApplication::Impl::CloseWindow() {
    if (X11WindowGone() && platform->videoStarted) {
        // Destroyed by another client: SDL would wait for the gone window to unmap (for ever) when
        // it destroys it or stops its video, so neither is done; the process is ending anyway.
        platform->window = nullptr;
        platform->videoStarted = false;
    }
    if (platform->window) {
        SDL_DestroyWindow(platform->window);
        platform->window = nullptr;
    }
}

void D3DApplication::Impl::Stop() {
    platform->StopVideo();
    ClearCloseSignal();  // served
}

// ---- the message loop ---------------------------------------------------------------------------

INT D3DApplication::Run() {
    Impl::Platform& p = *impl->platform;
    while (!impl->quit) {
        SDL_Event event;
        bool drawing = active && impl->pauseCount == 0;
        if (SDL_PollEvent(&event)) {
            DispatchEvent(&event);
            continue;
        }
        // Signals and a window lost to an X error close after the events that came before them.
        if (CloseSignalled() || X11WindowGone()) {
            HandleMessage(mainWindow, WM_CLOSE, 0, 0);
            continue;
        }
        if (!drawing || !ready) {
            // Minimised or paused: no frames; wait for events (briefly, so that signals are seen).
            if (!drawing) TakeContinueSignal();  // a stop while no frames ran is not left out
            if (SDL_WaitEventTimeout(&event, 100)) DispatchEvent(&event);
            continue;
        }
        if (p.pacing) {
            double wait = p.pacer.Wait(WallSeconds());
            if (wait >= 0.001) {
                if (SDL_WaitEventTimeout(&event, int(wait * 1000.0))) DispatchEvent(&event);
                continue;
            }
            p.pacer.FrameStarted(WallSeconds());
        }
        RunFrame();
    }
    return 0;
}

void D3DApplication::DispatchEvent(const void* platformEvent) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(platformEvent);
    Impl::Platform& p = *impl->platform;
    if (impl->closed) return;
    if (event.type == SDL_QUIT) {
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
    } else if (p.postedEvent != 0 && event.type == p.postedEvent) {
        HandleMessage(mainWindow, UINT(event.user.code), 0, 0);
    } else if (event.type == SDL_KEYDOWN) {
        const SDL_Keysym& k = event.key.keysym;
        KeyMessage key = TranslateKeyDown(k.sym, k.scancode, k.mod);
        if (key.virtualKey != 0)
            HandleMessage(mainWindow, key.message, key.virtualKey,
                          KeyDownParam(k.scancode, event.key.repeat != 0, key.alt));
    } else if (X11WindowDestroyedBy(event)) {
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
    } else if (event.type == SDL_WINDOWEVENT && p.window && event.window.windowID == SDL_GetWindowID(p.window)) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: HandleMessage(mainWindow, WM_CLOSE, 0, 0); break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                active = false;  // the clock keeps running
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SHOWN: active = true; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                // The size now, not the event's: events of a full-screen switch may arrive late.
                int width = 0, height = 0;
                SDL_GetWindowSize(p.window, &width, &height);
                Impl::Platform::OnSizeChanged(*this, width, height);
                break;
            }
            default: break;
        }
    }
}

void D3DApplication::PostClose() {
    if (impl->closed || !impl->platform->videoStarted || impl->platform->postedEvent == 0) return;
    SDL_Event event{};
    event.type = impl->platform->postedEvent;
    event.user.code = Sint32(WM_CLOSE);
    SDL_PushEvent(&event);
}
