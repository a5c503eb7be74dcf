// The application framework's desktop platform on SDL2 (the functions of
// d3d_application_platform.h): the video subsystem and the window (made through the OpenGL layer's
// window seam), SDL's events as window messages, the closing and continuing signals, the window's
// end on X11, the device's render size for the window or the screen, and frame pacing.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/api/d3d_application.h"
#include "platform/api/program_name.h"
#include "platform/framework/d3d_application_platform.h"
#include "platform/framework/frame_pacer.h"
#include "platform/framework/framework_events.h"
#include "platform/framework/framework_signals.h"
#include "platform/framework/framework_wayland.h"
#include "platform/framework/framework_x11.h"
#include "platform/framework/process_tweaks.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_window.h"

namespace {

// Seconds on the monotonic clock, for pacing (not the frame clock, which can be replaced or held).
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// PELMO_SCALE: a whole number from 1 to 8; 0 when unset or not such a number.
int ScaleFromEnvironment() {
    const char* text = std::getenv("PELMO_SCALE");
    if (!text || !*text) return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return (*end == 0 && value >= 1 && value <= 8) ? int(value) : 0;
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
    bool pacing = false;  // the loop sleeps between frames

    void StopVideo() {
        if (!videoStarted) return;
        videoStarted = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    // A change of the window's client size: in a window, a reset to the back buffer it calls for.
    static void OnSizeChanged(D3DApplication& app, int width, int height) {
        if (!app.device || !app.ready || width <= 0 || height <= 0) return;
        if (!app.windowed) {
            app.impl->ApplyRenderSize();  // the screen's size may be known only now
            return;
        }
        int scale = app.windowScale;
        if (UINT(width / scale) == app.backBufferDesc.Width && UINT(height / scale) == app.backBufferDesc.Height)
            return;
        app.impl->clock->Stop();
        app.ready = false;
        HRESULT hr = app.ResetEnvironment(width / scale, height / scale);
        app.ready = true;
        app.impl->clock->Resume();
        if (FAILED(hr)) app.DisplayErrorMsg(D3DAPPERR_RESIZEFAILED, ReportKind::Exit);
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
    if (int scale = ScaleFromEnvironment()) app.windowScale = scale;
    app.windowScale = std::clamp(app.windowScale, 1, 8);
    // The framework's own handlers stand for SIGINT and SIGTERM (SDL's would replace none anyway).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallX11ErrorHandler();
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return D3DAPPERR_NODIRECT3D;
    if (NoDisplay()) {
        std::fprintf(stderr,
                     "%s: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "SDL_VIDEODRIVER=offscreen plays without one\n",
                     ProgramName());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        closed = quit = true;
        return D3DAPPERR_NOWINDOW;
    }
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

void D3DApplication::Impl::WindowBackBufferSize(int* width, int* height) {
    if (!platform->window) return;
    // The window's real size: a window manager may have resized it already, and SDL applies such
    // changes to the size it reports only as it takes in the pending window events.
    SDL_PumpEvents();
    SDL_GetWindowSize(platform->window, width, height);
    *width /= app.windowScale;
    *height /= app.windowScale;
}

bool D3DApplication::Impl::ToggleBackBufferSize(int* width, int* height) {
    if (!platform->window) return false;
    if (app.windowed) SDL_GetWindowSize(platform->window, &platform->savedWidth, &platform->savedHeight);
    *width = platform->savedWidth / app.windowScale;
    *height = platform->savedHeight / app.windowScale;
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
    if (!app.windowed) {
        // The whole screen's height or width, whichever the back buffer's aspect reaches first.
        int screenWidth = 0, screenHeight = 0;
        SDL_GL_GetDrawableSize(platform->window, &screenWidth, &screenHeight);
        if (w > 0 && h > 0 && screenWidth > 0 && screenHeight > 0) {
            if (uint64_t(screenWidth) * h > uint64_t(screenHeight) * w)
                height = UINT(screenHeight), width = UINT(uint64_t(screenHeight) * w / h);
            else
                width = UINT(screenWidth), height = UINT(uint64_t(screenWidth) * h / w);
        }
    } else if (app.windowScale > 1) {
        width = w * UINT(app.windowScale), height = h * UINT(app.windowScale);
    }
    if (width == w && height == h) width = height = 0;
    // Not an OpenGL device, or a size it cannot make: it draws at the back buffer's size.
    if (FAILED(GlSetRenderSize(app.device, width, height, 0))) GlSetRenderSize(app.device, 0, 0, 0);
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
