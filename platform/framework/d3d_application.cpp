// The application framework's sequencing, shared by every platform: start-up (the process tweaks,
// the Direct3D object, the device list, the window, the device with the fall-back to the reference
// rasterizer), the frame cycle, resets, pausing, the full-screen switch, reports and closing. What
// differs between the desktop and the web page is behind the functions of
// d3d_application_platform.h.
#include "platform/api/d3d_application.h"

#include <algorithm>

#include "platform/framework/d3d_application_platform.h"
#include "platform/framework/device_choice.h"
#include "platform/framework/framework_report.h"
#include "platform/framework/process_tweaks.h"

D3DApplication::D3DApplication() : impl(std::make_unique<Impl>(*this)) {}

D3DApplication::~D3DApplication() {
    // Only what Create made and closing did not release; the application's slots are gone by now.
    if (device) device->Release();
    // ReleaseEnvironment sets both pointers to null, so after a normal close nothing is released
    // twice.
    if (d3d) d3d->Release();
}

// The hooks' defaults do nothing and succeed. Success matters: a failure from a start-up hook ends
// Create, and one from UpdateFrame or RenderFrame closes the application.
HRESULT D3DApplication::AcceptDevice(D3DCAPS8*, DWORD, D3DFORMAT, UINT, D3DDEVTYPE) { return S_OK; }
HRESULT D3DApplication::InitOnce() { return S_OK; }
HRESULT D3DApplication::CreateDeviceResources() { return S_OK; }
HRESULT D3DApplication::ResetDeviceResources() { return S_OK; }
HRESULT D3DApplication::UpdateFrame() { return S_OK; }
HRESULT D3DApplication::RenderFrame() { return S_OK; }
HRESULT D3DApplication::LoseDeviceResources() { return S_OK; }
HRESULT D3DApplication::DestroyDeviceResources() { return S_OK; }
HRESULT D3DApplication::Shutdown() { return S_OK; }

// Call this before Create, which makes the system clock only when none is set and is where the
// clock gets started. A supplied clock turns frame pacing off.
void D3DApplication::SetClock(std::unique_ptr<FrameClock> clock) {
    impl->clock = std::move(clock);
    paceFrames = false;
}

// ---- create -------------------------------------------------------------------------------------

void D3DApplication::BeginProcessTweaksEarly() { BeginProcessTweaks(); }

// Each stage runs only while hr is a success, so the first failure falls through to the shared
// handling near the end.
HRESULT D3DApplication::Create(HINSTANCE) {
    BeginProcessTweaks();  // the start-up heap until the first frame has been presented (or closing)
    if (!impl->clock) {
        impl->clock = MakeSystemClock();
        paceFrames = true;
    }
    impl->closed = false;
    impl->quit = false;
    impl->skipped = 0.0;
    HRESULT hr = impl->Start();
    // Start itself may ask to quit; its code is passed on unchanged, and nothing has been created
    // yet that needs releasing.
    if (impl->quit) return hr;
    if (SUCCEEDED(hr)) {
        d3d = createDirect3D ? createDirect3D() : Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) hr = D3DAPPERR_NODIRECT3D;
    }

    HRESULT announce = S_OK;
    if (SUCCEEDED(hr)) {
        impl->current = {};
        hr = BuildDeviceList(*this, d3d, impl->current, impl->reference, impl->fullscreenFormat, announce,
                             &impl->referenceLater);
    }
    // The announcement is separate from hr: the device list was built, but the user is told
    // something about it. The Switching kind leaves the window open.
    if (SUCCEEDED(hr) && announce != S_OK) DisplayErrorMsg(announce, ReportKind::Switching);

    // The window comes before the device, because CreateDevice is given mainWindow.
    if (SUCCEEDED(hr)) hr = impl->OpenWindow();
    if (SUCCEEDED(hr)) hr = InitOnce();

    if (SUCCEEDED(hr) && !impl->CloseRequested()) {
        hr = CreateEnvironment();
        // The reference rasterizer's examination may have been put off; it is done only now that
        // the hardware device has failed.
        if (FAILED(hr) && impl->current.type == D3DDEVTYPE_HAL && impl->referenceLater && !impl->CloseRequested()) {
            impl->reference = ExamineReference(*this, d3d);
            impl->referenceLater = false;
        }
        // The HAL test limits the fall-back to one try. CreateEnvironment leaves no device behind
        // when it fails, so it can be called again with the other choice.
        if (FAILED(hr) && impl->current.type == D3DDEVTYPE_HAL && impl->reference.usable && !impl->CloseRequested()) {
            DisplayErrorMsg(hr, ReportKind::Switching);
            impl->current = impl->reference;
            hr = CreateEnvironment();
        }
    }

    // A request to close during start-up: closed as the close command would, without a report.
    if (impl->CloseRequested()) {
        // With a window the close goes through HandleMessage like any other; without one there is
        // nothing to send it to, so Close is called directly.
        if (mainWindow) {
            HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        } else if (!impl->closed) {
            Close();
        }
        // Even when every step succeeded the caller must get a failure, since the application is
        // already closed.
        return FAILED(hr) ? hr : E_FAIL;
    }

    if (FAILED(hr)) {
        DisplayErrorMsg(hr, ReportKind::Exit);  // closes the window, when there is one
        // Still not closed means the failure came before there was a window, so the report could
        // not close it. No device can exist at this point, only the Direct3D object.
        if (!impl->closed) {
            if (d3d) d3d->Release();
            d3d = nullptr;
            impl->closed = true;
            impl->quit = true;
            impl->Stop();
        }
        return hr;
    }

    impl->UpdatePacing();
    // Started after all the loading, so that start-up time does not count as running time.
    impl->clock->Start();
    // Lets the first frame through DrawFrame even when the clock still reads 0.0, the same as
    // lastTime.
    impl->firstFrame = true;
    impl->lastTime = 0.0;
    framesPresented = 0;
    active = true;
    ready = true;
    impl->Started();
    return S_OK;
}

