// The host application framework on SDL2: create (Direct3D object, device list, window, device
// with the fall-back to the reference rasterizer), the message loop and frame cycle, resets after
// a size change or the full-screen toggle, and closing.
#include "platform/api/d3d_application.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/framework/device_choice.h"
#include "platform/framework/frame_pacer.h"
#include "platform/framework/framework_events.h"
#include "platform/framework/framework_report.h"
#include "platform/framework/framework_signals.h"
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

struct D3DApplication::Impl {
    SDL_Window* window = nullptr;
    std::unique_ptr<FrameClock> clock;
    bool videoStarted = false;
    bool closed = false;  // stage 5 has run
    bool quit = false;    // the message loop ends
    int pauseCount = 0;
    bool firstFrame = true;
    double lastTime = 0.0;
    Uint32 postedEvent = 0;       // SDL event type carrying a posted window message in user.code
    DeviceChoice current;         // the device in use (or being created)
    DeviceChoice reference;       // the first adapter's reference rasterizer, for the fall-back
    bool referenceLater = false;  // reference is examined only when the fall-back comes
    D3DFORMAT fullscreenFormat = D3DFMT_X8R8G8B8;
    int savedWidth = 0, savedHeight = 0;  // the window's client size before full screen
    FramePacer pacer;
    bool pacing = false;   // the loop sleeps between frames
    double skipped = 0.0;  // seconds of the clock left out: the process stood stopped

