// The application framework's web platform (the functions of d3d_application_platform.h): the
// canvas is the window (HWND is its CSS selector, "#canvas"), the page's keyboard and mouse events
// arrive through Emscripten's HTML5 API, and the message loop is the browser's frame callback,
// inside which the frame cycle runs as on the desktop. The page starts the program paused: frames
// and the clock wait for the page's start gesture (pelmo_web_start), which also lets the browser
// play the music.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "platform/api/d3d_application.h"
#include "platform/framework/d3d_application_platform.h"
#include "platform/framework/dom_keys.h"
#include "platform/framework/framework_clock_web.h"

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

struct D3DApplication::Impl::Platform {
    HookClock* hookClock = nullptr;  // the clock when the test hook holds it (owned by Impl's clock)
    bool looping = false;            // the frame callback is registered
    bool started = false;            // the page's start gesture has come
    std::deque<UINT> posted;         // window messages posted for the next turn of the loop
    std::vector<uint32_t> frame;     // the test hook's copy of the last frame

    // One turn of the message loop: posted messages, then a frame when drawing (members of the
    // application's own, which reach its private frame cycle). False once the loop has ended.
    static bool Turn(D3DApplication& app, bool draw);
    static const uint32_t* TestFrame(D3DApplication& app, double seconds);
    static void Dispatch(D3DApplication& app, const void* pageEvent) { app.DispatchEvent(pageEvent); }
    static void StartGesture(D3DApplication& app) {
        if (app.impl->platform->started) return;
        app.impl->platform->started = true;
        app.Pause(false);
    }
};

D3DApplication::Impl::Impl(D3DApplication& application) : app(application), platform(std::make_unique<Platform>()) {}

D3DApplication::Impl::~Impl() {
    if (pageApplication == &app) pageApplication = nullptr;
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

// ---- the platform's functions -------------------------------------------------------------------

HRESULT D3DApplication::Impl::Start() {
    pageApplication = &app;
    operations = {Platform::Turn, Platform::TestFrame, Platform::Dispatch, Platform::StartGesture};
    return S_OK;
}

HRESULT D3DApplication::Impl::OpenWindow() {
    if (emscripten_set_canvas_element_size(kCanvas, int(app.creationWidth), int(app.creationHeight)) !=
        EMSCRIPTEN_RESULT_SUCCESS)
        return D3DAPPERR_NOWINDOW;
    emscripten_set_window_title(app.windowTitle.c_str());
    app.mainWindow = reinterpret_cast<HWND>(const_cast<char*>(kCanvas));
    app.windowed = true;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &app, EM_FALSE, OnKeyDown);
    emscripten_set_click_callback(kCanvas, &app, EM_FALSE, OnClick);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, &app, EM_FALSE, OnFullscreenChange);
    return S_OK;
}

void D3DApplication::Impl::WindowBackBufferSize(int* width, int* height) {
    emscripten_get_canvas_element_size(kCanvas, width, height);
}

bool D3DApplication::Impl::ToggleBackBufferSize(int* width, int* height) {
    // The canvas keeps its pixels in full screen too.
    *width = int(app.creationWidth);
    *height = int(app.creationHeight);
    return true;
}

HRESULT D3DApplication::Impl::ChangeWindow(bool* refused) {
    HRESULT hr = app.AdjustWindowForChange();
    *refused = FAILED(hr);
    if (*refused) {
        // The browser refused (no user gesture, or full screen not allowed for the page): the page
        // stays as it was, which is no failure of the program.
        app.windowed = !app.windowed;
        std::fprintf(stderr, "The browser did not allow full screen.\n");
        return S_OK;
    }
    return hr;
}

// The canvas keeps its size and the browser sets the pace.
void D3DApplication::Impl::ApplyRenderSize() {}
void D3DApplication::Impl::UpdatePacing() {}

// No signals reach a page.
bool D3DApplication::Impl::CloseRequested() { return false; }
bool D3DApplication::Impl::TakeContinued() { return false; }

void D3DApplication::Impl::WaitForLostDevice() {}  // the next frame callback tries again

void D3DApplication::Impl::Started() {
    // Held until the page's start gesture.
    app.Pause(true);
    EM_ASM(if (Module.pelmoReady) Module.pelmoReady(););
}

void D3DApplication::Impl::CloseWindow() {
    if (!app.windowed) emscripten_exit_fullscreen();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
    emscripten_set_click_callback(kCanvas, nullptr, EM_FALSE, nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, nullptr);
}

void D3DApplication::Impl::Stop() { EM_ASM(if (Module.pelmoEnded) Module.pelmoEnded();); }

// ---- the message loop ---------------------------------------------------------------------------

INT D3DApplication::Run() {
    // The loop is the browser's: register the frame callback and give the page back.
    if (!impl->quit && !impl->platform->looping) {
        impl->platform->looping = true;
        emscripten_request_animation_frame_loop(OnFrame, this);
    }
    return 0;
}

bool D3DApplication::Impl::Platform::Turn(D3DApplication& app, bool draw) {
    Impl& self = *app.impl;
    Platform& page = *self.platform;
    while (!page.posted.empty() && !self.closed) {
        UINT message = page.posted.front();
        page.posted.pop_front();
        app.HandleMessage(app.mainWindow, message, 0, 0);
    }
    if (self.quit) {
        page.looping = false;
        return false;
    }
    if (draw && !page.hookClock && app.active && self.pauseCount == 0 && app.ready) app.RunFrame();
    return true;
}

void D3DApplication::DispatchEvent(const void* platformEvent) {
    const PageEvent& event = *static_cast<const PageEvent*>(platformEvent);
    if (impl->closed) return;
    // Until the start gesture the page's start screen has the keys and clicks (full screen would
    // hide it).
    if (!impl->platform->started && event.kind != PageEvent::FullscreenLeft) return;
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

void D3DApplication::PostClose() {
    if (impl->closed) return;
    impl->platform->posted.push_back(WM_CLOSE);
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

const uint32_t* D3DApplication::Impl::Platform::TestFrame(D3DApplication& app, double seconds) {
    Impl& self = *app.impl;
    Platform& page = *self.platform;
    if (self.closed || !app.device) return nullptr;
    if (!page.hookClock) {
        auto hook = std::make_unique<HookClock>();
        page.hookClock = hook.get();
        self.clock = std::move(hook);
        self.firstFrame = true;
    }
    page.hookClock->seconds = seconds;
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
        page.frame.resize(size_t(width) * height);
        for (UINT y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                size_t(y) * size_t(locked.Pitch));
            std::copy(row, row + width, page.frame.begin() + std::ptrdiff_t(size_t(y) * width));
        }
        surface->UnlockRect();
        ok = true;
    }
    surface->Release();
    return ok ? page.frame.data() : nullptr;
}
