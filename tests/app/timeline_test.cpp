// The timeline on the recording device: the window choice, part creation and destruction, the
// frame operations, the camera restore after resets, and the debug keys.
#include "app/timeline.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/demo_app.h"
#include "parts/hall_part.h"
#include "parts/image_overlay.h"
#include "parts/road_part.h"
#include "parts/terrain_part.h"
#include "parts/wire_part.h"
#include "render/scene_camera.h"
#include "scene/scene.h"
#include "tests/parts/part_trace.h"
#include "tests/parts/test_content.h"

namespace {

// Checks how one clock value decides what the demo shows, and how keys and resets act on the
// result. ChooseWindow turns a time into a window index and a local time. UpdateFrame uses that
// split to make one part's camera the active one and set the view, and RenderFrame then draws.
// Debug keys and RestoreCamera both work through activeCamera, which stays null until the first
// frame. The device tests therefore call CreateParts first, then step frames at chosen times, and
// read back the calls and transforms the device recorded.
TEST(WindowChoice, Table) {
    // Compared as bits because the first end is a rounded 77.6: one step up or down in the float
    // would move a frame to the other window.
    EXPECT_EQ(std::bit_cast<uint32_t>(kWindowEnds[0]), 0x429B3333u);
    const float bound = 77.5999984741211f;
    const float belowEnd = std::nextafter(188.0f, 0.0f);
    const struct {
        float t;
        int window;
        float localTime;
    } cases[] = {
        {0.0f, 0, 0.0f},
        {-1.0f, 0, -1.0f},
        {4.0f, 0, 4.0f},
        {std::nextafter(bound, 0.0f), 0, std::nextafter(bound, 0.0f)},
        {bound, 1, 0.0f},
        {97.65f, 1, 97.65f - 77.6f},
        {107.99f, 1, 107.99f - 77.6f},
        {108.0f, 2, 0.0f},
        {148.0f, 2, 40.0f},
        {160.0f, 3, 0.0f},
        {166.5f, 3, 6.5f},
        {167.0f, 4, 0.0f},
        {174.0f, 5, 0.0f},
        {181.0f, 6, 0.0f},
        {belowEnd, 6, belowEnd - 181.0f},
        {188.0f, -1, 0.0f},
        {1000.0f, -1, 0.0f},
        {std::nanf(""), -1, 0.0f},
    };
    // Each window includes its start and excludes its end, so 108 is already window 2 at local
    // time 0. Negative times stay in window 0 with a negative local time. From 188 on, and for
    // NaN, no window is chosen.
    for (const auto& c : cases) {
        WindowChoice choice = ChooseWindow(c.t);
        EXPECT_EQ(choice.window, c.window) << "t = " << c.t;
        // With window -1 the table's local time is only a filler, so it is not compared.
        if (c.window >= 0) {
            EXPECT_EQ(choice.localTime, c.localTime) << "t = " << c.t;
        }
    }
    // The float just below 188 is about 187.999985, and subtracting 181 is exact, so the last
    // window's local time stays short of 7.
    EXPECT_LT(ChooseWindow(belowEnd).localTime, 7.0f);
    // Both inputs are rounded before the subtraction, so the result is only near 20.05. This
    // comparison allows a few units in the last place.
    EXPECT_FLOAT_EQ(ChooseWindow(97.65f).localTime, 20.05f);
}

// A camera with both nodes, for the keys.
struct KeyTest : ::testing::Test {
    DemoApp app;
    SceneCamera camera{nullptr};
    void SetUp() override {
        camera.cameraNode = new GeomObject();
        camera.targetNode = new GeomObject();
        // All six coordinates differ, so a key that moved the wrong node or axis would show up in
        // the checks.
        camera.cameraNode->transform.position = Vector3(1, 2, 3);
        camera.targetNode->transform.position = Vector3(10, 20, 30);
    }
    Vector3& Eye() { return camera.cameraNode->transform.position; }
    Vector3& Target() { return camera.targetNode->transform.position; }
};

// Exact comparison is fine here: the positions are small whole numbers and steps of 5 keep them
// so, without rounding.
void ExpectAt(const Vector3& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST_F(KeyTest, MovementKeysMoveTheSelectedNodeByFive) {
    const struct {
        WPARAM key;
        float dx, dy, dz;
    } keys[] = {{'A', -5, 0, 0}, {'D', 5, 0, 0}, {'F', 0, -5, 0}, {'R', 0, 5, 0}, {'S', 0, 0, -5}, {'W', 0, 0, 5}};
    app.activeCamera = &camera;
    EXPECT_EQ(app.cameraMode, 1u);
    for (const auto& k : keys) {
        // Copies, since Eye and Target return references to the live positions. Moves carry over
        // from key to key: A takes the eye's x from 1 to -4, and D brings it back to 1.
        Vector3 before = Eye(), target = Target();
        app.HandleDebugKey(k.key);
        ExpectAt(Eye(), before.x + k.dx, before.y + k.dy, before.z + k.dz);
        ExpectAt(Target(), target.x, target.y, target.z);
    }
    app.HandleDebugKey('2');
    EXPECT_EQ(app.cameraMode, 2u);
    for (const auto& k : keys) {
        Vector3 before = Target(), eye = Eye();
        app.HandleDebugKey(k.key);
        ExpectAt(Target(), before.x + k.dx, before.y + k.dy, before.z + k.dz);
        ExpectAt(Eye(), eye.x, eye.y, eye.z);
    }
}

TEST_F(KeyTest, ModeKeysSwitchBetweenEyeAndTarget) {
    app.activeCamera = &camera;
    app.HandleDebugKey('2');
    app.HandleDebugKey('W');
    ExpectAt(Target(), 10, 20, 35);
    app.HandleDebugKey('1');
    EXPECT_EQ(app.cameraMode, 1u);
    app.HandleDebugKey('W');
    ExpectAt(Eye(), 1, 2, 8);
    ExpectAt(Target(), 10, 20, 35);
}

TEST_F(KeyTest, KeyRepeatsAddUp) {
    app.activeCamera = &camera;
    for (int i = 0; i < 4; ++i) app.HandleDebugKey('D');  // the first press and three repeats
    ExpectAt(Eye(), 21, 2, 3);
}

// The movement keys are matched by their upper-case codes, so 'a' and 'w' count as other keys, and
// '3' leaves the mode at 1.
TEST_F(KeyTest, NothingMovesWithoutACameraOrForOtherKeys) {
    for (WPARAM key : {WPARAM('A'), WPARAM('D'), WPARAM('W')}) app.HandleDebugKey(key);  // no camera yet
    ExpectAt(Eye(), 1, 2, 3);
    app.activeCamera = &camera;
    for (WPARAM key : {WPARAM('a'), WPARAM('w'), WPARAM('X'), WPARAM('3'), WPARAM(0x25), WPARAM(0x71)})
        app.HandleDebugKey(key);
    ExpectAt(Eye(), 1, 2, 3);
    ExpectAt(Target(), 10, 20, 30);
    EXPECT_EQ(app.cameraMode, 1u);
    // A camera without nodes (a scene file without a camera object) ignores the keys.
    SceneCamera bare(nullptr);
    app.activeCamera = &bare;
    // Tried in both modes, as each looks for a different node. There is nothing to compare:
    // getting through without a crash is the check.
    app.HandleDebugKey('W');
    app.HandleDebugKey('2');
    app.HandleDebugKey('W');
}

TEST_F(KeyTest, F1WithoutADeviceChangesNothing) {
    app.HandleDebugKey(VK_F1);
    EXPECT_TRUE(app.windowed);
}

// DemoApp on a recording device, with the test content in a temporary working directory.
struct TimelineTest : ::testing::Test {
    // Members go in reverse order, so the application is destroyed first, while the recording
    // device and the working directory still exist.
    ScopedWorkDir work;
    DeviceRef<QuadDevice> dev;
    DemoApp app;

    void SetUp() override {
        WriteDemoData(work.path());
        dev->AddRef();  // the application releases its device when it goes
        app.device = dev.device;
        // A 4:3 back buffer, which the hall camera's aspect is checked against later.
        app.backBufferDesc.Width = 640;
        app.backBufferDesc.Height = 480;
    }
    // Runs after a failed assertion too, and after tests that destroyed the parts themselves, so
    // DestroyParts has to accept parts that are already gone or were never made.
    void TearDown() override { app.DestroyParts(); }

    // One frame at t: UpdateFrame, then RenderFrame when it succeeded; the trace of the frame.
    std::vector<std::string> Frame(float t, HRESULT* update = nullptr) {
        app.time = t;
        // Drops the previous frame's calls so the trace covers this frame alone. The transforms
        // stay, which lets a test see a projection last across frames.
        dev->ClearAll();
        HRESULT hr = app.UpdateFrame();
        if (update) *update = hr;
        // A failed update means no rendering, so the returned trace is empty.
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(app.RenderFrame(), S_OK);
        }
        return RenderTrace(*dev.device);
    }
    SceneCamera* CameraOfWindow(int window) {
        switch (window) {
            case 0: return app.terrain->camera;
            case 1: return app.road->camera;
            case 2: return app.hall->camera;
            case 3: return app.wire1->camera;
            case 4: return app.wire2->camera;
            case 5: return app.wire3->camera;
            default: return app.wire4->camera;
        }
    }
    const D3DMATRIX& Projection() { return dev->transforms[D3DTS_PROJECTION]; }
};

TEST_F(TimelineTest, CreatesTheSevenPartsInOrderAndEndsWithWire4sProjection) {
    ASSERT_EQ(app.CreateParts(), S_OK);
    ASSERT_TRUE(app.terrain && app.road && app.hall && app.wire1 && app.wire2 && app.wire3 && app.wire4);
    EXPECT_STREQ(app.wire1->row.sceneFile, "wire1.ase");
    EXPECT_STREQ(app.wire2->row.sceneFile, "wire2.ase");
    EXPECT_STREQ(app.wire3->row.sceneFile, "wire3.ase");
    EXPECT_STREQ(app.wire4->row.sceneFile, "wire4.ase");
    EXPECT_EQ(app.activeCamera, nullptr);
    // The last projection set is wire4's: near 0.1, far 5000, aspect 1.
    EXPECT_NEAR(Projection()._33, 5000.0f / 4999.9f, 1e-6f);
    EXPECT_FLOAT_EQ(Projection()._11, Projection()._22);
    // No active camera yet (a reset before the first frame, which leaves the identity projection):
    // the restore puts back wire4's, the projection start-up left on the device.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    // Overwrites the projection first. Otherwise the check after the restore would pass on what
    // start-up left behind.
    dev->SetTransform(D3DTS_PROJECTION, &identity);
    EXPECT_EQ(app.RestoreCamera(), S_OK);
    EXPECT_NEAR(Projection()._33, 5000.0f / 4999.9f, 1e-6f);
    EXPECT_EQ(app.activeCamera, nullptr);

    app.DestroyParts();
    EXPECT_FALSE(app.terrain || app.road || app.hall || app.wire1 || app.wire2 || app.wire3 || app.wire4);
    EXPECT_EQ(app.activeCamera, nullptr);
}

TEST_F(TimelineTest, EachWindowRunsItsOwnPartWithItsLocalTime) {
    ASSERT_EQ(app.CreateParts(), S_OK);
    // Built after CreateParts because the names come from pictures the parts hold. The wire frames
    // fall at local times 1.5, 4, 6 and just under 7.
    const struct {
        float t;
        int window;
        std::vector<std::string> quads;  // the part's effects at that local time
    } frames[] = {
        {4.0f, 0, {"quad 255 null"}},    // terrain's opening black
        {77.05f, 0, {"quad 127 null"}},  // terrain's flash
        {97.65f, 1, {"quad 127 null"}},  // road's first flash at local 20.05
        {114.0f, 2, {"quad 127 null"}},  // hall's opening white at local 6
        {148.0f, 2, {"quad 255 " + dev->NameOf(app.hall->pictureOverlay->picture)}},
        {161.5f, 3, {"quad 127 " + dev->NameOf(app.wire1->pictureOverlay->picture)}},
        {171.0f, 4, {"quad 255 " + dev->NameOf(app.wire2->pictureOverlay->picture)}},
        {180.0f, 5, {"quad 127 " + dev->NameOf(app.wire3->pictureOverlay->picture)}},
        {std::nextafter(188.0f, 0.0f), 6, {"quad 0 " + dev->NameOf(app.wire4->pictureOverlay->picture)}},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        std::vector<std::string> trace = Frame(f.t);
        EXPECT_EQ(app.activeCamera, CameraOfWindow(f.window));
        // Stops here if the trace is too short for the two lookups below.
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace[0], "clear");
        EXPECT_EQ(trace[1], "begin");
        std::vector<std::string> quads;
        // Keeps only the tokens that start with "quad"; the other draws of the part's scene are
        // not compared.
        for (const std::string& token : trace)
            if (token.rfind("quad", 0) == 0) quads.push_back(token);
        EXPECT_EQ(quads, f.quads);
        EXPECT_EQ(dev->calls.back(), "EndScene()");
        EXPECT_FALSE(dev->InScene());
        // The view comes from the active camera, applied before the part draws.
        EXPECT_EQ(dev->calls.front(), "SetTransform(D3DTS_VIEW)");
    }
}

