// The host application framework on SDL2: window, device creation and fallback, message loop,
// frame cycle, device resets, full-screen toggle, closing, clock and error message boxes.
//
// An application derives from D3DApplication and fills the lifecycle slots; the framework calls
// them in a fixed order (create: InitOnce, CreateDeviceResources, ResetDeviceResources; each frame:
// UpdateFrame, RenderFrame, Present; reset: LoseDeviceResources, Reset, ResetDeviceResources;
// close: LoseDeviceResources, DestroyDeviceResources, release of the device, Shutdown).
// SDL events reach HandleMessage as Win32 window messages (WM_KEYDOWN with virtual-key codes,
// WM_CLOSE for the close command and for SIGINT/SIGTERM, which SDL's own signal handlers turn into
// its quit event while the video subsystem runs). Every message box is also written to
// standard error; where no display can show one, standard error alone carries it.
// Time is an input: the clock is replaceable (tests and the capture tool drive it).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/d3d8.h"

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr WPARAM VK_F1 = 0x70;

// The framework's result codes; each has a fixed message text (FrameworkErrorText).
constexpr HRESULT D3DAPPERR_NODIRECT3D = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT D3DAPPERR_NOWINDOW = static_cast<HRESULT>(0x82000002u);
constexpr HRESULT D3DAPPERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x82000003u);
constexpr HRESULT D3DAPPERR_NOWINDOWABLEDEVICES = static_cast<HRESULT>(0x82000004u);
constexpr HRESULT D3DAPPERR_NOHARDWAREDEVICE = static_cast<HRESULT>(0x82000005u);
constexpr HRESULT D3DAPPERR_HALNOTCOMPATIBLE = static_cast<HRESULT>(0x82000006u);
constexpr HRESULT D3DAPPERR_NOWINDOWEDHAL = static_cast<HRESULT>(0x82000007u);
constexpr HRESULT D3DAPPERR_NODESKTOPHAL = static_cast<HRESULT>(0x82000008u);
constexpr HRESULT D3DAPPERR_NOHALTHISMODE = static_cast<HRESULT>(0x82000009u);
constexpr HRESULT D3DAPPERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000Au);
constexpr HRESULT D3DAPPERR_MEDIANOTFOUND = static_cast<HRESULT>(0x8200000Bu);
constexpr HRESULT D3DAPPERR_RESIZEFAILED = static_cast<HRESULT>(0x8200000Cu);

// How a report ends: the exit text (error icon, then the window closes) or the switching text
// (warning icon, the program goes on with the reference rasterizer).
enum class ReportKind { Exit, Switching };

// The message text of a result code (the generic text for codes without one of their own).
const char* FrameworkErrorText(HRESULT code);
// The full text of a report: the code's text followed by the exit or switching text.
std::string FrameworkReportText(HRESULT code, ReportKind kind);

// The framework's clock: seconds since it started, from a monotonic high-resolution source.
// Replaceable so that tests and tools can run the frame loop at chosen times.
// The frame cycle calls Seconds() exactly once per frame attempt (after TestCooperativeLevel
// succeeded); the elapsed time is the difference from the previous frame's reading, and an attempt
// whose reading equals the previous one draws no frame. The first attempt after Start always draws,
// whatever it reads (so a stepped clock may show its first frame at t = 0).
struct FrameClock {
    virtual ~FrameClock() = default;
    virtual void Start() = 0;     // the clock reads 0 from here on
    virtual void Stop() = 0;      // held while the window is moved or the application is paused
    virtual void Resume() = 0;    // goes on from where it stopped
    virtual double Seconds() = 0; // time since Start, less the stopped spans
};
std::unique_ptr<FrameClock> MakeSystemClock();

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
    // Creates the window, the Direct3D object and the device. A failure has been reported (exit
    // text) and the window closed when it returns a negative code.
    virtual HRESULT Create(HINSTANCE instance);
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
    HRESULT CreateEnvironment();                     // the device, then CreateDeviceResources, ResetDeviceResources
    HRESULT ResetEnvironment(int width, int height);  // LoseDeviceResources, Reset, ResetDeviceResources
    void RunFrame();
    void DispatchEvent(const void* sdlEvent);
    void OnSizeChanged(int width, int height);
    void Close();  // closing: the device's resources, the device, Shutdown, the window

    struct Impl;
    std::unique_ptr<Impl> impl;
};
