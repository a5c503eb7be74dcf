// The application framework's platform template. D3DApplication's sequencing is written once
// (d3d_application.cpp: start-up with the device list and the fall-back to the reference
// rasterizer, the frame cycle, resets, pausing, the full-screen switch, reports, closing); the
// platform it runs on is one file that implements exactly the functions listed here:
//   d3d_application_sdl.cpp  the desktop: an SDL2 window and its events, signals, X11, frame pacing;
//   d3d_application_web.cpp  a web page: the canvas, the page's events, the browser's frame callback.
// A platform file defines Impl::Platform (its own state), Impl's constructor and destructor and the
// functions below, and D3DApplication's Run, DispatchEvent, PostClose and AdjustWindowForChange.
// Sizes are back-buffer pixels (a window's client size divided by windowScale).
#pragma once

#include <memory>

#include "platform/api/d3d_application.h"
#include "platform/framework/device_choice.h"

struct D3DApplication::Impl {
    // The platform's state, and what it sets up before anything else (the desktop's signal handlers).
    explicit Impl(D3DApplication& app);
    // What the platform still holds once the application is gone (the window, the video subsystem).
    ~Impl();

    // ---- the sequencing's state -----------------------------------------------------------------
    D3DApplication& app;
    std::unique_ptr<FrameClock> clock;
    bool closed = false;  // closing has run
    bool quit = false;    // the message loop ends
    int pauseCount = 0;
    bool firstFrame = true;
    double lastTime = 0.0;
    double skipped = 0.0;         // seconds of the clock left out: the process stood stopped
    DeviceChoice current;         // the device in use (or being created)
    DeviceChoice reference;       // the first adapter's reference rasterizer, for the fall-back
    bool referenceLater = false;  // reference is examined only when the fall-back comes
    D3DFORMAT fullscreenFormat = D3DFMT_X8R8G8B8;

    // ---- the platform's functions ---------------------------------------------------------------
    struct Platform;
    std::unique_ptr<Platform> platform;

    // Start-up's first step, before the Direct3D object: a failing code to report as start-up
    // failures are, or (closed and quit set) the end of start-up without a report.
    HRESULT Start();
    // The application's window (mainWindow, windowed); a failing code when it cannot be made.
    HRESULT OpenWindow();
    // The back buffer the window's client area calls for now (nothing changes without a window).
    void WindowBackBufferSize(int* width, int* height);
    // ToggleFullscreen's back buffer after the switch (asked before windowed changes); false when
    // there is nothing to switch.
    bool ToggleBackBufferSize(int* width, int* height);
    // ToggleFullscreen's change of the window (AdjustWindowForChange). refused: the platform did
    // not allow it and stays as it was (windowed put back), which is no failure.
    HRESULT ChangeWindow(bool* refused);
    // After the device was made or reset: the size it draws at.
    void ApplyRenderSize();
    // After start-up and every reset: whether and at which rate the loop paces frames.
    void UpdatePacing();
    // True once something outside asked the program to close (start-up then stops there).
    bool CloseRequested();
    // True when the process was stopped and continued since the last call.
    bool TakeContinued();
    // The device is lost: the frame is skipped, and this waits before the next try where it must.
    void WaitForLostDevice();
    // Start-up succeeded; the platform's last step.
    void Started();
    // Closing, once the device and Direct3D are released: the window and its events.
    void CloseWindow();
    // The end, after closing or a failed start-up: what the platform stops or tells.
    void Stop();
};
