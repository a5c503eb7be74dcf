// The framework's order of lifecycle calls (start-up, frames, resets, failures, closing), its device
// choice and fall-back, and its event translation, driven headless with the recording Direct3D
// object and a scripted clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/d3d_application.h"
#include "platform/framework/framework_report.h"
#include "platform/recording/recording_device.h"
#include "tests/platform/gl/loaded_gl_drivers.h"

namespace {

using Log = std::vector<std::string>;

// Reads out the given times in turn; after the last one the time goes on in steps of 1000 s.
class ScriptedClock : public FrameClock {
public:
    // Needs at least one reading, since Seconds() extends the script from the last one. The log
    // belongs to the TestApp and is only pointed to; Start() writes to it so that a test sees
    // where the clock's start falls among the application's own calls.
    ScriptedClock(std::vector<double> readings, Log* log) : readings(std::move(readings)), log(log) {}
    void Start() override { log->push_back("Start"); }
    void Stop() override {}
    void Resume() override {}
    double Seconds() override {
        // With readings {0.25, 0.25, 0.5} the fourth call gives 0.5 + 1000 * (3 - 3 + 1) = 1000.5
        // and the fifth 2000.5. Such a jump passes TestApp's default failAt of 100, so a loop that
        // outlives its script fails in UpdateFrame and ends instead of running on.
        double t =
            next < readings.size() ? readings[next] : readings.back() + 1000.0 * double(next - readings.size() + 1);
        ++next;
        return t;
    }

private:
    std::vector<double> readings;
    size_t next = 0;
    Log* log;
};

// Used for the log entries, so its rounding decides what the tests compare: %g writes 1.0 as "1"
// and 0.25 as "0.25", and keeps six significant digits, which hides the small error of a time such
// as 20.04.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct Report {
    std::string text;
    ReportKind kind;
};

// An application that logs every slot. fail(slot, deviceType) gives a slot's result; UpdateFrame
// fails from failAt on.
class TestApp : public D3DApplication {
public:
    // Sets up a 640x480 window with a depth buffer and hooks in the scripted clock and the
    // recording Direct3D object. The hooks capture this and read configure and noDirect3D only
    // when they are called, so a test may set those after construction, as long as it does so
    // before Create.
    explicit TestApp(std::vector<double> times) {
        windowTitle = "test window";
        useDepthBuffer = true;
        minDepthBits = 24;
        creationWidth = 640;
        creationHeight = 480;
        SetClock(std::make_unique<ScriptedClock>(std::move(times), &log));
        createDirect3D = [this]() -> IDirect3D8* {
            if (noDirect3D) return nullptr;
            recording = new RecordingDirect3D();
            // The framework gets the reference from new and releases it on closing; this second
            // one keeps the recorded calls readable afterwards and is given back in the
            // destructor.
            recording->AddRef();  // kept for the test's checks after closing
            // Runs before the framework sees the object, so changed capabilities and failing
            // device types already count when it chooses a device.
            if (configure) configure(*recording);
            return recording;
        };
        // Collects the reports for the test to compare. The caption is checked here, once for
        // every report, so the tests need only look at text and kind.
        onReport = [this](const std::string& caption, const std::string& text, ReportKind kind) {
            EXPECT_EQ(caption, "test window");
            reports.push_back({text, kind});
        };
    }
    ~TestApp() override {
        if (recording) recording->Release();
    }

    // The cast relies on the device coming from the RecordingDirect3D made above. It gives null
    // once the framework has closed, which is why DestroyDeviceResources copies the calls while
    // the device is still there.
    RecordingDevice* Device() { return static_cast<RecordingDevice*>(device); }
    // The type of the device last created.
    std::string DeviceType() {
        // Searches from the end so that the latest attempt counts. Refused attempts are in the
        // list too: the case in which no device can be created expects "REF" here, although
        // neither type was made.
        for (auto it = recording->calls.rbegin(); it != recording->calls.rend(); ++it)
            if (it->find("CreateDevice") == 0) return it->find("REF") != std::string::npos ? "REF" : "HAL";
        return "none";
    }