    void StopVideo() {
        if (!videoStarted) return;
        videoStarted = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
};

D3DApplication::D3DApplication() : impl(std::make_unique<Impl>()) {
    // Before anything else, so that a signal during start-up is seen as a request to close.
    InstallFrameworkSignals();
}

D3DApplication::~D3DApplication() {
    // Only what Create made and closing did not release; the application's slots are gone by now.
    if (device) device->Release();
    if (d3d) d3d->Release();
    if (impl->window) SDL_DestroyWindow(impl->window);
    impl->StopVideo();
}

HRESULT D3DApplication::AdjustWindowForChange() {
    if (!impl->window) return E_FAIL;
    if (SDL_SetWindowFullscreen(impl->window, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return E_FAIL;
    // Back in the window, the size it had before (not every video driver restores it).
    if (windowed && impl->savedWidth > 0) SDL_SetWindowSize(impl->window, impl->savedWidth, impl->savedHeight);
    SDL_ShowCursor(windowed || showCursorWhenFullscreen ? SDL_ENABLE : SDL_DISABLE);
    return S_OK;
}

HRESULT D3DApplication::AcceptDevice(D3DCAPS8*, DWORD, D3DFORMAT, UINT, D3DDEVTYPE) { return S_OK; }
HRESULT D3DApplication::InitOnce() { return S_OK; }
HRESULT D3DApplication::CreateDeviceResources() { return S_OK; }
HRESULT D3DApplication::ResetDeviceResources() { return S_OK; }
HRESULT D3DApplication::UpdateFrame() { return S_OK; }
HRESULT D3DApplication::RenderFrame() { return S_OK; }
HRESULT D3DApplication::LoseDeviceResources() { return S_OK; }
HRESULT D3DApplication::DestroyDeviceResources() { return S_OK; }
HRESULT D3DApplication::Shutdown() { return S_OK; }

void D3DApplication::SetClock(std::unique_ptr<FrameClock> clock) {
    impl->clock = std::move(clock);
    paceFrames = false;
}

// ---- create -------------------------------------------------------------------------------------

HRESULT D3DApplication::Create(HINSTANCE) {
    HRESULT hr = S_OK;
    BeginProcessTweaks();  // the start-up heap until the first frame has been presented (or closing)
    if (!impl->clock) {
        impl->clock = MakeSystemClock();
        paceFrames = true;
    }
    impl->closed = false;
    impl->quit = false;
    impl->skipped = 0.0;
    if (int scale = ScaleFromEnvironment()) windowScale = scale;
    windowScale = std::clamp(windowScale, 1, 8);
    // The framework's own handlers stand for SIGINT and SIGTERM (SDL's would replace none anyway).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallX11ErrorHandler();

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        hr = D3DAPPERR_NODIRECT3D;
    } else if (NoDisplay()) {
        std::fprintf(stderr,
                     "%s: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "SDL_VIDEODRIVER=offscreen plays without one\n",
                     program_invocation_short_name);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        impl->closed = impl->quit = true;
        return D3DAPPERR_NOWINDOW;
    } else {
        impl->videoStarted = true;
        impl->postedEvent = SDL_RegisterEvents(1);
        d3d = createDirect3D ? createDirect3D() : Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) hr = D3DAPPERR_NODIRECT3D;
    }

    HRESULT announce = S_OK;
    if (SUCCEEDED(hr)) {
        impl->current = {};
        hr = BuildDeviceList(*this, d3d, impl->current, impl->reference, impl->fullscreenFormat, announce,
                             &impl->referenceLater);
    }
    if (SUCCEEDED(hr) && announce != S_OK) DisplayErrorMsg(announce, ReportKind::Switching);

    if (SUCCEEDED(hr)) {
        GlSetWindowAttributes();
        impl->window = CreateApplicationWindow(d3d, windowTitle.c_str(), int(creationWidth) * windowScale,
                                               int(creationHeight) * windowScale,
                                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (!impl->window) {
            hr = D3DAPPERR_NOWINDOW;
        } else {
            WatchX11Window(impl->window);
            SDL_SetWindowMinimumSize(impl->window, 100, 100);
            mainWindow = reinterpret_cast<HWND>(impl->window);
            windowed = true;
        }
    }
    if (SUCCEEDED(hr)) hr = InitOnce();

    if (SUCCEEDED(hr) && !CloseSignalled()) {
        hr = CreateEnvironment();
        if (FAILED(hr) && impl->current.type == D3DDEVTYPE_HAL && impl->referenceLater && !CloseSignalled()) {
            impl->reference = ExamineReference(*this, d3d);
            impl->referenceLater = false;
        }
        if (FAILED(hr) && impl->current.type == D3DDEVTYPE_HAL && impl->reference.usable && !CloseSignalled()) {
            DisplayErrorMsg(hr, ReportKind::Switching);
            impl->current = impl->reference;
            hr = CreateEnvironment();
        }
    }

    // A closing signal during start-up: closed as the close command would, without a report.
    if (CloseSignalled()) {
        if (mainWindow) {
            HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        } else if (!impl->closed) {
            Close();
        }
        return FAILED(hr) ? hr : E_FAIL;
    }

    if (FAILED(hr)) {
        DisplayErrorMsg(hr, ReportKind::Exit);  // closes the window, when there is one
        if (!impl->closed) {
            if (d3d) d3d->Release();
            d3d = nullptr;
            impl->closed = true;
            impl->quit = true;
            impl->StopVideo();
        }
        return hr;
    }

    UpdatePacing();
    impl->clock->Start();
    impl->firstFrame = true;
    impl->lastTime = 0.0;
    framesPresented = 0;
    active = true;
    ready = true;
    return S_OK;
}

HRESULT D3DApplication::CreateEnvironment() {
    // The window's real size: a window manager may have resized it already, and SDL applies such
    // changes to the size it reports only as it takes in the pending window events.
    SDL_PumpEvents();
    int width = 0, height = 0;
    SDL_GetWindowSize(impl->window, &width, &height);
    D3DPRESENT_PARAMETERS params = PresentParams(impl->current, true, useDepthBuffer, mainWindow, width / windowScale,
                                                 height / windowScale, impl->fullscreenFormat);
    const DeviceChoice& c = impl->current;
    HRESULT hr = d3d->CreateDevice(c.adapter, c.type, mainWindow, c.behaviour, &params, &device);
    if (FAILED(hr) || !device) {
        device = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    ReadBackBufferDesc(device, params, backBufferDesc);
    ApplyRenderSize();
    hr = CreateDeviceResources();
    if (SUCCEEDED(hr)) hr = ResetDeviceResources();
    if (FAILED(hr)) {
        LoseDeviceResources();
        DestroyDeviceResources();
        ULONG left = device->Release();
        device = nullptr;
        if (left != 0) return D3DAPPERR_NONZEROREFCOUNT;
    }
    return hr;
}

// ---- the message loop ---------------------------------------------------------------------------

INT D3DApplication::Run() {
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
        if (impl->pacing) {
            double wait = impl->pacer.Wait(WallSeconds());
            if (wait >= 0.001) {
                if (SDL_WaitEventTimeout(&event, int(wait * 1000.0))) DispatchEvent(&event);
                continue;
            }
            impl->pacer.FrameStarted(WallSeconds());
        }
        RunFrame();
    }
    return 0;
}

void D3DApplication::DispatchEvent(const void* sdlEvent) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    if (impl->closed) return;
    if (event.type == SDL_QUIT) {
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
    } else if (impl->postedEvent != 0 && event.type == impl->postedEvent) {
        HandleMessage(mainWindow, UINT(event.user.code), 0, 0);
    } else if (event.type == SDL_KEYDOWN) {
        const SDL_Keysym& k = event.key.keysym;
        KeyMessage key = TranslateKeyDown(k.sym, k.scancode, k.mod);
        if (key.virtualKey != 0)
            HandleMessage(mainWindow, key.message, key.virtualKey,
                          KeyDownParam(k.scancode, event.key.repeat != 0, key.alt));
    } else if (X11WindowDestroyedBy(event)) {
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
    } else if (event.type == SDL_WINDOWEVENT && impl->window &&
               event.window.windowID == SDL_GetWindowID(impl->window)) {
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
                SDL_GetWindowSize(impl->window, &width, &height);
                OnSizeChanged(width, height);
                break;
            }
            default: break;
        }
    }
}