// Makes the device and the application's resources, or undoes what it did, leaving device null.
HRESULT D3DApplication::CreateEnvironment() {
    int width = 0, height = 0;
    impl->WindowBackBufferSize(&width, &height);
    // The device is first created windowed whatever the window's later state; ResetEnvironment
    // passes the current mode instead.
    D3DPRESENT_PARAMETERS params =
        PresentParams(impl->current, true, useDepthBuffer, mainWindow, width, height, impl->fullscreenFormat);
    const DeviceChoice& c = impl->current;
    HRESULT hr = d3d->CreateDevice(c.adapter, c.type, mainWindow, c.behaviour, &params, &device);
    // A success code without a device counts as a failure.
    if (FAILED(hr) || !device) {
        device = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    ReadBackBufferDesc(device, params, backBufferDesc);
    impl->ApplyRenderSize();
    hr = CreateDeviceResources();
    if (SUCCEEDED(hr)) hr = ResetDeviceResources();
    if (FAILED(hr)) {
        // Both hooks run even when CreateDeviceResources failed half-way and ResetDeviceResources
        // never ran, so they must accept resources that were not made.
        LoseDeviceResources();
        DestroyDeviceResources();
        ULONG left = device->Release();
        device = nullptr;
        // References remain, so something still holds the device; this code then replaces the
        // original error.
        if (left != 0) return D3DAPPERR_NONZEROREFCOUNT;
    }
    return hr;
}

// ---- resets and the frame cycle -----------------------------------------------------------------

HRESULT D3DApplication::ResetEnvironment(int width, int height) {
    // Direct3D 8 refuses a Reset while resources in the default pool exist, so the application
    // lets go of them first. A failure at any step is returned without clean-up: the callers close
    // the application.
    HRESULT hr = LoseDeviceResources();
    if (FAILED(hr)) return hr;
    D3DPRESENT_PARAMETERS params =
        PresentParams(impl->current, windowed, useDepthBuffer, mainWindow, width, height, impl->fullscreenFormat);
    hr = device->Reset(&params);
    if (FAILED(hr)) return hr;
    ReadBackBufferDesc(device, params, backBufferDesc);
    impl->ApplyRenderSize();
    impl->UpdatePacing();
    return ResetDeviceResources();
}

void D3DApplication::RunFrame() {
    // DrawFrame has already posted the close at the limit; this stops further frames until it
    // arrives.
    if (frameLimit != 0 && framesPresented >= frameLimit) return;
    HRESULT hr = device->TestCooperativeLevel();
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST) {
            impl->WaitForLostDevice();
            return;
        }
        if (hr == D3DERR_DEVICENOTRESET) {
            int width = int(backBufferDesc.Width), height = int(backBufferDesc.Height);
            // A window may have changed size meanwhile, so its present size is used; full screen
            // keeps the old one. Drawing resumes with the next call.
            if (windowed) impl->WindowBackBufferSize(&width, &height);
            if (FAILED(ResetEnvironment(width, height))) HandleMessage(mainWindow, WM_CLOSE, 0, 0);
            return;
        }
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        return;
    }

    double now = impl->clock->Seconds() - impl->skipped;
    if (impl->TakeContinued() && !impl->firstFrame) {
        // The process stood stopped (Ctrl+Z, fg) and the music with it: the time beyond one frame's
        // usual step is left out, so that pictures and music stay in step.
        double stood = now - impl->lastTime - std::max(double(elapsedTime), 0.0);
        // With lastTime 10.0, a usual step of 0.02 and now 70.0, stood is 59.98 and now becomes
        // 10.02. Adding it to skipped shifts all later frames equally.
        if (stood > 0) {
            impl->skipped += stood;
            now -= stood;
        }
    }
    DrawFrame(now);
    if (framesPresented > 0) EndStartupTweaks();  // the first frame is up: the heap's defaults again
}