    HRESULT AcceptDevice(D3DCAPS8* caps, DWORD behaviour, D3DFORMAT format, UINT adapter, D3DDEVTYPE type) override {
        return accept ? accept(*caps, behaviour, type)
                      : D3DApplication::AcceptDevice(caps, behaviour, format, adapter, type);
    }
    HRESULT InitOnce() override {
        // The hook comes before the log entry and the slot's result, so a signal raised in it
        // arrives while start-up is still inside InitOnce.
        if (onInitOnce) onInitOnce();
        return Slot("InitOnce");
    }
    HRESULT CreateDeviceResources() override {
        // Taken before Slot() so that the size is noted even when the test makes this slot fail.
        sizeAtCreate = {backBufferDesc.Width, backBufferDesc.Height};
        return Slot("CreateDeviceResources");
    }
    HRESULT ResetDeviceResources() override {
        sizeAtReset = {backBufferDesc.Width, backBufferDesc.Height};
        // Plays the part of a device that works again after its Reset. A test that set
        // D3DERR_DEVICENOTRESET would otherwise have the next frame find the device still not
        // reset, and the expected UpdateFrame(1) would not follow.
        if (Device()) Device()->cooperativeLevel = S_OK;
        return Slot("ResetDeviceResources");
    }
    HRESULT UpdateFrame() override {
        log.push_back(Format("UpdateFrame(%g)", time));
        elapsed.push_back(elapsedTime);
        // Slot(nullptr) gives success without a second entry, because the line with the time is
        // already logged. The comparison includes failAt itself: with failAt 1.0 the frame at 0.5
        // passes and the frame at 1 fails.
        return time >= failAt ? E_FAIL : Slot(nullptr);
    }
    HRESULT RenderFrame() override { return Slot("RenderFrame"); }
    HRESULT LoseDeviceResources() override { return Slot("LoseDeviceResources"); }
    HRESULT DestroyDeviceResources() override {
        // The last chance to read the device's calls, as the device is gone when Run returns.
        // After a fall-back the second device's calls replace the first's. It needs a live device,
        // so this slot must not be called when none was created.
        deviceLog = Device()->calls;
        return Slot("DestroyDeviceResources");
    }
    HRESULT Shutdown() override { return Slot("Shutdown"); }
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN) {
            // Bit 30 of lParam is Win32's previous key state: set when the key was already down,
            // which makes the message an auto-repeat. Every message still goes on to the base
            // class below, so logging does not change how the framework handles it.
            log.push_back(Format("WM_KEYDOWN(%.0f", double(wParam)) + (lParam & (1 << 30) ? ", repeat)" : ")"));
            if (onKey) onKey(wParam);
        }
        if (message == WM_SYSKEYDOWN) log.push_back(Format("WM_SYSKEYDOWN(%.0f)", double(wParam)));
        if (message == WM_CLOSE) log.push_back("WM_CLOSE");
        return D3DApplication::HandleMessage(window, message, wParam, lParam);
    }

    Log log;
    std::vector<Report> reports;
    std::vector<float> elapsed;
    Log deviceLog;  // the device's calls, as of DestroyDeviceResources
    std::pair<UINT, UINT> sizeAtCreate{}, sizeAtReset{};
    RecordingDirect3D* recording = nullptr;
    bool noDirect3D = false;
    double failAt = 100.0;
    std::function<void(RecordingDirect3D&)> configure;
    std::function<HRESULT(const D3DCAPS8&, DWORD, D3DDEVTYPE)> accept;
    std::function<HRESULT(const std::string& slot, const std::string& deviceType)> fail;
    std::function<void(WPARAM)> onKey;
    std::function<void()> onInitOnce;

private:
    // The one place where a slot is logged and may be made to fail. The entry is written before
    // fail is asked, so a failing slot appears in the log as well. The device type lets a test
    // fail a slot on HAL and let the same slot pass on REF.
    HRESULT Slot(const char* name) {
        if (!name) return S_OK;
        log.push_back(name);
        return fail ? fail(name, recording ? DeviceType() : "none") : S_OK;
    }
};

// Runs create and, when it succeeded, the message loop.
void CreateAndRun(TestApp& app) {
    // Run is skipped after a failed Create, yet the three checks below hold either way: a start-up
    // that fails must clean up after itself just as a finished loop does.
    if (SUCCEEDED(app.Create(nullptr))) {
        EXPECT_EQ(app.Run(), 0);
    }
    EXPECT_EQ(app.mainWindow, nullptr) << "the window is gone";
    EXPECT_EQ(app.device, nullptr);
    EXPECT_EQ(app.d3d, nullptr);
}

// Expected report texts are put together from a reason and one of two endings. The ending also
// tells the outcome: kSwitching when start-up goes on with the reference device, kExit when it
// gives up.
const std::string kGeneric = "Generic application error. Enable\ndebug output for detailed information.";
const std::string kExit = "\n\nThis sample will now exit.";
const std::string kSwitching =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D feature set, "
    "but runs very slowly.";

