// The host application framework on SDL2: window, device creation and fallback, message loop,
// frame cycle, device resets, full-screen toggle, closing, clock and error message boxes.
//
// An application derives from D3DApplication and fills the lifecycle slots; the framework calls
// them in a fixed order (create: InitOnce, CreateDeviceResources, ResetDeviceResources; each frame:
// UpdateFrame, RenderFrame, Present; reset: LoseDeviceResources, Reset, ResetDeviceResources;
// close: LoseDeviceResources, DestroyDeviceResources, release of the device, Shutdown).
// SDL events reach HandleMessage as Win32 window messages: WM_KEYDOWN with virtual-key codes,
// WM_SYSKEYDOWN for keys with Alt held (the framework's handler closes on Alt+F4), WM_CLOSE for the
// close command, for the window destroyed by another client or its connection to the X server
// lost (with one line on standard error), and for SIGINT, SIGTERM, SIGHUP and SIGQUIT (a signal
// during start-up ends Create cleanly, as a failure without a report; SIGPIPE is ignored). Every
// message box is also written to standard error; where no display can show one, standard error
// alone carries it. Without any display (SDL falls back to its offscreen or dummy driver without
// SDL_VIDEODRIVER naming it) Create says so in one line on standard error and fails. Time is an
// input: the clock is replaceable (tests and the capture tool drive it). After the process was
// stopped and continued (SIGCONT), the time it stood is left out of the clock, as the music stood
// too.
//
// Frames are paced where presenting does not wait for the display (software rendering, nothing
// shown): a frame starts once per refresh period of the display (60 Hz when unknown). The back
// buffer keeps the size it was made with (a resized window is no reset), and the picture is sharp
// and undistorted at any window size: in a window and in full screen the device draws at the
// largest size with the back buffer's aspect that the window (or the screen) has room for, centred
// between black bars; where the picture is seen, with PELMO_MSAA samples per pixel (by default 4
// on hardware devices, none on software rasterisers).
//
// In the web build (d3d_application_web.cpp) the window is the page's canvas, page events arrive
// as the same messages, Run registers the browser's frame callback and returns at once (the frame
// cycle runs in that callback, at the pace the browser calls it), the clock reads the callback's
// time stamps, and the program is held paused until the page's start gesture. Full screen there
// scales the canvas's pixels to the screen; windowScale and paceFrames are not used.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/api/d3d8.h"
#include "platform/api/frame_clock.h"
#include "platform/api/framework_codes.h"

// How a report ends: the exit text (error icon, then the window closes) or the switching text
// (warning icon, the program goes on with the reference rasterizer).
enum class ReportKind { Exit, Switching };

class D3DApplication {
public:
    D3DApplication();
    virtual ~D3DApplication();

    // The virtual slots, in their order.
    virtual HRESULT AdjustWindowForChange();
    virtual HRESULT AcceptDevice(D3DCAPS8* caps, DWORD behaviour, D3DFORMAT adapterFormat, UINT adapter,
                                 D3DDEVTYPE deviceType);
    virtual HRESULT InitOnce();
    virtual HRESULT CreateDeviceResources();
    virtual HRESULT ResetDeviceResources();
    virtual HRESULT UpdateFrame();
    virtual HRESULT RenderFrame();
    virtual HRESULT LoseDeviceResources();
    virtual HRESULT DestroyDeviceResources();
    virtual HRESULT Shutdown();
    // Creates the window, the Direct3D object and the device. A negative code: the failure has been
    // reported (exit text, or the one line when there is no display) and the window closed, or a
    // closing signal came during start-up and everything was closed without a report.
    virtual HRESULT Create(HINSTANCE instance);
    // The process-wide tweaks Create begins (platform/framework/process_tweaks.h), begun now: for an
    // application that starts work on other threads before Create, so that it runs under them too.
    static void BeginProcessTweaksEarly();
    // The message loop; returns the quit code (0).
    virtual INT Run();
    // The window procedure's hook; the framework's own handler closes on WM_CLOSE.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Pause(true) stops the frames and the clock until the matching Pause(false); calls nest.
    virtual void Pause(bool pause);

    // Switches between the window and full screen (a 640 x 480 back buffer scaled to the whole
    // screen with its aspect kept). Failure is reported as D3DAPPERR_RESIZEFAILED with the exit text.
    HRESULT ToggleFullscreen();
    // Shows a report for a result code (also on standard error).
    HRESULT DisplayErrorMsg(HRESULT code, ReportKind kind);
    // Posts WM_CLOSE to the window: the program closes at the next turn of the message loop.
    void PostClose();

    // Hooks for tests and tools. Set them before Create.
    // Replaces the clock; also turns frame pacing off (a replaced clock sets the pace itself).
    void SetClock(std::unique_ptr<FrameClock> clock);
    // Makes the Direct3D object (default: Direct3DCreate8(D3D_SDK_VERSION)).
    std::function<IDirect3D8*()> createDirect3D;
    // Called after every Present with the device (the capture tool reads the frame here).
    std::function<void(IDirect3DDevice8*)> onPresent;
    // Called for every report with the caption and full text, after it went to standard error.
    std::function<void(const std::string& caption, const std::string& text, ReportKind kind)> onReport;
    // When nonzero, the loop closes (as if the window's close command had come) right after this
    // many frames have been presented (0: no limit).
    uint64_t frameLimit = 0;
    // Frames presented since Create.
    uint64_t framesPresented = 0;

    // Settings, changed by the application's constructor.
    std::string windowTitle = "D3D8 Application";
    bool useDepthBuffer = false;
    DWORD minDepthBits = 16;
    DWORD minStencilBits = 0;
    DWORD creationWidth = 400;
    DWORD creationHeight = 300;
    bool showCursorWhenFullscreen = false;
    // Frames start at the display's refresh rate where Present does not wait for it.
    bool paceFrames = true;
    // The window is made the back buffer's size times this (the device draws at that size until
    // the window is resized). Create reads it from PELMO_SCALE (1 to 8) when that is set, and lowers
    // it to the largest factor whose window fits the screen's usable area.
    int windowScale = 1;

    // State the application reads.
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND mainWindow = nullptr;
    D3DSURFACE_DESC backBufferDesc{};
    float time = 0.0f;         // seconds since the clock started, as of this frame
    float elapsedTime = 0.0f;  // seconds since the previous frame
    bool active = false;
    bool ready = false;
    bool windowed = true;

private:
    HRESULT CreateEnvironment();  // the device, then CreateDeviceResources, ResetDeviceResources
    // LoseDeviceResources, Reset to a back buffer of width x height (in a window), ResetDeviceResources.
    HRESULT ResetEnvironment(int width, int height);
    void RunFrame();
    // The frame at clock reading now (seconds): none when no time passed since the last frame
    // (unless it is the first), else time and elapsedTime, UpdateFrame, RenderFrame, Present and the
    // frame limit.
    void DrawFrame(double now);
    // Closing's device half: LoseDeviceResources, DestroyDeviceResources, the device, d3d, Shutdown.
    void ReleaseEnvironment();
    void DispatchEvent(const void* platformEvent);  // an event of the platform's, as window messages
    void Close();                                   // closing: the device's resources, the device, Shutdown, the window

    // The sequencing's state and the platform's functions (platform/framework/d3d_application_platform.h).
    struct Impl;
    std::unique_ptr<Impl> impl;
};