void D3DApplication::DrawFrame(double now) {
    // An unmoved clock means no update, no Present and no counted frame.
    if (!impl->firstFrame && now == impl->lastTime) return;
    // Subtracted in double and narrowed afterwards, so that the step stays precise as the running
    // time grows.
    elapsedTime = float(now - impl->lastTime);
    time = float(now);
    impl->lastTime = now;
    impl->firstFrame = false;

    // A failed update skips rendering. The return is essential: closing sets device to null, and
    // Present would then be called through it.
    if (FAILED(UpdateFrame()) || FAILED(RenderFrame())) {
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    // The result is not looked at here; a lost device shows at the next frame's
    // TestCooperativeLevel.
    device->Present(nullptr, nullptr, nullptr, nullptr);
    ++framesPresented;
    if (onPresent) onPresent(device);
    if (frameLimit != 0 && framesPresented >= frameLimit) PostClose();
}

// ---- messages, pausing, full screen, reports ----------------------------------------------------

LRESULT D3DApplication::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_CLOSE) Close();
    // Alt+F4 is the window's close command, as Win32's default handling makes it.
    if (message == WM_SYSKEYDOWN && wParam == VK_F4) HandleMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

// Pauses nest: two calls with true need two with false, and only the change between zero and
// non-zero touches the clock. A surplus false is absorbed at zero without a second Resume.
void D3DApplication::Pause(bool pause) {
    int before = impl->pauseCount;
    impl->pauseCount += pause ? 1 : -1;
    if (impl->pauseCount < 0) impl->pauseCount = 0;
    if (!impl->clock) return;
    if (before == 0 && impl->pauseCount > 0) impl->clock->Stop();
    if (before > 0 && impl->pauseCount == 0) impl->clock->Resume();
}

HRESULT D3DApplication::ToggleFullscreen() {
    int width = 0, height = 0;
    // The size is asked for before windowed flips, so that a refusal here changes nothing.
    if (!device || impl->closed || !impl->ToggleBackBufferSize(&width, &height)) return E_FAIL;
    windowed = !windowed;
    ready = false;
    bool refused = false;
    HRESULT hr = impl->ChangeWindow(&refused);
    if (refused) {
        ready = true;
        return S_OK;
    }
    if (SUCCEEDED(hr)) hr = ResetEnvironment(width, height);
    // Set before the error report: the report may close the application, which clears ready, and
    // setting it afterwards would undo that.
    ready = true;
    if (FAILED(hr)) {
        DisplayErrorMsg(D3DAPPERR_RESIZEFAILED, ReportKind::Exit);
        return D3DAPPERR_RESIZEFAILED;
    }
    return S_OK;
}

// For the Exit kind the window is closed last, after the report and onReport. The code is returned
// as given.
HRESULT D3DApplication::DisplayErrorMsg(HRESULT code, ReportKind kind) {
    std::string text = FrameworkReportText(code, kind);
    FrameworkShowReport(windowTitle, text, kind);
    if (onReport) onReport(windowTitle, text, kind);
    if (kind == ReportKind::Exit && mainWindow) HandleMessage(mainWindow, WM_CLOSE, 0, 0);
    return code;
}

// ---- closing ------------------------------------------------------------------------------------

void D3DApplication::Close() {
    // Marked closed before any hook runs, so a hook that leads to another WM_CLOSE returns here
    // and does not release everything twice.
    if (impl->closed) return;
    impl->closed = true;
    active = false;
    ready = false;
    // The device goes before the window it was created on.
    ReleaseEnvironment();
    EndStartupTweaks();
    impl->CloseWindow();
    mainWindow = nullptr;
    impl->quit = true;
    impl->Stop();
}

// Undoes start-up in reverse: resources, device, Direct3D object, then Shutdown. Shutdown runs
// even when start-up stopped early, so it must not assume that InitOnce ran.
void D3DApplication::ReleaseEnvironment() {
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
}
