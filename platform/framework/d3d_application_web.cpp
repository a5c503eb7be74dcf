// The host application framework in a web page: the canvas is the window (HWND is its CSS
// selector, "#canvas"), the page's keyboard and mouse events arrive through Emscripten's HTML5
// API, and the message loop is the browser's frame callback, inside which the frame cycle runs as
// on the desktop. The page starts the program paused: frames and the clock wait for the page's
// start gesture (pelmo_web_start), which also lets the browser play the music.
#include "platform/api/d3d_application.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "platform/framework/device_choice.h"
#include "platform/framework/dom_keys.h"
#include "platform/framework/framework_clock_web.h"
#include "platform/framework/framework_report.h"

namespace {

constexpr const char* kCanvas = "#canvas";

// The one application the page runs, and the framework's private operations that the page's
// callbacks reach (filled in by Create, which may name them).
D3DApplication* pageApplication = nullptr;
struct PageOperations {
    bool (*turn)(D3DApplication& app, bool draw) = nullptr;
    const uint32_t* (*testFrame)(D3DApplication& app, double seconds) = nullptr;
    void (*dispatch)(D3DApplication& app, const void* pageEvent) = nullptr;
    void (*start)(D3DApplication& app) = nullptr;
};
PageOperations operations;

// A clock the test hook sets.
class HookClock : public FrameClock {
public:
    void Start() override { seconds = 0.0; }
    void Stop() override {}
    void Resume() override {}
    double Seconds() override { return seconds; }
    double seconds = 0.0;
};

}  // namespace

struct D3DApplication::Impl {
    std::unique_ptr<FrameClock> clock;
    HookClock* hookClock = nullptr;  // the clock when the test hook holds it (owned by `clock`)
    bool closed = false;             // closing has run
    bool quit = false;               // the frame callback stops
    bool looping = false;            // the frame callback is registered
    bool started = false;            // the page's start gesture has come
    int pauseCount = 0;
    bool firstFrame = true;
    double lastTime = 0.0;
    std::deque<UINT> posted;  // window messages posted for the next turn of the loop
    DeviceChoice current;
    DeviceChoice reference;
    D3DFORMAT fullscreenFormat = D3DFMT_X8R8G8B8;
    std::vector<uint32_t> frame;  // the test hook's copy of the last frame

    // One turn of the message loop: posted messages, then a frame when drawing (members of Impl,
    // which reaches the class's private frame cycle). False once the loop has ended.
    static bool Turn(D3DApplication& app, bool draw);
    static const uint32_t* TestFrame(D3DApplication& app, double seconds);
    static void Dispatch(D3DApplication& app, const void* pageEvent) { app.DispatchEvent(pageEvent); }
    static void Start(D3DApplication& app) {
        if (app.impl->started) return;
        app.impl->started = true;
        app.Pause(false);
    }
};

D3DApplication::D3DApplication() : impl(std::make_unique<Impl>()) {}

D3DApplication::~D3DApplication() {
    if (device) device->Release();
    if (d3d) d3d->Release();
    if (pageApplication == this) pageApplication = nullptr;
}

HRESULT D3DApplication::AdjustWindowForChange() {
    EMSCRIPTEN_RESULT result;
    if (windowed) {
        result = emscripten_exit_fullscreen();
    } else {
        // The canvas keeps its pixels and is scaled to the screen with its aspect kept.
        EmscriptenFullscreenStrategy strategy{};
        strategy.scaleMode = EMSCRIPTEN_FULLSCREEN_SCALE_ASPECT;
        strategy.canvasResolutionScaleMode = EMSCRIPTEN_FULLSCREEN_CANVAS_SCALE_NONE;
        strategy.filteringMode = EMSCRIPTEN_FULLSCREEN_FILTERING_DEFAULT;
        result = emscripten_request_fullscreen_strategy(kCanvas, EM_FALSE, &strategy);
    }
    return result == EMSCRIPTEN_RESULT_SUCCESS || result == EMSCRIPTEN_RESULT_DEFERRED ? S_OK : E_FAIL;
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

// ---- the page's events ----------------------------------------------------------------------------

namespace {

// A page event, handed to DispatchEvent as the desktop framework hands it SDL's events.
struct PageEvent {
    enum Kind { Key, Click, FullscreenLeft } kind;
    WPARAM virtualKey = 0;
    bool repeat = false;
    bool alt = false;
    bool ctrl = false;
};

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* user) {
    PageEvent page{PageEvent::Key};
    page.virtualKey = VirtualKeyFromDomKey(event->key, event->code);
    page.repeat = event->repeat != 0;
    page.alt = event->altKey != 0;
    page.ctrl = event->ctrlKey != 0;
    if (page.virtualKey == 0) return EM_FALSE;
    operations.dispatch(*static_cast<D3DApplication*>(user), &page);
    // F1 would open the browser's help; other keys keep their browser meaning too.
    return page.virtualKey == VK_F1 ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnClick(int, const EmscriptenMouseEvent* event, void* user) {
    if (event->button != 0) return EM_FALSE;
    PageEvent page{PageEvent::Click};
    operations.dispatch(*static_cast<D3DApplication*>(user), &page);
    return EM_TRUE;
}

EM_BOOL OnFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void* user) {
    if (event->isFullscreen) return EM_FALSE;
    PageEvent page{PageEvent::FullscreenLeft};
    operations.dispatch(*static_cast<D3DApplication*>(user), &page);
    return EM_FALSE;
}

EM_BOOL OnFrame(double time, void* user) {
    SetBrowserFrameTime(time);
    return operations.turn(*static_cast<D3DApplication*>(user), true) ? EM_TRUE : EM_FALSE;
}

void DeliverPosted(void* user) { operations.turn(*static_cast<D3DApplication*>(user), false); }

}  // namespace

