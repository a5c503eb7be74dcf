// Node transforms: static matrices built once, animated ones rebuilt from their tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "animation/node_transform.h"

namespace {

// Copies the sixteen floats across before multiplying, which relies on both matrix types storing
// their elements in the same order.
Vector3 Transform(const D3DMATRIX& m, const Vector3& p) {
    Matrix4 matrix;
    std::memcpy(static_cast<float*>(matrix), &m, sizeof(float) * 16);
    return matrix * p;
}

// Keys at frames 0 and 30. keyCount is set apart from the vector of keys, and both must be filled
// before Prepare runs.
VectorTrack PositionTrack(Vector3 from, Vector3 to) {
    VectorTrack track;
    VectorKey a, b;
    a.frame = 0;
    a.value = from;
    b.frame = 30;
    b.value = to;
    track.keys = {a, b};
    track.keyCount = 2;
    track.Prepare();
    return track;
}

// Scaling first gives 1 * 2 + 1 = 3; translating first would give (1 + 1) * 2 = 4.
TEST(NodeTransform, ScaleThenRotationThenTranslation) {
    NodeTransform node;
    node.scale = {2, 2, 2};
    node.position = {1, 0, 0};
    node.Evaluate(0.0f);
    Vector3 p = Transform(node.matrix, {1, 0, 0});
    EXPECT_NEAR(p.x, 3.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
}

TEST(NodeTransform, StaticNodeIsBuiltOnceAndNeverAgain) {
    NodeTransform node;
    node.scale = {1, 1, 1};
    node.position = {5, 6, 7};
    node.Evaluate(0.0f);
    EXPECT_EQ(node.flags & kNodeNeedsBuild, 0u);
    EXPECT_EQ(node.matrix._41, 5.0f);
    node.position = {100, 0, 0};  // not rebuilt: the first matrix stays
    node.Evaluate(12.0f);
    EXPECT_EQ(node.matrix._41, 5.0f);
}

// Scale is left at its default here, so the point's own coordinates drop out and only the
// translation remains.
TEST(NodeTransform, NeverScaledNodeCollapsesToItsPosition) {
    NodeTransform node;
    node.position = {4, 5, 6};
    node.Evaluate(0.0f);
    Vector3 p = Transform(node.matrix, {10, -3, 8});
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, 5.0f);
    EXPECT_EQ(p.z, 6.0f);
}

TEST(NodeTransform, PositionTrackMovesWhileRotationAndScaleStay) {
    NodeTransform node;
    node.scale = {3, 3, 3};
    // A turn of 0.5 radians about y has a quaternion y of sin(0.5 / 2), hence the sin(0.25)
    // expected below.
    node.rotation = Quaternion(Vector3(0, 1, 0), 0.5f);
    node.posTrack = PositionTrack({0, 0, 0}, {30, 0, 0});
    node.hasPosTrack = true;
    node.flags |= kNodeAnimated;
    struct Case {
        // Seconds become frames at 30 a second: 0.5 is frame 15, so x is 15. Times of -1 and 4
        // fall outside the keys and hold the nearest one.
        float seconds, x;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 15.0f}, {1.0f, 30.0f}, {4.0f, 30.0f}};
    for (const Case& c : cases) {
        node.Evaluate(c.seconds);
        EXPECT_NEAR(node.position.x, c.x, 1e-4f) << c.seconds;
        EXPECT_NEAR(node.matrix._41, c.x, 1e-4f);
        EXPECT_EQ(node.scale.x, 3.0f);
        EXPECT_NEAR(node.rotation.y, std::sin(0.25f), 1e-6f);
    }
}

// An empty track evaluates to neutral values, so applying it would move the node to the origin.
// The expected 2 and 3 show that the node's own position is kept instead.
TEST(NodeTransform, TrackWithoutKeysLeavesItsComponentUnchanged) {
    NodeTransform node;
    node.scale = {1, 1, 1};
    node.position = {2, 3, 4};
    node.hasPosTrack = true;  // a block closed with no key lines
    node.posTrack.Prepare();
    node.hasRotTrack = true;
    node.rotTrack.Prepare();
    node.flags |= kNodeAnimated;
    node.Evaluate(1.0f);
    EXPECT_EQ(node.position.x, 2.0f);
    EXPECT_EQ(node.matrix._42, 3.0f);
    EXPECT_EQ(node.rotation.w, 1.0f);
}

}  // namespace