TEST(FrameworkLifecycle, StartUpFramesAndClosing) {
    // The readings give two frames: 0.25 draws the first, the equal second reading draws none, and
    // 0.5 draws the second. Both steps are therefore 0.25, the first counted from zero.
    TestApp app({0.25, 0.25, 0.5});
    app.frameLimit = 2;
    std::string title;
    int minW = 0, minH = 0, w = 0, h = 0;
    // The window's title and sizes are read during a frame because the window no longer exists
    // once CreateAndRun returns; they are compared further down.
    app.onPresent = [&](IDirect3DDevice8*) {
        auto* window = reinterpret_cast<SDL_Window*>(app.mainWindow);
        title = SDL_GetWindowTitle(window);
        SDL_GetWindowMinimumSize(window, &minW, &minH);
        SDL_GetWindowSize(window, &w, &h);
    };
    CreateAndRun(app);
    EXPECT_EQ(app.log, (Log{"InitOnce", "CreateDeviceResources", "ResetDeviceResources", "Start", "UpdateFrame(0.25)",
                            "RenderFrame", "UpdateFrame(0.5)", "RenderFrame", "WM_CLOSE", "LoseDeviceResources",
                            "DestroyDeviceResources", "Shutdown"}));
    EXPECT_EQ(app.elapsed, (std::vector<float>{0.25f, 0.25f})) << "the repeated reading drew no frame";
    // The flag 0x40 asks for hardware vertex processing, the choice when nothing is refused. Being
    // the last recorded call also shows that no second device was tried.
    EXPECT_EQ(app.recording->calls.back(), "CreateDevice(0, HAL, 0x40)");
    EXPECT_EQ(app.recording->capsAsked, std::vector<D3DDEVTYPE>{D3DDEVTYPE_HAL}) << "no fall-back, no reference device";
    EXPECT_EQ(app.sizeAtCreate, (std::pair<UINT, UINT>{640, 480}));
    EXPECT_EQ(app.framesPresented, 2u);
    EXPECT_EQ(std::count(app.deviceLog.begin(), app.deviceLog.end(), "Present()"), 2);
    EXPECT_TRUE(app.reports.empty());
    EXPECT_EQ(title, "test window");
    EXPECT_EQ(std::make_pair(minW, minH), std::make_pair(100, 100));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 480));
}