// ---- create -------------------------------------------------------------------------------------

HRESULT D3DApplication::Create(HINSTANCE) {
    HRESULT hr = S_OK;
    if (!impl->clock) impl->clock = MakeSystemClock();
    impl->closed = false;
    impl->quit = false;
    pageApplication = this;
    operations = {Impl::Turn, Impl::TestFrame, Impl::Dispatch, Impl::Start};

    d3d = createDirect3D ? createDirect3D() : Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) hr = D3DAPPERR_NODIRECT3D;

    HRESULT announce = S_OK;
    if (SUCCEEDED(hr)) {
        impl->current = {};
        hr = BuildDeviceList(*this, d3d, impl->current, impl->reference, impl->fullscreenFormat, announce);
    }
    if (SUCCEEDED(hr) && announce != S_OK) DisplayErrorMsg(announce, ReportKind::Switching);

    if (SUCCEEDED(hr)) {
        if (emscripten_set_canvas_element_size(kCanvas, int(creationWidth), int(creationHeight)) !=
            EMSCRIPTEN_RESULT_SUCCESS) {
            hr = D3DAPPERR_NOWINDOW;
        } else {
            emscripten_set_window_title(windowTitle.c_str());
            mainWindow = reinterpret_cast<HWND>(const_cast<char*>(kCanvas));
            windowed = true;
            emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKeyDown);
            emscripten_set_click_callback(kCanvas, this, EM_FALSE, OnClick);
            emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE,
                                                     OnFullscreenChange);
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
        DisplayErrorMsg(hr, ReportKind::Exit);
        if (!impl->closed) {
            if (d3d) d3d->Release();
            d3d = nullptr;
            impl->closed = true;
            impl->quit = true;
            EM_ASM(if (Module.pelmoEnded) Module.pelmoEnded(););
        }
        return hr;
    }

    impl->clock->Start();
    impl->firstFrame = true;
    impl->lastTime = 0.0;
    framesPresented = 0;
    active = true;
    ready = true;
    // Held until the page's start gesture.
    Pause(true);
    EM_ASM(if (Module.pelmoReady) Module.pelmoReady(););
    return S_OK;
}

HRESULT D3DApplication::CreateEnvironment() {
    int width = 0, height = 0;
    emscripten_get_canvas_element_size(kCanvas, &width, &height);
    D3DPRESENT_PARAMETERS params =
        PresentParams(impl->current, true, useDepthBuffer, mainWindow, width, height, impl->fullscreenFormat);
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
    // The loop is the browser's: register the frame callback and give the page back.
    if (!impl->quit && !impl->looping) {
        impl->looping = true;
        emscripten_request_animation_frame_loop(OnFrame, this);
    }
    return 0;
}

bool D3DApplication::Impl::Turn(D3DApplication& app, bool draw) {
    Impl& self = *app.impl;
    while (!self.posted.empty() && !self.closed) {
        UINT message = self.posted.front();
        self.posted.pop_front();
        app.HandleMessage(app.mainWindow, message, 0, 0);
    }
    if (self.quit) {
        self.looping = false;
        return false;
    }
    if (draw && !self.hookClock && app.active && self.pauseCount == 0 && app.ready) app.RunFrame();
    return true;
}

void D3DApplication::DispatchEvent(const void* pageEvent) {
    const PageEvent& event = *static_cast<const PageEvent*>(pageEvent);
    if (impl->closed) return;
    // Until the start gesture the page's start screen has the keys and clicks (full screen would
    // hide it).
    if (!impl->started && event.kind != PageEvent::FullscreenLeft) return;
    switch (event.kind) {
        case PageEvent::Key: {
            // lParam as on the desktop: repeat count 1, bit 29 while Alt is held, bit 30 for a repeat
            // (the page gives no scan code).
            UINT message = KeyDownMessage(event.virtualKey, event.alt, event.ctrl);
            uint32_t param = 1u | (event.alt ? 1u << 29 : 0u) | (event.repeat ? 1u << 30 : 0u);
            HandleMessage(mainWindow, message, event.virtualKey, LPARAM(param));
            break;
        }
        case PageEvent::Click: ToggleFullscreen(); break;
        case PageEvent::FullscreenLeft:
            // The browser left full screen by itself (Esc): back to the window as F1 would.
            if (!windowed) ToggleFullscreen();
            break;
    }
}