void D3DApplication::OnSizeChanged(int width, int height) {
    if (!device || !ready || width <= 0 || height <= 0) return;
    if (!windowed) {
        ApplyRenderSize();  // the screen's size may be known only now
        return;
    }
    int scale = windowScale;
    if (UINT(width / scale) == backBufferDesc.Width && UINT(height / scale) == backBufferDesc.Height) return;
    impl->clock->Stop();
    ready = false;
    HRESULT hr = ResetEnvironment(width, height);
    ready = true;
    impl->clock->Resume();
    if (FAILED(hr)) DisplayErrorMsg(D3DAPPERR_RESIZEFAILED, ReportKind::Exit);
}

HRESULT D3DApplication::ResetEnvironment(int width, int height) {
    HRESULT hr = LoseDeviceResources();
    if (FAILED(hr)) return hr;
    D3DPRESENT_PARAMETERS params = PresentParams(impl->current, windowed, useDepthBuffer, mainWindow,
                                                 width / windowScale, height / windowScale, impl->fullscreenFormat);
    hr = device->Reset(&params);
    if (FAILED(hr)) return hr;
    ReadBackBufferDesc(device, params, backBufferDesc);
    ApplyRenderSize();
    UpdatePacing();
    return ResetDeviceResources();
}

void D3DApplication::ApplyRenderSize() {
    if (!device || !impl->window) return;
    UINT w = backBufferDesc.Width, h = backBufferDesc.Height;
    UINT width = 0, height = 0;  // 0 x 0: the back buffer's own size
    if (!windowed) {
        // The whole screen's height or width, whichever the back buffer's aspect reaches first.
        int screenWidth = 0, screenHeight = 0;
        SDL_GL_GetDrawableSize(impl->window, &screenWidth, &screenHeight);
        if (w > 0 && h > 0 && screenWidth > 0 && screenHeight > 0) {
            if (uint64_t(screenWidth) * h > uint64_t(screenHeight) * w)
                height = UINT(screenHeight), width = UINT(uint64_t(screenHeight) * w / h);
            else
                width = UINT(screenWidth), height = UINT(uint64_t(screenWidth) * h / w);
        }
    } else if (windowScale > 1) {
        width = w * UINT(windowScale), height = h * UINT(windowScale);
    }
    if (width == w && height == h) width = height = 0;
    // Not an OpenGL device, or a size it cannot make: it draws at the back buffer's size.
    if (FAILED(GlSetRenderSize(device, width, height, 0))) GlSetRenderSize(device, 0, 0, 0);
}

void D3DApplication::UpdatePacing() {
    impl->pacing = paceFrames && device && !GlPresentWaitsForDisplay(device);
    SDL_DisplayMode mode{};
    int display = impl->window ? SDL_GetWindowDisplayIndex(impl->window) : 0;
    int hertz = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 ? mode.refresh_rate : 0;
    impl->pacer.SetRefreshRate(hertz);
}