// The last two cases expect the same tail for different reasons. A failing RenderFrame stops the
// first frame; a bad cooperative level is set after the first frame was presented, and stops the
// second before its UpdateFrame. Only the UpdateFrame case gets as far as logging the time 1.
TEST(FrameworkLifecycle, AFrameFailureClosesWithoutAMessage) {
    struct Case {
        const char* failing;
        Log tail;
    } cases[] = {
        {"UpdateFrame",
         {"UpdateFrame(0.5)", "RenderFrame", "UpdateFrame(1)", "WM_CLOSE", "LoseDeviceResources",
          "DestroyDeviceResources", "Shutdown"}},
        {"RenderFrame",
         {"UpdateFrame(0.5)", "RenderFrame", "WM_CLOSE", "LoseDeviceResources", "DestroyDeviceResources", "Shutdown"}},
        {"TestCooperativeLevel",
         {"UpdateFrame(0.5)", "RenderFrame", "WM_CLOSE", "LoseDeviceResources", "DestroyDeviceResources", "Shutdown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        TestApp app({0.5, 1.0, 1.5});
        std::string failing = c.failing;
        if (failing == "UpdateFrame") app.failAt = 1.0;
        if (failing == "RenderFrame")
            app.fail = [](const std::string& slot, const std::string&) {
                return slot == "RenderFrame" ? E_FAIL : S_OK;
            };
        if (failing == "TestCooperativeLevel")
            app.onPresent = [&](IDirect3DDevice8*) { app.Device()->cooperativeLevel = D3DERR_INVALIDCALL; };
        CreateAndRun(app);
        // Only the end of the log is compared, since start-up is covered above. The min keeps the
        // start of the range inside the log when a run logged fewer entries than expected, so that
        // the comparison fails properly.
        Log tail(app.log.end() - std::min(app.log.size(), c.tail.size()), app.log.end());
        EXPECT_EQ(tail, c.tail);
        EXPECT_TRUE(app.reports.empty());
    }
}

// A failed Reset shows LoseDeviceResources twice, once before the Reset and once on closing, with
// no ResetDeviceResources between. An application's LoseDeviceResources must therefore stand being
// called when its resources are already released. Only the failed reset after a resize is
// reported; after a lost device the loop closes silently.
TEST(FrameworkLifecycle, ResetsAfterANotResetDeviceAndAfterAResize) {
    struct Case {
        const char* what;
        bool failReset;
        std::string reset;  // the device's Reset call
        Log tail;
        size_t reports;
    } cases[] = {
        {"device not reset",
         false,
         "Reset(640x480)",
         {"UpdateFrame(0.5)", "RenderFrame", "LoseDeviceResources", "ResetDeviceResources", "UpdateFrame(1)",
          "RenderFrame", "WM_CLOSE", "LoseDeviceResources", "DestroyDeviceResources", "Shutdown"},
         0},
        {"device not reset, reset fails",
         true,
         "Reset(640x480)",
         {"UpdateFrame(0.5)", "RenderFrame", "LoseDeviceResources", "WM_CLOSE", "LoseDeviceResources",
          "DestroyDeviceResources", "Shutdown"},
         0},
        {"resize",
         false,
         "Reset(800x600)",
         {"UpdateFrame(0.5)", "RenderFrame", "LoseDeviceResources", "ResetDeviceResources", "UpdateFrame(1)",
          "RenderFrame", "WM_CLOSE", "LoseDeviceResources", "DestroyDeviceResources", "Shutdown"},
         0},
        {"resize, reset fails",
         true,
         "Reset(800x600)",
         {"UpdateFrame(0.5)", "RenderFrame", "LoseDeviceResources", "WM_CLOSE", "LoseDeviceResources",
          "DestroyDeviceResources", "Shutdown"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app({0.5, 1.0});
        app.frameLimit = 2;
        bool resize = std::string(c.what).find("resize") == 0;
        app.onPresent = [&](IDirect3DDevice8*) {
            // framesPresented already counts the frame being presented, so 1 means the first frame
            // has just been shown. Acting only then gives one Reset per case, which the count
            // below requires.
            if (app.framesPresented != 1) return;
            // Set before the resize or the lost state, so that the Reset which either of them
            // brings about already meets this result.
            app.Device()->resetResult = c.failReset ? E_FAIL : S_OK;
            if (resize)
                SDL_SetWindowSize(reinterpret_cast<SDL_Window*>(app.mainWindow), 800, 600);
            else
                app.Device()->cooperativeLevel = D3DERR_DEVICENOTRESET;
        };
        CreateAndRun(app);
        Log tail(app.log.end() - std::min(app.log.size(), c.tail.size()), app.log.end());
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(std::count(app.deviceLog.begin(), app.deviceLog.end(), c.reset), 1);
        ASSERT_EQ(app.reports.size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(app.reports[0].text, "Could not reset the Direct3D device." + kExit);
            EXPECT_EQ(app.reports[0].kind, ReportKind::Exit);
        } else if (resize) {
            EXPECT_EQ(app.sizeAtReset, (std::pair<UINT, UINT>{800, 600})) << "the back buffer size is read again";
        }
    }
}

TEST(FrameworkLifecycle, FullScreenToggleResetsTo640x480AndBack) {
    TestApp app({0.5, 1.0, 1.5});
    app.frameLimit = 3;
    std::vector<bool> windowedAfter;
    app.onPresent = [&](IDirect3DDevice8*) {
        // Moves the window away from its creation size, so that the return from full screen has a
        // size of its own to restore. Frame 1 leads to Reset(700x500), the toggle in frame 2 to
        // Reset(640x480), and the toggle in frame 3 to Reset(700x500) again.
        if (app.framesPresented == 1) SDL_SetWindowSize(reinterpret_cast<SDL_Window*>(app.mainWindow), 700, 500);
        if (app.framesPresented >= 2) {
            EXPECT_EQ(app.ToggleFullscreen(), S_OK);
            windowedAfter.push_back(app.windowed);
        }
    };
    CreateAndRun(app);
    EXPECT_EQ(windowedAfter, (std::vector<bool>{false, true}));
    Log resets;
    for (const auto& call : app.deviceLog)
        if (call.find("Reset(") == 0) resets.push_back(call);
    EXPECT_EQ(resets, (Log{"Reset(700x500)", "Reset(640x480)", "Reset(700x500)"}));
    EXPECT_TRUE(app.reports.empty());
}

// Each case makes a different step of start-up fail and compares the log directly after Create,
// before any frame. A device whose resources failed gets LoseDeviceResources and
// DestroyDeviceResources before the next one is tried; a device that could not be created gets
// neither. InitOnce runs once and is not repeated for the second device.
TEST(FrameworkLifecycle, FallsBackToTheReferenceRasterizer) {
    struct Case {
        const char* what;
        std::function<void(TestApp&)> setUp;
        Log log;
        std::vector<std::string> reports;
        std::string device;  // the device last created
        // Whose capabilities were asked for: the reference rasterizer's only once the fall-back comes.
        std::vector<D3DDEVTYPE> asked = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    } cases[] = {
        {"hardware device cannot be created",
         [](TestApp& app) { app.configure = [](RecordingDirect3D& d) { d.failDeviceTypes = {D3DDEVTYPE_HAL}; }; },
         {"InitOnce", "CreateDeviceResources", "ResetDeviceResources", "Start"},
         {kGeneric + kSwitching},
         "REF"},
        {"CreateDeviceResources fails on the hardware device",
         [](TestApp& app) {
             // Fails by device type, so the same slot succeeds when it is called again for the
             // reference device and start-up reaches "Start".
             app.fail = [](const std::string& slot, const std::string& type) {
                 return slot == "CreateDeviceResources" && type == "HAL" ? E_FAIL : S_OK;
             };
         },
         {"InitOnce", "CreateDeviceResources", "LoseDeviceResources", "DestroyDeviceResources", "CreateDeviceResources",
          "ResetDeviceResources", "Start"},
         {kGeneric + kSwitching},
         "REF"},
        {"CreateDeviceResources fails on both",
         [](TestApp& app) {
             app.fail = [](const std::string& slot, const std::string&) {
                 return slot == "CreateDeviceResources" ? E_FAIL : S_OK;
             };
         },
         {"InitOnce", "CreateDeviceResources", "LoseDeviceResources", "DestroyDeviceResources", "CreateDeviceResources",
          "LoseDeviceResources", "DestroyDeviceResources", "WM_CLOSE", "Shutdown"},
         {kGeneric + kSwitching, kGeneric + kExit},
         "REF"},
        {"ResetDeviceResources runs out of memory on both",
         [](TestApp& app) {
             // The error code picks the reason in the report: E_OUTOFMEMORY gives "Not enough
             // memory." where E_FAIL gives the generic text. The ending still follows from whether
             // another device is left to try.
             app.fail = [](const std::string& slot, const std::string&) {
                 return slot == "ResetDeviceResources" ? E_OUTOFMEMORY : S_OK;
             };
         },
         {"InitOnce", "CreateDeviceResources", "ResetDeviceResources", "LoseDeviceResources", "DestroyDeviceResources",
          "CreateDeviceResources", "ResetDeviceResources", "LoseDeviceResources", "DestroyDeviceResources", "WM_CLOSE",
          "Shutdown"},
         {"Not enough memory." + kSwitching, "Not enough memory." + kExit},
         "REF"},
        {"no device can be created",
         [](TestApp& app) {
             app.configure = [](RecordingDirect3D& d) { d.failDeviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}; };
         },
         {"InitOnce", "WM_CLOSE", "Shutdown"},
         {kGeneric + kSwitching, kGeneric + kExit},
         "REF"},
        {"InitOnce fails",
         [](TestApp& app) {
             // No other device could help here, so there is one report, with the exit ending, and
             // the reference device's capabilities are not asked for.
             app.fail = [](const std::string& slot, const std::string&) { return slot == "InitOnce" ? E_FAIL : S_OK; };
         },
         {"InitOnce", "WM_CLOSE", "Shutdown"},
         {kGeneric + kExit},
         "none",
         {D3DDEVTYPE_HAL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app({0.5});
        app.frameLimit = 1;
        c.setUp(app);
        HRESULT hr = app.Create(nullptr);
        // Derived from the expected reports: a last text ending in kExit means that Create must
        // fail. A single kSwitching text means success on the reference device, while kSwitching
        // followed by kExit means that both devices failed.
        bool started = !c.reports.empty() && c.reports.back().find(kExit) != std::string::npos ? false : true;
        EXPECT_EQ(SUCCEEDED(hr), started);
        EXPECT_EQ(app.log, c.log);
        std::vector<std::string> texts;
        for (const Report& r : app.reports) texts.push_back(r.text);
        EXPECT_EQ(texts, c.reports);
        for (size_t i = 0; i < app.reports.size(); ++i)
            EXPECT_EQ(app.reports[i].kind,
                      i + 1 == app.reports.size() && !started ? ReportKind::Exit : ReportKind::Switching);
        EXPECT_EQ(app.DeviceType(), c.device);
        EXPECT_EQ(app.recording->capsAsked, c.asked);
        if (started) {
            EXPECT_EQ(app.recording->calls.back(), "CreateDevice(0, REF, 0x20)");
            EXPECT_EQ(app.Run(), 0);
        } else {
            // Callers may call Run without looking at Create's result; after a failure it must
            // return 0 without drawing.
            EXPECT_EQ(app.Run(), 0) << "the loop ends at once after a failed create";
            EXPECT_EQ(app.mainWindow, nullptr);
        }
    }
}

// Here the choice is made from the device list, before anything is created. The flags show the
// result: 0x40 is hardware vertex processing, 0x20 software, and 0x50 is 0x40 with the pure-device
// bit 0x10. Falling to software processing is silent; falling to the reference device is reported.
TEST(FrameworkLifecycle, DeviceListChoosesAndAnnounces) {
    struct Case {
        const char* what;
        std::function<void(TestApp&)> setUp;
        std::vector<std::string> reports;
        std::string created;  // the CreateDevice call, "" when none
    } cases[] = {
        {"pure device proposed first",
         [](TestApp& app) { app.configure = [](RecordingDirect3D& d) { d.halCaps.DevCaps |= D3DDEVCAPS_PUREDEVICE; }; },
         {},
         "CreateDevice(0, HAL, 0x50)"},
        {"hardware vertex processing refused",
         [](TestApp& app) {
             // Accepts a proposal only if it carries the software flag, so the hardware ones are
             // turned down and the same HAL device is taken with 0x20.
             app.accept = [](const D3DCAPS8&, DWORD behaviour, D3DDEVTYPE) {
                 return behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING ? S_OK : E_FAIL;
             };
         },
         {},
         "CreateDevice(0, HAL, 0x20)"},
        {"hardware device refused",
         [](TestApp& app) {
             app.accept = [](const D3DCAPS8&, DWORD, D3DDEVTYPE type) {
                 return type == D3DDEVTYPE_HAL ? E_FAIL : S_OK;
             };
         },
         {"This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator." +
          kSwitching},
         "CreateDevice(0, REF, 0x20)"},
        {"every device refused",
         [](TestApp& app) { app.accept = [](const D3DCAPS8&, DWORD, D3DDEVTYPE) { return E_FAIL; }; },
         {"Could not find any compatible Direct3D\ndevices." + kExit},
         ""},
        {"no depth buffer with 32 bits",
         [](TestApp& app) { app.minDepthBits = 32; },
         {"Could not find any compatible Direct3D\ndevices." + kExit},
         ""},
        {"no Direct3D object",
         [](TestApp& app) { app.noDirect3D = true; },
         {std::string(FrameworkErrorText(D3DAPPERR_NODIRECT3D)) + kExit},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app({0.5});
        app.frameLimit = 1;
        c.setUp(app);
        CreateAndRun(app);
        std::vector<std::string> texts;
        for (const Report& r : app.reports) texts.push_back(r.text);
        EXPECT_EQ(texts, c.reports);
        std::string created;
        // The recording object does not exist in the case without Direct3D; created then stays
        // empty, as that case expects.
        if (app.recording)
            for (const auto& call : app.recording->calls)
                if (call.find("CreateDevice") == 0) created = call;
        EXPECT_EQ(created, c.created);
        if (c.created.empty()) {
            // Unlike a failure after the window was made, this one comes so early that not even
            // WM_CLOSE or Shutdown is logged.
            EXPECT_EQ(app.log, Log{}) << "no window: nothing of the application runs";
        }
    }
}

TEST(FrameworkLifecycle, KeysBecomeKeyDownMessagesAndSignalsClose) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        TestApp app({0.5, 1.0, 1.5, 2.0});
        // The keys are queued first and the signal is raised in the same frame. The expected log
        // has the four key messages before WM_CLOSE and no second UpdateFrame, so the waiting
        // events are handled before closing and no further frame is drawn. The mute key gives no
        // message at all.
        app.onPresent = [&](IDirect3DDevice8*) {
            if (app.framesPresented != 1) return;
            struct Key {
                SDL_Keycode key;
                Uint16 mod;
                Uint8 repeat;
            } keys[] = {{SDLK_a, KMOD_LSHIFT, 0},
                        {SDLK_a, KMOD_CAPS, 1},
                        {SDLK_2, KMOD_NONE, 0},
                        {SDLK_F1, KMOD_NONE, 0},
                        {SDLK_MUTE, KMOD_NONE, 0}};
            for (const Key& k : keys) {
                SDL_Event event{};
                event.type = SDL_KEYDOWN;
                event.key.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(app.mainWindow));
                event.key.state = SDL_PRESSED;
                event.key.repeat = k.repeat;
                event.key.keysym.sym = k.key;
                event.key.keysym.mod = k.mod;
                SDL_PushEvent(&event);
            }
            std::raise(signal);
        };
        CreateAndRun(app);
        EXPECT_EQ(app.log,
                  (Log{"InitOnce", "CreateDeviceResources", "ResetDeviceResources", "Start", "UpdateFrame(0.5)",
                       "RenderFrame", "WM_KEYDOWN(65)", "WM_KEYDOWN(65, repeat)", "WM_KEYDOWN(50)", "WM_KEYDOWN(112)",
                       "WM_CLOSE", "LoseDeviceResources", "DestroyDeviceResources", "Shutdown"}));
    }
}

// A clock the test sets: it reads `now` less the spans it was held, as the system clock does with
// the real time (FrameworkClock.HeldTimeDoesNotCount checks that one), and each reading moves
// `now` on by a quarter of a second, so that every frame attempt comes later than the one before.
class ManualClock : public FrameClock {
public:
    explicit ManualClock(double* now) : now(now) {}
    void Start() override {
        start = *now;
        heldTotal = 0;
        held = false;
    }
    void Stop() override {
        // A second Stop must keep the first heldSince; moving it would count the time between the
        // two calls as running.
        if (held) return;
        held = true;
        heldSince = *now;
    }
    void Resume() override {
        // Without this check a Resume that follows no Stop would subtract a span measured from an
        // old heldSince.
        if (!held) return;
        held = false;
        heldTotal += *now - heldSince;
    }
    double Seconds() override {
        // While held the result stands still, though each reading still moves now on; that
        // movement falls within the held span and is taken off at Resume. Held from 0.25 to 3.25
        // after a start at 0, the clock reads 3.75 - 0 - 3 = 0.75 once now is 3.75.
        double t = (held ? heldSince : *now) - start - heldTotal;
        *now += 0.25;
        return t;
    }

private:
    double* now;
    double start = 0, heldSince = 0, heldTotal = 0;
    bool held = false;
};

SDL_Event KeyDown(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

// Presses T three times from a thread of its own, each press once the loop has handled the one
// before (Handled(), from the key handler): between two presses the loop finds no event waiting,
// where it draws unless it must not. Then pushes `last`. Join() after the loop ended stops the
// presses (a loop that ended early fails its test rather than hangs it).
class IdlePresses {
public:
    IdlePresses() = default;
    IdlePresses(const IdlePresses&) = delete;
    IdlePresses& operator=(const IdlePresses&) = delete;
    // Joins here as well because a test can leave early, and destroying a thread that is still
    // joinable ends the process. The thread also uses the mutex and the counter, so it must be
    // over before they go.
    ~IdlePresses() { Join(); }
    void Start(SDL_Event last) {
        thread = std::thread([this, last]() mutable {
            for (int i = 0; i < 3; ++i) {
                SDL_Event press = KeyDown(SDLK_t);
                SDL_PushEvent(&press);
                std::unique_lock<std::mutex> lock(mutex);
                // Press i is answered once presses exceeds i: the first waits for 1, the third for
                // 3. Checking the count rather than relying on the wake-up covers a press handled
                // before this wait began. The push happens outside the lock, and the lock is
                // released before the next one.
                handled.wait(lock, [&] { return presses > i || ended; });
                if (ended) return;
            }
            SDL_PushEvent(&last);
        });
    }
    void Handled() {
        std::lock_guard<std::mutex> lock(mutex);
        ++presses;
        handled.notify_one();
    }
    void Join() {
        {
            // The lock must be released before the join, as the waiting thread needs the mutex to
            // wake up and see ended. A second call, from the destructor after the test's own,
            // finds nothing left to join.
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            handled.notify_one();
        }
        if (thread.joinable()) thread.join();
    }

private:
    std::thread thread;
    std::mutex mutex;
    std::condition_variable handled;
    int presses = 0;
    bool ended = false;
};

// Minimised after the first frame, while the loop handles three presses (a second of the clock
// each): no frames, and the second frame, after the restore, shows that the clock ran on.
TEST(FrameworkLifecycle, MinimisedDrawsNothingWhileTheClockRuns) {
    double now = 0;
    TestApp app({0.0});
    // Replaces the scripted clock, which is why the readings given to TestApp do not matter here.
    // The clock keeps a pointer to now, so now is declared before app and outlives it.
    app.SetClock(std::make_unique<ManualClock>(&now));
    app.frameLimit = 2;
    IdlePresses presses;
    std::vector<uint64_t> framesWhileMinimised;
    std::vector<float> times;
    app.onPresent = [&](IDirect3DDevice8*) {
        times.push_back(app.time);
        if (app.framesPresented != 1) return;
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(app.mainWindow));
        event.window.event = SDL_WINDOWEVENT_MINIMIZED;
        SDL_PushEvent(&event);
        // The same event is reused for the restore and handed over as the last one, to be pushed
        // after the third press has been handled.
        event.window.event = SDL_WINDOWEVENT_RESTORED;
        presses.Start(event);
    };
    app.onKey = [&](WPARAM key) {
        if (key != 'T') return;
        framesWhileMinimised.push_back(app.framesPresented);
        // Changed in the key handler, on the loop's own thread, before Handled() lets the next
        // press come; the pressing thread does not touch now.
        now += 1;
        presses.Handled();
    };
    CreateAndRun(app);
    presses.Join();
    EXPECT_EQ(framesWhileMinimised, (std::vector<uint64_t>{1, 1, 1})) << "no frames while minimised";
    ASSERT_EQ(times.size(), 2u);
    // The exact value also shows that the loop did not read the clock while minimised, as each
    // such reading would have added another 0.25.
    EXPECT_EQ(times[1] - times[0], 3.25f) << "the clock kept running";  // with frame 1's quarter second
}

// Paused (twice, and resumed once) after the first frame, while the loop handles three presses (a
// second each), until P: no frames, and the clock stood for those 3 s.
TEST(FrameworkLifecycle, PausedDrawsNothingAndTheClockStands) {
    double now = 0;
    TestApp app({0.0});
    app.SetClock(std::make_unique<ManualClock>(&now));
    app.frameLimit = 2;
    IdlePresses presses;
    std::vector<uint64_t> framesWhilePaused;
    std::vector<float> times;
    app.onPresent = [&](IDirect3DDevice8*) {
        times.push_back(app.time);
        if (app.framesPresented != 1) return;
        app.Pause(true);
        app.Pause(true);  // nested: one Pause(false) is not enough
        app.Pause(false);
        presses.Start(KeyDown(SDLK_p));
    };
    app.onKey = [&](WPARAM key) {
        if (key == 'T') {
            framesWhilePaused.push_back(app.framesPresented);
            now += 1;
            presses.Handled();
        }
        if (key == 'P') {
            // Ends the second of the two pauses. The half second is added after it, when the clock
            // runs again, so it counts, while the three seconds from the T presses do not.
            app.Pause(false);
            now += 0.5;
        }
    };
    CreateAndRun(app);
    presses.Join();
    EXPECT_EQ(framesWhilePaused, (std::vector<uint64_t>{1, 1, 1})) << "no frames while paused";
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[1] - times[0], 0.75f) << "the clock stood for the 3 s";  // 0.25 + 0.5 running
}

// The OpenGL window alone may bring Mesa's driver (SDL's offscreen video driver opens an EGL
// display for it); the driver stays loaded after the window and SDL's video are gone, so what it
// keeps for the process is not reported as leaked.
TEST(FrameworkLifecycle, TheDriverLoadedWithTheWindowStaysLoadedAfterClosing) {
    TestApp app({0.5});
    app.frameLimit = 1;
    std::set<std::string> whileOpen;
    app.onPresent = [&](IDirect3DDevice8*) { whileOpen = LoadedGlDrivers(); };
    CreateAndRun(app);
    ASSERT_EQ(app.framesPresented, 1u);
    // Without a driver there is nothing to compare, so the test is skipped rather than passed on
    // an empty set.
    if (whileOpen.empty()) GTEST_SKIP() << "no Mesa driver came with the window";
    std::set<std::string> after = LoadedGlDrivers();
    for (const std::string& driver : whileOpen) EXPECT_TRUE(after.count(driver)) << driver << " was unloaded";
}

// Keys pushed as SDL events after the first frame.
struct PushedKey {
    SDL_Keycode key;
    SDL_Scancode scancode;
    Uint16 mod;
};
// Must be called while the window is open, since each event carries its ID. Unlike KeyDown() it
// also fills in the scancode and the modifiers, which the Alt and AltGr cases depend on.
void PushKeys(TestApp& app, const std::vector<PushedKey>& keys) {
    for (const PushedKey& k : keys) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(app.mainWindow));
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = k.key;
        event.key.keysym.scancode = k.scancode;
        event.key.keysym.mod = k.mod;
        SDL_PushEvent(&event);
    }
}

