// DemoApp driven through the framework with the recording Direct3D object and a scripted clock:
// a whole run through the seven windows with a device reset, the end at 188 s, and a missing scene.
#include <gtest/gtest.h>

#include <filesystem>

#include "parts/hall_part.h"
#include "parts/road_part.h"
#include "platform/recording/recording_device.h"
#include "render/scene_camera.h"
#include "tests/app/demo_run_helpers.h"
#include "tests/parts/test_content.h"

namespace {

struct DemoRunTest : ::testing::Test {
    ScopedWorkDir work;
    RecordingDirect3D* recording = nullptr;

    void SetUp() override { ASSERT_TRUE(WriteDemoDataWithMusic(work.path())); }
    void UseRecording(ScriptedDemo& app) {
        app.createDirect3D = [this]() -> IDirect3D8* {
            recording = new RecordingDirect3D();
            return recording;
        };
    }
};

TEST_F(DemoRunTest, PlaysEveryWindowThroughResetsAndClosesItselfAt188) {
    const std::vector<double> times = {0, 4, 50, 77.3, 90, 97.65, 100, 120, 148, 163, 170, 178, 185, 187.9, 188};
    ScriptedDemo app(times);
    UseRecording(app);
    struct Seen {
        float p11, p22, p33;  // the projection on the device
        SceneCamera* camera;
        bool windowed;
    };
    std::vector<Seen> frames;
    app.onPresent = [&](IDirect3DDevice8* device) {
        auto* dev = static_cast<RecordingDevice*>(device);
        const D3DMATRIX& p = dev->transforms[D3DTS_PROJECTION];
        frames.push_back({p._11, p._22, p._33, app.activeCamera, app.windowed});
        ++app.presented;
        if (app.presented == 6) dev->cooperativeLevel = D3DERR_DEVICENOTRESET;  // lost after t = 97.65
        if (app.presented == 8 || app.presented == 9)  // F1 after t = 120 and again after t = 148
            app.HandleMessage(app.mainWindow, WM_KEYDOWN, VK_F1, 0);
    };
    app.onReset = [&] {
        if (app.device) static_cast<RecordingDevice*>(app.device)->cooperativeLevel = S_OK;
    };
    ASSERT_EQ(app.Create(nullptr), S_OK);
    EXPECT_EQ(app.Run(), 0);

    EXPECT_EQ(app.presented, times.size() - 1);
    EXPECT_TRUE(app.reports.empty());
    // Start-up, the lost device, F1 to full screen, F1 back, then closing at 188.
    const std::vector<std::string> expectedSlots = {
        "CreateDeviceResources", "ResetDeviceResources",   "LoseDeviceResources", "ResetDeviceResources",
        "LoseDeviceResources",   "ResetDeviceResources",   "LoseDeviceResources", "ResetDeviceResources",
        "LoseDeviceResources",   "DestroyDeviceResources", "all parts destroyed", "Shutdown",
    };
    EXPECT_EQ(app.slots, expectedSlots);
    ASSERT_EQ(frames.size(), times.size() - 1);
    const float wire4 = 5000.0f / (5000.0f - 0.1f), near1 = 1000.0f / 999.0f;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // wire4's projection from start-up, road's after the reset in its window, hall's after F1 in
        // its window, kept through the wire parts.
        EXPECT_FLOAT_EQ(frames[i].p33, i < 6 ? wire4 : near1);
        EXPECT_NEAR(frames[i].p11 / frames[i].p22, i < 8 ? 1.0f : 0.75f, 1e-5f);
    }
    EXPECT_TRUE(frames[7].windowed);
    EXPECT_FALSE(frames[8].windowed);  // t = 148 in full screen, the timeline carrying on
    EXPECT_TRUE(frames[9].windowed);
    // The cameras change with the windows: one per part, seven in all.
    std::vector<SceneCamera*> distinct;
    for (const Seen& f : frames)
        if (distinct.empty() || distinct.back() != f.camera) distinct.push_back(f.camera);
    EXPECT_EQ(distinct.size(), 7u);
}

TEST_F(DemoRunTest, MissingSceneShowsTheGenericTextTwiceAndDrawsNothing) {
    std::filesystem::remove("data/terem2_1.ase");
    ScriptedDemo app({0, 1, 2});
    UseRecording(app);
    app.onPresent = [&](IDirect3DDevice8*) { ++app.presented; };
    EXPECT_LT(app.Create(nullptr), 0);
    EXPECT_EQ(app.presented, 0u);
    ASSERT_EQ(app.reports.size(), 2u);
    EXPECT_EQ(app.reports[0].text,
              "Generic application error. Enable\ndebug output for detailed information."
              "\n\nSwitching to the reference rasterizer,\na software device that implements "
              "the entire\nDirect3D feature set, but runs very slowly.");
    EXPECT_EQ(app.reports[0].kind, ReportKind::Switching);
    EXPECT_EQ(
        app.reports[1].text,
        "Generic application error. Enable\ndebug output for detailed information.\n\nThis sample will now exit.");
    EXPECT_EQ(app.reports[1].kind, ReportKind::Exit);
    EXPECT_EQ(app.terrain, nullptr);
    EXPECT_EQ(app.hall, nullptr);
    EXPECT_EQ(app.slots.back(), "Shutdown");
}

TEST_F(DemoRunTest, ClosingMidwayReleasesEverything) {
    ScriptedDemo app({0, 30, 100, 130});
    UseRecording(app);
    app.frameLimit = 3;  // then closes as the window's close command does
    app.onPresent = [&](IDirect3DDevice8*) { ++app.presented; };
    ASSERT_EQ(app.Create(nullptr), S_OK);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.presented, 3u);
    const std::vector<std::string> closing = {"LoseDeviceResources", "DestroyDeviceResources", "all parts destroyed",
                                              "Shutdown"};
    ASSERT_GE(app.slots.size(), closing.size());
    EXPECT_EQ(std::vector<std::string>(app.slots.end() - 4, app.slots.end()), closing);
}

}  // namespace
