// The framework's fixed texts, its key translation and its clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/api/d3d_application.h"
#include "platform/api/framework_codes.h"
#include "platform/framework/frame_pacer.h"
#include "platform/framework/framework_events.h"
#include "platform/framework/framework_report.h"

namespace {

// Pins the texts character by character, line breaks included, so rewording or rewrapping a
// message means changing its row here too. Three codes, 0x80004005, 0x82000002 and 0x88760868,
// expect the same generic text.
TEST(FrameworkTexts, EveryCodeHasItsText) {
    struct Case {
        // Held unsigned because values such as 0x82000001 exceed the signed 32-bit maximum;
        // initialising an HRESULT from them inside braces would be a narrowing error. The loop
        // casts instead.
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x82000001u,
         "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
         "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with "
         "header files that match\nthe installed DirectX DLLs."},
        {0x82000003u, "Could not find any compatible Direct3D\ndevices."},
        {0x82000004u,
         "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease "
         "change your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample."},
        {0x82000005u, "No hardware-accelerated Direct3D devices\nwere found."},
        {0x82000006u,
         "This sample requires functionality that is\nnot available on your Direct3D "
         "hardware\naccelerator."},
        {0x82000007u,
         "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is "
         "running to see a\nlist of available devices and modes."},
        {0x82000008u,
         "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop "
         "display settings.\nPress F2 while the app is running to see a\nlist of available devices "
         "and modes."},
        {0x82000009u,
         "This sample requires functionality that is\nnot available on your Direct3D "
         "hardware\naccelerator with the current desktop display\nsettings.\nPress F2 while the app "
         "is running to see a\nlist of available devices and modes."},
        {0x8200000Au, "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up)."},
        {0x8200000Bu, "Could not load required media."},
        {0x8200000Cu, "Could not reset the Direct3D device."},
        {0x8007000Eu, "Not enough memory."},
        {0x8876017Cu, "Not enough video memory."},
        {0x80004005u, "Generic application error. Enable\ndebug output for detailed information."},
        {0x82000002u, "Generic application error. Enable\ndebug output for detailed information."},
        {0x88760868u, "Generic application error. Enable\ndebug output for detailed information."},
    };
    for (const Case& c : cases) EXPECT_STREQ(FrameworkErrorText(HRESULT(c.code)), c.text) << std::hex << c.code;
}

// A report is the code's error text, a blank line, then an ending chosen by the ReportKind. The
// two cases use different codes as well as different kinds, so both halves are seen to vary.
TEST(FrameworkTexts, ReportsAppendTheExitOrSwitchingText) {
    EXPECT_EQ(FrameworkReportText(E_FAIL, ReportKind::Exit),
              "Generic application error. Enable\ndebug output for detailed information.\n\nThis sample will now "
              "exit.");
    EXPECT_EQ(FrameworkReportText(D3DAPPERR_NOHARDWAREDEVICE, ReportKind::Switching),
              "No hardware-accelerated Direct3D devices\nwere found.\n\nSwitching to the reference rasterizer,\na "
              "software device that implements the entire\nDirect3D feature set, but runs very slowly.");
}