TEST(FrameworkLifecycle, AltKeysAreSystemKeysAndAltF4Closes) {
    // No frame limit is set, so WM_CLOSE directly after WM_SYSKEYDOWN(115) comes from Alt+F4;
    // otherwise UpdateFrame(1) would follow in the log.
    TestApp app({0.5, 1.0, 1.5, 2.0});
    app.onPresent = [&](IDirect3DDevice8*) {
        if (app.framesPresented != 1) return;
        PushKeys(app, {{SDLK_F1, SDL_SCANCODE_F1, KMOD_LALT},
                       {SDLK_d, SDL_SCANCODE_D, KMOD_RALT},
                       {SDLK_2, SDL_SCANCODE_2, KMOD_LCTRL | KMOD_RALT},  // AltGr: an ordinary key
                       {SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT}});
    };
    CreateAndRun(app);
    EXPECT_EQ(app.log,
              (Log{"InitOnce", "CreateDeviceResources", "ResetDeviceResources", "Start", "UpdateFrame(0.5)",
                   "RenderFrame", "WM_SYSKEYDOWN(112)", "WM_SYSKEYDOWN(68)", "WM_KEYDOWN(50)", "WM_SYSKEYDOWN(115)",
                   "WM_CLOSE", "LoseDeviceResources", "DestroyDeviceResources", "Shutdown"}));
    EXPECT_TRUE(app.reports.empty());
}