void D3DApplication::RunFrame() {
    if (frameLimit != 0 && framesPresented >= frameLimit) return;
    HRESULT hr = device->TestCooperativeLevel();
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST) {
            SDL_Delay(10);  // nothing to draw on; do not spin
            return;
        }
        if (hr == D3DERR_DEVICENOTRESET) {
            int width = int(backBufferDesc.Width) * windowScale, height = int(backBufferDesc.Height) * windowScale;
            if (windowed && impl->window) SDL_GetWindowSize(impl->window, &width, &height);
            if (FAILED(ResetEnvironment(width, height))) HandleMessage(mainWindow, WM_CLOSE, 0, 0);
            return;
        }
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        return;
    }

    double now = impl->clock->Seconds() - impl->skipped;
    if (TakeContinueSignal() && !impl->firstFrame) {
        // The process stood stopped (Ctrl+Z, fg) and the music with it: the time beyond one frame's
        // usual step is left out, so that pictures and music stay in step.
        double stood = now - impl->lastTime - std::max(double(elapsedTime), 0.0);
        if (stood > 0) {
            impl->skipped += stood;
            now -= stood;
        }
    }
    DrawFrame(now, impl->lastTime, impl->firstFrame);
    if (framesPresented > 0) EndStartupTweaks();  // the first frame is up: the heap's defaults again
}

LRESULT D3DApplication::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_CLOSE) Close();
    // Alt+F4 is the window's close command, as Win32's default handling makes it.
    if (message == WM_SYSKEYDOWN && wParam == VK_F4) HandleMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

void D3DApplication::Close() {
    if (impl->closed) return;
    impl->closed = true;
    active = false;
    ready = false;
    ReleaseEnvironment();
    EndStartupTweaks();
    if (X11WindowGone() && impl->videoStarted) {
        // Destroyed by another client: SDL would wait for the gone window to unmap (for ever) when
        // it destroys it or stops its video, so neither is done; the process is ending anyway.
        impl->window = nullptr;
        impl->videoStarted = false;
    }
    if (impl->window) {
        SDL_DestroyWindow(impl->window);
        impl->window = nullptr;
    }
    mainWindow = nullptr;
    impl->quit = true;
    impl->StopVideo();
    ClearCloseSignal();  // served
}

void D3DApplication::Pause(bool pause) {
    int before = impl->pauseCount;
    impl->pauseCount += pause ? 1 : -1;
    if (impl->pauseCount < 0) impl->pauseCount = 0;
    if (!impl->clock) return;
    if (before == 0 && impl->pauseCount > 0) impl->clock->Stop();
    if (before > 0 && impl->pauseCount == 0) impl->clock->Resume();
}

HRESULT D3DApplication::ToggleFullscreen() {
    if (!device || !impl->window || impl->closed) return E_FAIL;
    int width = impl->savedWidth, height = impl->savedHeight;
    if (windowed) {
        SDL_GetWindowSize(impl->window, &impl->savedWidth, &impl->savedHeight);
        width = impl->savedWidth;
        height = impl->savedHeight;
    }
    windowed = !windowed;
    ready = false;
    HRESULT hr = AdjustWindowForChange();
    if (SUCCEEDED(hr)) hr = ResetEnvironment(width, height);
    ready = true;
    if (FAILED(hr)) {
        DisplayErrorMsg(D3DAPPERR_RESIZEFAILED, ReportKind::Exit);
        return D3DAPPERR_RESIZEFAILED;
    }
    return S_OK;
}

HRESULT D3DApplication::DisplayErrorMsg(HRESULT code, ReportKind kind) {
    std::string text = FrameworkReportText(code, kind);
    FrameworkShowReport(windowTitle, text, kind);
    if (onReport) onReport(windowTitle, text, kind);
    if (kind == ReportKind::Exit && mainWindow) HandleMessage(mainWindow, WM_CLOSE, 0, 0);
    return code;
}

void D3DApplication::PostClose() {
    if (impl->closed || !impl->videoStarted || impl->postedEvent == 0) return;
    SDL_Event event{};
    event.type = impl->postedEvent;
    event.user.code = Sint32(WM_CLOSE);
    SDL_PushEvent(&event);
}