TEST_F(TimelineTest, TheTimelineEndsAt188WithoutDrawing) {
    ASSERT_EQ(app.CreateParts(), S_OK);
    // Starts as success, so the E_FAIL below can only have come from the update.
    HRESULT hr = S_OK;
    EXPECT_TRUE(Frame(188.0f, &hr).empty());
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(dev->calls.empty());
    // Stepping back below 188 draws again: the end depends on the current time and is not
    // remembered.
    Frame(std::nextafter(188.0f, 0.0f), &hr);
    EXPECT_EQ(hr, S_OK);
}

TEST_F(TimelineTest, AResetInWindowThreePutsHallsProjectionOnUntilTheNextReset) {
    ASSERT_EQ(app.CreateParts(), S_OK);
    Frame(120.0f);
    EXPECT_EQ(app.activeCamera, app.hall->camera);
    ASSERT_EQ(app.RestoreCamera(), S_OK);
    // A copy, because Projection refers to the device's live matrix and the later comparison would
    // otherwise match it with itself.
    const D3DMATRIX hall = Projection();
    EXPECT_NEAR(hall._22 / hall._11, 640.0f / 480.0f, 1e-5f);
    EXPECT_NEAR(hall._33, 1000.0f / 999.0f, 1e-6f);
    // One time in each of the four wire windows. Frames change the active camera and the view but
    // never set the projection, so hall's stays until RestoreCamera runs again.
    for (float t : {165.0f, 170.0f, 177.0f, 185.0f}) {
        Frame(t);
        EXPECT_TRUE(dev->CallsStartingWith("SetTransform(D3DTS_PROJECTION)").empty()) << t;
        EXPECT_EQ(std::memcmp(&Projection(), &hall, sizeof hall), 0) << t;
    }
    ASSERT_EQ(app.RestoreCamera(), S_OK);  // a reset in window 7: wire4's own
    EXPECT_NEAR(Projection()._33, 5000.0f / 4999.9f, 1e-6f);
    EXPECT_FLOAT_EQ(Projection()._11, Projection()._22);
}