// Letters need a real translation: SDLK_a is 0x61, which as a virtual key means keypad 1, whereas
// Win32 expects 'A', 0x41. Left Shift and right Ctrl are expected as the side-neutral codes 0x10
// and 0x11, and keys without a translation give 0.
TEST(FrameworkKeys, SdlKeysBecomeWin32VirtualKeys) {
    struct Case {
        SDL_Keycode key;
        WPARAM vk;
    } cases[] = {
        {SDLK_a, 'A'},       {SDLK_d, 'D'},     {SDLK_z, 'Z'},      {SDLK_0, '0'},       {SDLK_1, '1'},
        {SDLK_9, '9'},       {SDLK_F1, VK_F1},  {SDLK_F12, 0x7B},   {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20},
        {SDLK_RETURN, 0x0D}, {SDLK_LEFT, 0x25}, {SDLK_DOWN, 0x28},  {SDLK_LSHIFT, 0x10}, {SDLK_RCTRL, 0x11},
        {SDLK_KP_0, 0x60},   {SDLK_KP_9, 0x69}, {SDLK_MINUS, 0xBD}, {SDLK_UNKNOWN, 0},   {SDLK_MUTE, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdlKey(c.key), c.vk) << SDL_GetKeyName(c.key);
    // The value follows the lParam layout of a Win32 key message: repeat count 1 in the low word
    // and the scan code from bit 16 up, so scan code 30 gives 0x001E0001.
    EXPECT_EQ(KeyDownParam(30, false), LPARAM(1 | 30 << 16));
    // A repeated press also sets bit 30, which tells the receiver that the key was already down:
    // 0x401E0001.
    EXPECT_EQ(KeyDownParam(30, true), LPARAM(1 | 30 << 16 | 1 << 30));
}

// Win32 gives the top-row digits by position on every layout and letters by the layout; Alt
// without Ctrl makes a system key. Layouts: US QWERTY, French AZERTY (top row &, é, ", ...; A
// where QWERTY has Q), German QWERTZ (Z and Y swapped).
TEST(FrameworkKeys, KeyPressesBecomeTheMessagesWin32Sends) {
    struct Case {
        const char* what;
        SDL_Keycode key;
        SDL_Scancode scancode;
        Uint16 mod;
        UINT message;
        WPARAM vk;
    } cases[] = {
        {"US 1", SDLK_1, SDL_SCANCODE_1, KMOD_NONE, WM_KEYDOWN, '1'},
        {"AZERTY 1 (&)", SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_NONE, WM_KEYDOWN, '1'},
        {"AZERTY 2 (e acute)", 0xE9, SDL_SCANCODE_2, KMOD_NONE, WM_KEYDOWN, '2'},
        {"AZERTY 0 (a grave)", 0xE0, SDL_SCANCODE_0, KMOD_NONE, WM_KEYDOWN, '0'},
        {"AZERTY shifted 2", SDLK_2, SDL_SCANCODE_2, KMOD_LSHIFT, WM_KEYDOWN, '2'},
        {"AZERTY A (QWERTY Q)", SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, WM_KEYDOWN, 'A'},
        {"AZERTY Q (QWERTY A)", SDLK_q, SDL_SCANCODE_A, KMOD_NONE, WM_KEYDOWN, 'Q'},
        {"AZERTY W (QWERTY Z)", SDLK_w, SDL_SCANCODE_Z, KMOD_NONE, WM_KEYDOWN, 'W'},
        {"QWERTZ Z (QWERTY Y)", SDLK_z, SDL_SCANCODE_Y, KMOD_NONE, WM_KEYDOWN, 'Z'},
        {"Caps Lock D", SDLK_d, SDL_SCANCODE_D, KMOD_CAPS, WM_KEYDOWN, 'D'},
        {"keypad 1 is not the digit", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NUM, WM_KEYDOWN, 0x61},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, WM_KEYDOWN, VK_F1},
        {"Alt+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LALT, WM_SYSKEYDOWN, VK_F1},
        {"Alt+D", SDLK_d, SDL_SCANCODE_D, KMOD_RALT, WM_SYSKEYDOWN, 'D'},
        {"Alt+Shift+1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT | KMOD_LSHIFT, WM_SYSKEYDOWN, '1'},
        {"Alt itself", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, WM_SYSKEYDOWN, 0x12},
        {"AltGr+2 (Ctrl+Alt)", 0x7E, SDL_SCANCODE_2, KMOD_LCTRL | KMOD_RALT, WM_KEYDOWN, '2'},
        {"Ctrl+W", SDLK_w, SDL_SCANCODE_W, KMOD_LCTRL, WM_KEYDOWN, 'W'},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, WM_SYSKEYDOWN, 0x79},
        {"a key Win32 has no code for", SDLK_MUTE, SDL_SCANCODE_MUTE, KMOD_NONE, WM_KEYDOWN, 0},
    };
    // Neither the key nor the modifiers decide alone. The row for Alt itself carries KMOD_NONE and
    // F10 has no Alt either, yet both must give WM_SYSKEYDOWN. Likewise 0xE9 becomes '2' through
    // its scancode, while SDLK_a on the Q scancode stays 'A'.
    for (const Case& c : cases) {
        KeyMessage m = TranslateKeyDown(c.key, c.scancode, c.mod);
        // A virtual key of 0 means there is nothing to send, so the message is then left out of
        // the comparison by turning it into 0. If just one side has no key, 0 meets a real message
        // number and the check still fails.
        EXPECT_EQ(m.virtualKey == 0 ? 0u : m.message, c.vk == 0 ? 0u : c.message) << c.what;
        EXPECT_EQ(m.virtualKey, c.vk) << c.what;
    }
    EXPECT_EQ(KeyDownParam(30, false, true), LPARAM(1 | 30 << 16 | 1 << 29));
}

TEST(FramePacer, FramesStartOnePeriodApartWhateverTheSleepsOvershoot) {
    FramePacer pacer;
    // A rate of 0 must not reach the division that yields the period.
    pacer.SetRefreshRate(0);  // unknown: 60 Hz
    EXPECT_DOUBLE_EQ(pacer.period, 1.0 / 60);
    pacer.SetRefreshRate(50);
    const double p = 0.02;
    EXPECT_DOUBLE_EQ(pacer.period, p);
    // Nothing has been started yet, so there is no schedule to wait for, whatever time is passed
    // in.
    EXPECT_EQ(pacer.Wait(10.0), 0.0) << "the first frame starts at once";
    struct Step {
        double now;   // when the loop asks
        double wait;  // what it is told
        bool starts;  // the frame starts then
    } steps[] = {
        {10.0, 0.0, true},      {10.005, 0.015, false},  // early: wait for the schedule
        {10.0203, 0.0, true},                         // a sleep that overshot by 0.3 ms: the next start stays at 10.04
        {10.035, 0.005, false}, {10.041, 0.0, true},  // next at 10.06
        {10.0605, 0.0, true},                         // next at 10.08: no drift
        {10.09, 0.0, true},                           // 10 ms late: the next at 10.10 makes it up
        {10.1, 0.0, true},      {10.5, 0.0, true},    // far behind (a slow frame): starts afresh, no burst
        {10.501, 0.019, false},
    };
    // Wait and FrameStarted are separate steps: the first says how long remains, the second moves
    // the schedule on. Starting at 10.0 sets the next start to 10.02, so asking at 10.005 gives
    // 0.015. The start at 10.5 is 0.38 s behind its slot at 10.12, so the schedule restarts from
    // there and 10.501 has 0.019 left until 10.52.
    for (const Step& s : steps) {
        // The tolerance absorbs floating-point rounding in sums such as 10.08 + 0.02.
        EXPECT_NEAR(pacer.Wait(s.now), s.wait, 1e-9) << s.now;
        if (s.starts) pacer.FrameStarted(s.now);
    }
    // Over a long run the starts average the period exactly.
    FramePacer steady;
    // Time is simulated here, so ten seconds of frames run without sleeping.
    steady.SetRefreshRate(60);
    double now = 0.0;
    int frames = 0;
    while (now < 10.0) {
        double wait = steady.Wait(now);
        if (wait > 0) {
            // After the sleep the loop asks again rather than starting the frame directly, so a
            // start happens only once Wait returns 0.
            now += wait + 0.0007;  // every sleep overshoots
            continue;
        }
        steady.FrameStarted(now);
        ++frames;
        now += 0.004;  // the frame's own work
    }
    // If each 0.7 ms overshoot were added to the period, frames would be about 17.37 ms apart and
    // only some 576 would fit. Keeping to the schedule gives 600, with one frame of leeway for the
    // edges.
    EXPECT_NEAR(frames, 600, 1);
}

TEST(FrameworkClock, HeldTimeDoesNotCount) {
    using Wall = std::chrono::steady_clock;
    auto seconds = [](Wall::duration d) { return std::chrono::duration<double>(d).count(); };
    auto clock = MakeSystemClock();
    // Wall time is taken before Start and again after the reading, so it encloses the span the
    // clock measured. That gives an upper bound that holds however slowly the machine runs, with
    // no guessed tolerance.
    Wall::time_point started = Wall::now();
    clock->Start();
    double first = clock->Seconds();
    EXPECT_GE(first, 0.0);
    EXPECT_LE(first, seconds(Wall::now() - started));
    clock->Stop();
    double held = clock->Seconds();
    SDL_Delay(100);
    // Exact equality is intended: while stopped, the reading must not depend on the current time
    // at all.
    EXPECT_EQ(clock->Seconds(), held) << "a held clock reads the same";
    // Taken after the delay, so the bound below covers just the time since Resume; counting the
    // pause would add about 0.1 s and exceed it.
    Wall::time_point resumed = Wall::now();
    clock->Resume();
    double after = clock->Seconds();
    // Resume continues from the held reading instead of going back to zero.
    EXPECT_GE(after, held);
    EXPECT_LE(after - held, seconds(Wall::now() - resumed)) << "the held 100 ms are not counted";
    Wall::time_point restarted = Wall::now();
    // Called while the clock is still running, with no Stop before it: Start must discard the
    // accumulated time by itself.
    clock->Start();
    double again = clock->Seconds();
    EXPECT_LE(again, seconds(Wall::now() - restarted)) << "Start counts from 0 again";
}

}  // namespace