TEST(FrameworkLifecycle, ASignalDuringStartUpEndsItCleanlyWithoutAReport) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        TestApp app({0.5, 1.0});
        app.onInitOnce = [signal] { std::raise(signal); };
        // A failed HRESULT is negative. Create has to report failure so that the caller does not
        // go on, even though the user is shown no message.
        EXPECT_LT(app.Create(nullptr), 0);
        EXPECT_EQ(app.log, (Log{"InitOnce", "WM_CLOSE", "Shutdown"})) << "no device was made; Shutdown still runs";
        EXPECT_TRUE(app.reports.empty());
        EXPECT_EQ(app.mainWindow, nullptr);
        EXPECT_EQ(app.framesPresented, 0u);
    }
    // Once served, a signal does not close the next run.
    TestApp next({0.5, 1.0});
    next.frameLimit = 2;
    CreateAndRun(next);
    EXPECT_EQ(next.framesPresented, 2u);
}

// The process stopped (Ctrl+Z) for five seconds and continued (fg): the clock read the five
// seconds, but the music stood still with the process, so the frame after SIGCONT goes on from the
// frame before by one usual step, and every later frame keeps that offset.
TEST(FrameworkLifecycle, TimeStoppedIsLeftOutAfterAContinueSignal) {
    TestApp app({20.0, 20.02, 25.04, 25.06, 25.08});
    app.frameLimit = 5;
    app.onPresent = [&](IDirect3DDevice8*) {
        // Raising SIGCONT in a running process only runs its handler; the five seconds come from
        // the script. The third reading, 25.04, becomes 20.02 plus the last step of 0.02, so 5 s
        // is left out, and 25.06 and 25.08 become 20.06 and 20.08.
        if (app.framesPresented == 2) std::raise(SIGCONT);
    };
    CreateAndRun(app);
    Log frames;
    for (const std::string& entry : app.log)
        if (entry.find("UpdateFrame") == 0) frames.push_back(entry);
    EXPECT_EQ(frames, (Log{"UpdateFrame(20)", "UpdateFrame(20.02)", "UpdateFrame(20.04)", "UpdateFrame(20.06)",
                           "UpdateFrame(20.08)"}));
    ASSERT_EQ(app.elapsed.size(), 5u);
    EXPECT_NEAR(app.elapsed[2], 0.02f, 1e-4f);

    // Without the signal a jump in the clock is time that passed (a slow frame, the music playing on).
    TestApp plain({20.0, 20.02, 25.04});
    plain.frameLimit = 3;
    CreateAndRun(plain);
    EXPECT_NE(std::find(plain.log.begin(), plain.log.end(), "UpdateFrame(25.04)"), plain.log.end());
}

}  // namespace
