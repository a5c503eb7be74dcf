// SceneCamera: the look-at view from its two nodes, the projection set only by Restore.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

// Multiplies p as a row vector with w = 1, so the translation comes from the fourth row. The
// resulting w is not computed, which suits a view matrix but not a projection.
Vector3 ToView(const D3DMATRIX& m, Vector3 p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

struct CameraFixture : ::testing::Test {
    RecordingDevice* device = new RecordingDevice();
    SceneCamera camera{device};
    ~CameraFixture() override {
        // The tests allocate the nodes and the fixture frees them. The camera member is destroyed
        // only after this body, hence the null pointers in place of freed nodes.
        delete camera.cameraNode;
        delete camera.targetNode;
        camera.cameraNode = camera.targetNode = nullptr;
        device->Release();
    }
    // Overwrites both pointers without freeing earlier nodes, so call it at most once per test.
    void PlaceNodes(Vector3 eye, Vector3 at) {
        camera.cameraNode = new GeomObject();
        camera.targetNode = new GeomObject();
        camera.cameraNode->transform.position = eye;
        camera.targetNode->transform.position = at;
    }
};

TEST_F(CameraFixture, ViewLooksFromTheCameraNodeAtTheTargetNode) {
    PlaceNodes({0, 0, -10}, {0, 0, 0});
    ASSERT_EQ(camera.Apply(0.0f), S_OK);
    ASSERT_EQ(device->CallsStartingWith("SetTransform(D3DTS_VIEW)").size(), 1u);
    const D3DMATRIX& view = device->transforms[D3DTS_VIEW];
    // With the eye 10 units behind the origin and looking along +z, the origin lands at depth 10;
    // (0, 1, 0) keeps y = 1, which shows that y is up.
    Vector3 origin = ToView(view, {0, 0, 0}), up = ToView(view, {0, 1, 0});
    EXPECT_NEAR(origin.x, 0, 1e-6f);
    EXPECT_NEAR(origin.z, 10, 1e-5f);
    EXPECT_NEAR(up.y, 1, 1e-6f);
    EXPECT_NEAR(up.z, 10, 1e-5f);
}

TEST_F(CameraFixture, ProjectionReachesTheDeviceOnlyThroughRestore) {
    ASSERT_EQ(camera.SetProjection(1, 1000, 45, 1), S_OK);
    EXPECT_TRUE(device->calls.empty());
    ASSERT_EQ(camera.Restore(), S_OK);
    const D3DMATRIX& p = device->transforms[D3DTS_PROJECTION];
    // 1 / tan(45 / 2 degrees) = 2.4142135, the same on both axes because the aspect is 1. With
    // near 1 and far 1000, the depth terms are 1000 / 999 and -1 x 1000 / 999.
    EXPECT_NEAR(p._11, 2.4142135f, 1e-5f);
    EXPECT_NEAR(p._22, 2.4142135f, 1e-5f);
    EXPECT_NEAR(p._33, 1000.0f / 999.0f, 1e-6f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_NEAR(p._43, -1000.0f / 999.0f, 1e-5f);
    EXPECT_EQ(p._44, 0.0f);
    EXPECT_TRUE(device->CallsStartingWith("SetTransform(D3DTS_VIEW)").empty());
}

TEST_F(CameraFixture, WithoutBothNodesTheViewStaysAsItWas) {
    EXPECT_EQ(camera.Apply(1.0f), S_OK);
    // One node alone must not produce a view either.
    camera.cameraNode = new GeomObject();
    EXPECT_EQ(camera.Apply(1.0f), S_OK);
    EXPECT_TRUE(device->calls.empty());
}

TEST(SceneCamera, AnimatedCameraIsNotLoopedAndHoldsAfterItsLastKey) {
    std::string text =
        "*SCENE_LASTFRAME 30\n*CAMERAOBJECT {\n*NODE_TM {\n*TM_POS 0 -10 0\n}\n*NODE_TM {\n*TM_POS 0 0 0\n}\n"
        "*TM_ANIMATION {\n*CONTROL_POS_TRACK {\n*CONTROL_POS_SAMPLE 0 0 -10 0\n*CONTROL_POS_SAMPLE 9600 60 -10 "
        "0\n}\n}\n}\n";
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(text), S_OK);
    // The scene lasts 30 frames, or 1 s, but the last key is at 9600 ticks / 160 = frame 60, or 2
    // s. x therefore moves 30 units a second: 1.5 s gives 45, where looping over 1 s would give
    // 15. From 2 s on it stays at 60.
    struct Case {
        float seconds, eyeX;
    } cases[] = {{0, 0}, {1, 30}, {1.5f, 45}, {2, 60}, {5, 60}, {50, 60}};
    for (const Case& c : cases) {
        loaded.camera->Apply(c.seconds);
        EXPECT_NEAR(loaded.camera->view.eye.x, c.eyeX, 1e-3f) << c.seconds;
        EXPECT_NEAR(loaded.camera->view.eye.z, -10, 1e-5f);
    }
}

}  // namespace