HRESULT D3DApplication::ResetEnvironment(int width, int height) {
    HRESULT hr = LoseDeviceResources();
    if (FAILED(hr)) return hr;
    D3DPRESENT_PARAMETERS params =
        PresentParams(impl->current, windowed, useDepthBuffer, mainWindow, width, height, impl->fullscreenFormat);
    hr = device->Reset(&params);
    if (FAILED(hr)) return hr;
    ReadBackBufferDesc(device, params, backBufferDesc);
    return ResetDeviceResources();
}

void D3DApplication::RunFrame() {
    if (frameLimit != 0 && framesPresented >= frameLimit) return;
    HRESULT hr = device->TestCooperativeLevel();
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST) return;  // the next frame callback tries again
        if (hr == D3DERR_DEVICENOTRESET) {
            int width = int(backBufferDesc.Width), height = int(backBufferDesc.Height);
            if (windowed) emscripten_get_canvas_element_size(kCanvas, &width, &height);
            if (FAILED(ResetEnvironment(width, height))) HandleMessage(mainWindow, WM_CLOSE, 0, 0);
            return;
        }
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        return;
    }

    double now = impl->clock->Seconds();
    DrawFrame(now, impl->lastTime, impl->firstFrame);
}

LRESULT D3DApplication::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_CLOSE) Close();
    // Alt+F4, where the browser passes it on, is the close command as on the desktop.
    if (message == WM_SYSKEYDOWN && wParam == VK_F4) HandleMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

void D3DApplication::Close() {
    if (impl->closed) return;
    impl->closed = true;
    active = false;
    ready = false;
    ReleaseEnvironment();
    if (!windowed) emscripten_exit_fullscreen();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_click_callback(kCanvas, nullptr, EM_FALSE, nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, nullptr);
    mainWindow = nullptr;
    impl->quit = true;
    EM_ASM(if (Module.pelmoEnded) Module.pelmoEnded(););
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
    if (!device || impl->closed) return E_FAIL;
    windowed = !windowed;
    ready = false;
    HRESULT hr = AdjustWindowForChange();
    if (FAILED(hr)) {
        // The browser refused (no user gesture, or full screen not allowed for the page): the page
        // stays as it was, which is no failure of the program.
        windowed = !windowed;
        ready = true;
        std::fprintf(stderr, "The browser did not allow full screen.\n");
        return S_OK;
    }
    hr = ResetEnvironment(int(creationWidth), int(creationHeight));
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
    if (impl->closed) return;
    impl->posted.push_back(WM_CLOSE);
    emscripten_async_call(DeliverPosted, this, 0);
}

// ---- the page's hooks -----------------------------------------------------------------------------

// The page's start gesture: frames and the clock begin.
extern "C" EMSCRIPTEN_KEEPALIVE void pelmo_web_start() {
    if (pageApplication) operations.start(*pageApplication);
}

extern "C" EMSCRIPTEN_KEEPALIVE double pelmo_web_frames_presented() {
    return pageApplication ? double(pageApplication->framesPresented) : 0.0;
}

extern "C" EMSCRIPTEN_KEEPALIVE double pelmo_web_time() { return pageApplication ? pageApplication->time : -1.0; }

// The test hook: draws the frame at `seconds` (the browser's frame callback draws no more frames
// from the first call on) and returns the presented frame as ARGB pixels, top row first
// (back buffer width x height), or 0 when no frame could be drawn or read.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* pelmo_web_test_frame(double seconds) {
    return pageApplication ? operations.testFrame(*pageApplication, seconds) : nullptr;
}

const uint32_t* D3DApplication::Impl::TestFrame(D3DApplication& app, double seconds) {
    Impl& self = *app.impl;
    if (self.closed || !app.device) return nullptr;
    if (!self.hookClock) {
        auto hook = std::make_unique<HookClock>();
        self.hookClock = hook.get();
        self.clock = std::move(hook);
        self.firstFrame = true;
    }
    self.hookClock->seconds = seconds;
    uint64_t before = app.framesPresented;
    app.RunFrame();
    IDirect3DDevice8* device = app.device;
    if (app.framesPresented == before || !device) return nullptr;
    UINT width = app.backBufferDesc.Width, height = app.backBufferDesc.Height;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &surface))) return nullptr;
    bool ok = false;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetFrontBuffer(surface)) && SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        self.frame.resize(size_t(width) * height);
        for (UINT y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                size_t(y) * size_t(locked.Pitch));
            std::copy(row, row + width, self.frame.begin() + std::ptrdiff_t(size_t(y) * width));
        }
        surface->UnlockRect();
        ok = true;
    }
    surface->Release();
    return ok ? self.frame.data() : nullptr;
}
