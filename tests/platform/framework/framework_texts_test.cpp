// The framework's fixed texts, its key translation and its clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/api/d3d_application.h"
#include "platform/framework/framework_report.h"
#include "platform/framework/framework_events.h"

namespace {

TEST(FrameworkTexts, EveryCodeHasItsText) {
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x82000001u, "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
                      "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with "
                      "header files that match\nthe installed DirectX DLLs."},
        {0x82000003u, "Could not find any compatible Direct3D\ndevices."},
        {0x82000004u, "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease "
                      "change your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample."},
        {0x82000005u, "No hardware-accelerated Direct3D devices\nwere found."},
        {0x82000006u, "This sample requires functionality that is\nnot available on your Direct3D "
                      "hardware\naccelerator."},
        {0x82000007u, "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is "
                      "running to see a\nlist of available devices and modes."},
        {0x82000008u, "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop "
                      "display settings.\nPress F2 while the app is running to see a\nlist of available devices "
                      "and modes."},
        {0x82000009u, "This sample requires functionality that is\nnot available on your Direct3D "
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

TEST(FrameworkTexts, ReportsAppendTheExitOrSwitchingText) {
    EXPECT_EQ(FrameworkReportText(E_FAIL, ReportKind::Exit),
              "Generic application error. Enable\ndebug output for detailed information.\n\nThis sample will now "
              "exit.");
    EXPECT_EQ(FrameworkReportText(D3DAPPERR_NOHARDWAREDEVICE, ReportKind::Switching),
              "No hardware-accelerated Direct3D devices\nwere found.\n\nSwitching to the reference rasterizer,\na "
              "software device that implements the entire\nDirect3D feature set, but runs very slowly.");
}

TEST(FrameworkKeys, SdlKeysBecomeWin32VirtualKeys) {
    struct Case {
        SDL_Keycode key;
        WPARAM vk;
    } cases[] = {
        {SDLK_a, 'A'},       {SDLK_d, 'D'},      {SDLK_z, 'Z'},      {SDLK_0, '0'},       {SDLK_1, '1'},
        {SDLK_9, '9'},       {SDLK_F1, VK_F1},   {SDLK_F12, 0x7B},   {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20},
        {SDLK_RETURN, 0x0D}, {SDLK_LEFT, 0x25},  {SDLK_DOWN, 0x28},  {SDLK_LSHIFT, 0x10}, {SDLK_RCTRL, 0x11},
        {SDLK_KP_0, 0x60},   {SDLK_KP_9, 0x69},  {SDLK_MINUS, 0xBD}, {SDLK_UNKNOWN, 0},   {SDLK_MUTE, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdlKey(c.key), c.vk) << SDL_GetKeyName(c.key);
    EXPECT_EQ(KeyDownParam(30, false), LPARAM(1 | 30 << 16));
    EXPECT_EQ(KeyDownParam(30, true), LPARAM(1 | 30 << 16 | 1 << 30));
}

TEST(FrameworkClock, HeldTimeDoesNotCount) {
    using Wall = std::chrono::steady_clock;
    auto seconds = [](Wall::duration d) { return std::chrono::duration<double>(d).count(); };
    auto clock = MakeSystemClock();
    Wall::time_point started = Wall::now();
    clock->Start();
    double first = clock->Seconds();
    EXPECT_GE(first, 0.0);
    EXPECT_LE(first, seconds(Wall::now() - started));
    clock->Stop();
    double held = clock->Seconds();
    SDL_Delay(100);
    EXPECT_EQ(clock->Seconds(), held) << "a held clock reads the same";
    Wall::time_point resumed = Wall::now();
    clock->Resume();
    double after = clock->Seconds();
    EXPECT_GE(after, held);
    EXPECT_LE(after - held, seconds(Wall::now() - resumed)) << "the held 100 ms are not counted";
    Wall::time_point restarted = Wall::now();
    clock->Start();
    double again = clock->Seconds();
    EXPECT_LE(again, seconds(Wall::now() - restarted)) << "Start counts from 0 again";
}

}  // namespace
