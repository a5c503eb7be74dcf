// The host application framework on SDL2: create (Direct3D object, device list, window, device
// with the fall-back to the reference rasterizer), the message loop and frame cycle, resets after
// a size change or the full-screen toggle, and closing.
#include "platform/api/d3d_application.h"

#include <SDL.h>

#include "platform/framework/device_choice.h"
#include "platform/framework/framework_events.h"
#include "platform/framework/framework_report.h"
#include "platform/gl/gl_device.h"

struct D3DApplication::Impl {
    SDL_Window* window = nullptr;
    std::unique_ptr<FrameClock> clock;
    bool videoStarted = false;
    bool closed = false;   // stage 5 has run
    bool quit = false;     // the message loop ends
    int pauseCount = 0;
    bool firstFrame = true;
    double lastTime = 0.0;
    Uint32 postedEvent = 0;  // SDL event type carrying a posted window message in user.code
    DeviceChoice current;    // the device in use (or being created)
    DeviceChoice reference;  // the first adapter's reference rasterizer, for the fall-back
    D3DFORMAT fullscreenFormat = D3DFMT_X8R8G8B8;
    int savedWidth = 0, savedHeight = 0;  // the window's client size before full screen

    void StopVideo() {
        if (!videoStarted) return;
        videoStarted = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
};

D3DApplication::D3DApplication() : impl(std::make_unique<Impl>()) {}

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

void D3DApplication::SetClock(std::unique_ptr<FrameClock> clock) { impl->clock = std::move(clock); }

// ---- create -------------------------------------------------------------------------------------

HRESULT D3DApplication::Create(HINSTANCE) {
    HRESULT hr = S_OK;
    if (!impl->clock) impl->clock = MakeSystemClock();
    impl->closed = false;
    impl->quit = false;

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        hr = D3DAPPERR_NODIRECT3D;
    } else {
        impl->videoStarted = true;
        impl->postedEvent = SDL_RegisterEvents(1);
        d3d = createDirect3D ? createDirect3D() : Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) hr = D3DAPPERR_NODIRECT3D;
    }

    HRESULT announce = S_OK;
    if (SUCCEEDED(hr)) {
        impl->current = {};
        hr = BuildDeviceList(*this, d3d, impl->current, impl->reference, impl->fullscreenFormat, announce);
    }
    if (SUCCEEDED(hr) && announce != S_OK) DisplayErrorMsg(announce, ReportKind::Switching);

    if (SUCCEEDED(hr)) {
        GlSetWindowAttributes();
        impl->window = SDL_CreateWindow(windowTitle.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        int(creationWidth), int(creationHeight),
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (!impl->window) {
            hr = D3DAPPERR_NOWINDOW;
        } else {
            GlPinLoadedDrivers();  // SDL's offscreen driver loads Mesa's with the window, unloads it with it
            SDL_SetWindowMinimumSize(impl->window, 100, 100);
            mainWindow = reinterpret_cast<HWND>(impl->window);
            windowed = true;
        }
    }
    if (SUCCEEDED(hr)) hr = InitOnce();

    if (SUCCEEDED(hr)) {
        hr = CreateEnvironment();
        if (FAILED(hr) && impl->current.type == D3DDEVTYPE_HAL && impl->reference.usable) {
            DisplayErrorMsg(hr, ReportKind::Switching);
            impl->current = impl->reference;
            hr = CreateEnvironment();
        }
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

    impl->clock->Start();
    impl->firstFrame = true;
    impl->lastTime = 0.0;
    framesPresented = 0;
    active = true;
    ready = true;
    return S_OK;
}

HRESULT D3DApplication::CreateEnvironment() {
    int width = 0, height = 0;
    SDL_GetWindowSize(impl->window, &width, &height);
    D3DPRESENT_PARAMETERS params = PresentParams(impl->current, true, useDepthBuffer, mainWindow, width, height,
                                                 impl->fullscreenFormat);
    const DeviceChoice& c = impl->current;
    HRESULT hr = d3d->CreateDevice(c.adapter, c.type, mainWindow, c.behaviour, &params, &device);
    if (FAILED(hr) || !device) {
        device = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    ReadBackBufferDesc(device, params, backBufferDesc);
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
        // Minimised or paused: no frames, so wait for the next event instead of spinning.
        bool drawing = active && impl->pauseCount == 0;
        bool got = drawing ? SDL_PollEvent(&event) != 0 : SDL_WaitEvent(&event) != 0;
        if (got) {
            DispatchEvent(&event);
            continue;
        }
        if (!drawing) {
            SDL_Delay(10);  // SDL_WaitEvent failed: do not spin
            continue;
        }
        if (ready) RunFrame();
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
        WPARAM key = VirtualKeyFromSdlKey(event.key.keysym.sym);
        if (key != 0)
            HandleMessage(mainWindow, WM_KEYDOWN, key, KeyDownParam(event.key.keysym.scancode, event.key.repeat != 0));
    } else if (event.type == SDL_WINDOWEVENT && impl->window &&
               event.window.windowID == SDL_GetWindowID(impl->window)) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            HandleMessage(mainWindow, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            active = false;  // the clock keeps running
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            active = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The size now, not the event's: events of a full-screen switch may arrive late.
            int width = 0, height = 0;
            SDL_GetWindowSize(impl->window, &width, &height);
            OnSizeChanged(width, height);
            break;
        }
        default:
            break;
        }
    }
}

void D3DApplication::OnSizeChanged(int width, int height) {
    if (!windowed || !device || !ready || width <= 0 || height <= 0) return;
    if (UINT(width) == backBufferDesc.Width && UINT(height) == backBufferDesc.Height) return;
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
    D3DPRESENT_PARAMETERS params = PresentParams(impl->current, windowed, useDepthBuffer, mainWindow, width, height,
                                                 impl->fullscreenFormat);
    hr = device->Reset(&params);
    if (FAILED(hr)) return hr;
    ReadBackBufferDesc(device, params, backBufferDesc);
    return ResetDeviceResources();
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
            int width = int(backBufferDesc.Width), height = int(backBufferDesc.Height);
            if (windowed && impl->window) SDL_GetWindowSize(impl->window, &width, &height);
            if (FAILED(ResetEnvironment(width, height))) HandleMessage(mainWindow, WM_CLOSE, 0, 0);
            return;
        }
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        return;
    }

    double now = impl->clock->Seconds();
    if (!impl->firstFrame && now == impl->lastTime) return;
    elapsedTime = float(now - impl->lastTime);
    time = float(now);
    impl->lastTime = now;
    impl->firstFrame = false;

    if (FAILED(UpdateFrame()) || FAILED(RenderFrame())) {
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    ++framesPresented;
    if (onPresent) onPresent(device);
    if (frameLimit != 0 && framesPresented >= frameLimit) PostClose();
}

LRESULT D3DApplication::HandleMessage(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) Close();
    return 0;
}

void D3DApplication::Close() {
    if (impl->closed) return;
    impl->closed = true;
    active = false;
    ready = false;
    if (device) {
        LoseDeviceResources();
        DestroyDeviceResources();
        device->Release();
        device = nullptr;
    }
    if (d3d) {
        d3d->Release();
        d3d = nullptr;
    }
    Shutdown();
    if (impl->window) {
        SDL_DestroyWindow(impl->window);
        impl->window = nullptr;
    }
    mainWindow = nullptr;
    impl->quit = true;
    impl->StopVideo();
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