TEST_F(TimelineTest, KeysMoveTheActivePartsCameraAndShowInTheView) {
    ASSERT_EQ(app.CreateParts(), S_OK);
    app.HandleDebugKey('W');  // before the first frame: no camera yet
    Frame(120.0f);
    SceneCamera* hall = app.hall->camera;
    // Still 0, so the key pressed before the first frame was dropped, not saved for later.
    EXPECT_EQ(hall->cameraNode->transform.position.z, 0.0f);
    app.HandleDebugKey('W');
    app.HandleDebugKey('W');
    EXPECT_EQ(hall->cameraNode->transform.position.z, 10.0f);
    // A key moves only the node; the view matrix follows at the next frame.
    Frame(120.1f);
    // The eye at (0, 60, 10) looking along +z towards (0, 60, 20).
    EXPECT_NEAR(dev->transforms[D3DTS_VIEW]._43, -10.0f, 1e-4f);
    app.HandleDebugKey('2');
    app.HandleDebugKey('R');
    EXPECT_EQ(hall->targetNode->transform.position.y, 65.0f);
}

TEST_F(TimelineTest, AFailedInitStopsCreationAndEverythingMadeIsDestroyed) {
    // Relative to the temporary working directory, so only this test's copy of the content is
    // touched.
    std::filesystem::remove("data/wire2.ase");
    EXPECT_EQ(app.CreateParts(), E_FAIL);
    // wire2 is set although its own file is missing: the pointer is stored before the failure is
    // known, so DestroyParts must also free a part whose set-up did not finish.
    EXPECT_TRUE(app.terrain && app.road && app.hall && app.wire1 && app.wire2);
    EXPECT_EQ(app.wire3, nullptr);
    EXPECT_EQ(app.wire4, nullptr);
    app.DestroyParts();
    EXPECT_EQ(app.wire2, nullptr);
    EXPECT_EQ(app.terrain, nullptr);
}

}  // namespace
