// Keyframe tracks: tangents, ease, search cursor, rotation accumulation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "animation/track.h"

namespace {

// Each key gets the same tension, while continuity, bias and both eases stay at the key's
// defaults. Keys must be listed in ascending frame order, because nothing here sorts them. The
// track comes back already prepared, so a test that changes tension or values afterwards would
// still see the old tangents.
VectorTrack MakeTrack(std::initializer_list<std::pair<uint32_t, Vector3>> keys, float tension = 0.0f) {
    VectorTrack track;
    for (const auto& [frame, value] : keys) {
        VectorKey key;
        key.frame = frame;
        key.value = value;
        key.tension = tension;
        track.keys.push_back(key);
    }
    // keyCount is a field of its own, not derived from keys, so it is set after the last push_back
    // and before Prepare.
    track.keyCount = int32_t(track.keys.size());
    track.Prepare();
    return track;
}

// With eps = 0 the components must compare equal, which the cursor tests use to demand the very
// same result. A NaN in either vector fails at any eps.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// For unit quaternions this is 1 - |cos(half the angle between them)|, so a difference of 0.1 rad
// gives about 0.00125 and a limit of 1e-6 allows about 0.0028 rad. The absolute value makes q and
// -q equal, since both are the same rotation, and fmin keeps a dot product rounded just above 1
// from giving a negative distance.
float QuatDistance(const Quaternion& a, const Quaternion& b) {
    float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 1.0f - std::fmin(dot, 1.0f);
}

TEST(VectorTrack, OneKeyHoldsEverywhere) {
    VectorTrack track = MakeTrack({{10, {1, 2, 3}}});
    for (float f : {-5.0f, 0.0f, 10.0f, 11.5f, 1000.0f}) ExpectNear(track.Evaluate(f), {1, 2, 3});
}

TEST(VectorTrack, TwoKeysInterpolateLinearlyAndClampAtTheEnds) {
    VectorTrack track = MakeTrack({{0, {0, 0, 0}}, {10, {10, -20, 4}}});
    // With two keys both tangents are the whole chord between them. A Hermite segment whose
    // tangents both equal its chord is a straight line, which is why frame 2.5 expects exactly a
    // quarter of the way.
    ExpectNear(track.keys[0].outTangent, {10, -20, 4});
    ExpectNear(track.keys[1].inTangent, {10, -20, 4});
    struct Case {
        float frame;
        Vector3 expected;
    } cases[] = {{-3, {0, 0, 0}},  {0, {0, 0, 0}},     {2.5f, {2.5f, -5, 1}},
                 {5, {5, -10, 2}}, {10, {10, -20, 4}}, {99, {10, -20, 4}}};
    for (const Case& c : cases) ExpectNear(track.Evaluate(c.frame), c.expected);
}

TEST(VectorTrack, ZeroParametersGiveCatmullRomTangentsAtInteriorKeys) {
    VectorTrack track = MakeTrack({{0, {0, 0, 0}}, {10, {1, 4, 0}}, {20, {3, 0, 2}}, {30, {7, 1, 1}}});
    for (int b = 1; b <= 2; ++b) {
        // Half the chord between the two neighbours: (1.5, 0, 1) at key 1 and (3, -1.5, 0.5) at
        // key 2. The keys are 10 frames apart throughout, so the incoming and outgoing sides need
        // no separate weights.
        Vector3 expected = (track.keys[b + 1].value - track.keys[b - 1].value) * 0.5f;
        ExpectNear(track.keys[b].inTangent, expected);
        ExpectNear(track.keys[b].outTangent, expected);
    }
    // The curve passes through every key.
    for (const VectorKey& key : track.keys) ExpectNear(track.Evaluate(float(key.frame)), key.value);
}

TEST(VectorTrack, TensionOneMakesEveryTangentZero) {
    VectorTrack track = MakeTrack({{0, {0, 0, 0}}, {10, {1, 4, 0}}, {25, {3, 0, 2}}}, 1.0f);
    for (const VectorKey& key : track.keys) {
        ExpectNear(key.inTangent, {0, 0, 0});
        ExpectNear(key.outTangent, {0, 0, 0});
    }
}

TEST(VectorTrack, UnevenIntervalsWeightTangentsByTheAdjacentShare) {
    // dPrev = 10, dNext = 30: incoming r = 0.25, outgoing r = 0.75, chords (1,0,0) and (3,0,0).
    VectorTrack track = MakeTrack({{0, {0, 0, 0}}, {10, {1, 0, 0}}, {40, {4, 0, 0}}});
    // The two chords sum to 4, and each side takes its share r of that: 4 * 0.25 = 1 coming in and
    // 4 * 0.75 = 3 going out.
    ExpectNear(track.keys[1].inTangent, {1.0f, 0, 0});
    ExpectNear(track.keys[1].outTangent, {3.0f, 0, 0});
}

TEST(VectorTrack, NeighboursOnTheKeysOwnFrameSplitEvenly) {
    // Both neighbours are 0 frames away, so the adjacent share would be 0 / 0. An even split is
    // expected instead: chords of 2 and 2 at r = 0.5 give 2 on each side.
    VectorTrack track = MakeTrack({{5, {0, 0, 0}}, {5, {2, 0, 0}}, {5, {4, 0, 0}}});
    ExpectNear(track.keys[1].inTangent, {2.0f, 0, 0});
    ExpectNear(track.keys[1].outTangent, {2.0f, 0, 0});
    // Before, on and after the shared frame; a division by the zero-length segment would show up
    // here as a NaN or an infinity.
    for (float f : {0.0f, 5.0f, 6.0f}) {
        Vector3 v = track.Evaluate(f);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST(VectorTrack, CursorGivesFreshResultsWhenTimeGoesBack) {
    // One track is evaluated again and again so that its search cursor carries over, while the
    // expected values come from new tracks whose cursor has not moved. Frame 50 lies in the last
    // segment and frame 10 in the first, so the cursor has to go back across the whole track and
    // then forward again.
    VectorTrack moving = MakeTrack({{0, {0, 0, 0}}, {20, {5, 1, 0}}, {40, {2, 8, 1}}, {60, {9, 3, 3}}});
    Vector3 at50 = MakeTrack({{0, {0, 0, 0}}, {20, {5, 1, 0}}, {40, {2, 8, 1}}, {60, {9, 3, 3}}}).Evaluate(50);
    Vector3 at10 = MakeTrack({{0, {0, 0, 0}}, {20, {5, 1, 0}}, {40, {2, 8, 1}}, {60, {9, 3, 3}}}).Evaluate(10);
    ExpectNear(moving.Evaluate(50), at50, 0);
    ExpectNear(moving.Evaluate(10), at10, 0);
    ExpectNear(moving.Evaluate(50), at50, 0);
}

TEST(Ease, TableOfCases) {
    struct Case {
        // u is the position within the segment, a the ease-out of the key being left and b the
        // ease-in of the key being reached. With k = 1 / (2 - a - b), the second case gives k / a
        // * u * u = 2 * 0.0625 = 0.125, and the fourth gives k * (2u - a) = 0.625 * 0.8 = 0.5.
        float u, a, b, expected;
    } cases[] = {
        {0.3f, 0.0f, 0.0f, 0.3f},     // no ease: unchanged
        {0.25f, 0.5f, 0.5f, 0.125f},  // k = 1, inside the ease-out span of the leaving key
        {0.25f, 1.0f, 1.0f, 0.125f},  // a sum above 1 is scaled down to sum 1: the case above
        {0.5f, 0.2f, 0.2f, 0.5f},     // the linear middle, symmetric
        {0.0f, 0.3f, 0.4f, 0.0f},    {1.0f, 0.3f, 0.4f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Ease(c.u, c.a, c.b), c.expected, 1e-6f) << c.u << " " << c.a << " " << c.b;
}

// Ease spans too short for k / a in float (denormal eases, as a file's tiny numbers scale to):
// the curve stays finite and runs from 0 to 1 as it does for a zero span.
TEST(Ease, DenormalSpansStayFinite) {
    // Dividing a k of about 0.5 by 1e-40 exceeds the largest float and becomes infinity, and
    // infinity times u * u at u = 0 is NaN. That is why u = 0 is checked for an exact 0.
    for (float tiny : {1e-44f, 1e-40f, 1.4e-45f}) {
        EXPECT_EQ(Ease(0.0f, tiny, 0.0f), 0.0f) << tiny;
        EXPECT_EQ(Ease(0.0f, tiny, tiny), 0.0f) << tiny;
        EXPECT_NEAR(Ease(0.5f, tiny, tiny), 0.5f, 1e-6f) << tiny;
        EXPECT_TRUE(std::isfinite(Ease(1.0f - 1e-7f, 0.0f, tiny))) << tiny;
    }
    // At an inner key's own time the segment leaving it starts at u = 0.
    VectorTrack track = MakeTrack({{0, {0, 0, 0}}, {10, {1, 2, 3}}, {20, {10, 0, 0}}});
    // The ease is set after MakeTrack has prepared the track, so this test relies on Evaluate
    // reading eases from the key at the time of the call.
    track.keys[1].easeOut = 1e-44f;
    ExpectNear(track.Evaluate(10.0f), Vector3(1, 2, 3), 0);
    Vector3 justAfter = track.Evaluate(10.001f);
    EXPECT_TRUE(std::isfinite(justAfter.x) && std::isfinite(justAfter.y) && std::isfinite(justAfter.z));
}

TEST(VectorTrack, EaseReshapesTheSegmentParameter) {
    VectorTrack track = MakeTrack({{0, {0, 0, 0}}, {10, {10, 0, 0}}});
    track.keys[0].easeOut = 0.5f;
    track.keys[1].easeIn = 0.5f;
    // u = 0.25 eases to 0.125; linear Hermite with chord tangents gives x = 10 * 0.125.
    EXPECT_NEAR(track.Evaluate(2.5f).x, 1.25f, 1e-5f);
}

// Each value is the turn from the previous key's rotation, the first key's being absolute. Prepare
// replaces them with accumulated rotations, so it must run once per set of keys.
RotTrack MakeRotTrack(std::initializer_list<std::pair<uint32_t, Quaternion>> relative) {
    RotTrack track;
    for (const auto& [frame, value] : relative) {
        RotKey key;
        key.frame = frame;
        key.value = value;
        track.keys.push_back(key);
    }
    track.keyCount = int32_t(track.keys.size());
    track.Prepare();
    return track;
}

TEST(RotTrack, AccumulatedTurnsPassThroughEachKey) {
    Quaternion q0(Vector3(0, 1, 0), 0.3f);
    Quaternion q1(Vector3(1, 0, 0), 0.5f);
    Quaternion q2(Vector3(0, 0, 1), -0.7f);
    Quaternion q3(Vector3(1, 1, 0), 0.4f);
    RotTrack track = MakeRotTrack({{0, q0}, {10, q1}, {30, q2}, {45, q3}});
    // Each new turn is multiplied on the right of the rotation accumulated so far; quaternion
    // products do not commute, so swapping the operands would describe other rotations.
    Quaternion a1 = q0 * q1, a2 = a1 * q2, a3 = a2 * q3;
    EXPECT_LT(QuatDistance(track.Evaluate(0), q0), 1e-6f);
    EXPECT_LT(QuatDistance(track.Evaluate(10), a1), 1e-6f);
    EXPECT_LT(QuatDistance(track.Evaluate(30), a2), 1e-6f);
    EXPECT_LT(QuatDistance(track.Evaluate(45), a3), 1e-6f);
    EXPECT_LT(QuatDistance(track.Evaluate(-4), q0), 1e-6f);
    EXPECT_LT(QuatDistance(track.Evaluate(500), a3), 1e-6f);
    // Between keys the rotation is a unit quaternion.
    Quaternion mid = track.Evaluate(20);
    EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w, 1.0f, 1e-5f);
}

TEST(RotTrack, CursorGivesFreshResultsWhenTimeGoesBack) {
    auto make = [] {
        return MakeRotTrack({{0, Quaternion(Vector3(0, 1, 0), 0.3f)},
                             {20, Quaternion(Vector3(1, 0, 0), 0.5f)},
                             {40, Quaternion(Vector3(0, 0, 1), 0.9f)},
                             {60, Quaternion(Vector3(0, 1, 0), 0.2f)}});
    };
    RotTrack moving = make();
    Quaternion at50 = make().Evaluate(50), at10 = make().Evaluate(10);
    EXPECT_EQ(QuatDistance(moving.Evaluate(50), at50), 0.0f);
    EXPECT_EQ(QuatDistance(moving.Evaluate(10), at10), 0.0f);
    EXPECT_EQ(QuatDistance(moving.Evaluate(50), at50), 0.0f);
}

TEST(RotTrack, OneKeyHoldsEverywhere) {
    Quaternion q(Vector3(0, 1, 0), 1.0f);
    RotTrack track = MakeRotTrack({{7, q}});
    for (float f : {0.0f, 7.0f, 100.0f}) EXPECT_LT(QuatDistance(track.Evaluate(f), q), 1e-7f);
}

TEST(Tracks, WithoutKeysEvaluateToNeutralValues) {
    // Preparing an empty track must work too. Evaluating it then yields the zero vector or the
    // identity rotation, whose w is 1.
    VectorTrack vectors;
    vectors.Prepare();
    RotTrack rotations;
    rotations.Prepare();
    Vector3 v = vectors.Evaluate(3.0f);
    Quaternion q = rotations.Evaluate(3.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}

}  // namespace

namespace {

// Returned unprepared, with values still relative, so that each test can choose Prepare,
// PrepareKeys or PrepareAbsoluteKeys. The uneven spans of 12, 18 and 1 frames and the mixed
// parameters make the incoming and outgoing sides differ.
RotTrack TcbRotTrack() {
    RotTrack track;
    // Columns are tension, continuity, bias, easeIn and easeOut, one row per key.
    const float params[][5] = {{0.2f, -0.3f, 0.4f, 0, 0.1f},
                               {-0.5f, 0.6f, -0.2f, 0.3f, 0},
                               {0.1f, 0.9f, 0.5f, 0, 0},
                               {0.7f, -1.0f, 0.0f, 0.2f, 0.2f}};
    const uint32_t frames[] = {0, 12, 30, 31};
    for (int i = 0; i < 4; ++i) {
        RotKey key;
        key.frame = frames[i];
        key.value = Quaternion(Vector3(float(i) - 1.5f, 1.0f, 0.25f * float(i)), 0.4f + 0.3f * float(i));
        key.tension = params[i][0];
        key.continuity = params[i][1];
        key.bias = params[i][2];
        key.easeIn = params[i][3];
        key.easeOut = params[i][4];
        track.keys.push_back(key);
    }
    track.keyCount = 4;
    return track;
}

// Stricter than QuatDistance: q and -q differ here, and so do 0 and -0. The tests below use it to
// show that two ways of preparing do the same arithmetic, not merely similar arithmetic.
bool SameBits(const Quaternion& a, const Quaternion& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST(RotTrack, PreparedControlPointsAreThoseOfEachSide) {
    RotTrack track = TcbRotTrack();
    track.Prepare();
    for (int32_t i = 0; i < track.keyCount; ++i) {
        EXPECT_TRUE(SameBits(track.keys[i].inTangent, track.ControlPoint(TangentSide::Incoming, i))) << i;
        EXPECT_TRUE(SameBits(track.keys[i].outTangent, track.ControlPoint(TangentSide::Outgoing, i))) << i;
    }
}

TEST(RotTrack, PreparingPerSegmentEvaluatesAsPreparingAtOnce) {
    RotTrack whole = TcbRotTrack();
    whole.Prepare();
    RotTrack lazy = TcbRotTrack();
    // Makes the rotations absolute but leaves the control points to Evaluate. The times below
    // reach all three segments (5.5, 29 and 30.5), so afterwards the stored tangents can be
    // compared for every key.
    lazy.PrepareKeys();
    // Forward, back and again: each segment's control points are made on its first evaluation.
    for (float f : {0.0f, 29.0f, 5.5f, 12.0f, 30.5f, 40.0f, 0.0f, 29.0f, 12.0f, -3.0f})
        EXPECT_TRUE(SameBits(lazy.Evaluate(f), whole.Evaluate(f))) << f;
    for (int32_t i = 0; i < lazy.keyCount; ++i) {
        EXPECT_TRUE(SameBits(lazy.keys[i].inTangent, whole.keys[i].inTangent)) << i;
        EXPECT_TRUE(SameBits(lazy.keys[i].outTangent, whole.keys[i].outTangent)) << i;
    }
}

TEST(RotTrack, KeysMadeAbsoluteAsReadPrepareAsRelativeKeys) {
    RotTrack relative = TcbRotTrack();
    RotTrack absolute = TcbRotTrack();
    // Ascending order matters: keys[i - 1] must already be absolute when key i is multiplied, so
    // key 2 becomes (q0 * q1) * q2. Grouping the product differently could change the last bits
    // and fail the comparison.
    for (int32_t i = 1; i < absolute.keyCount; ++i)
        absolute.keys[i].value = absolute.keys[i - 1].value * absolute.keys[i].value;
    relative.PrepareKeys();
    absolute.PrepareAbsoluteKeys();
    EXPECT_EQ(absolute.lastKey, relative.lastKey);
    EXPECT_EQ(absolute.cursor, relative.cursor);
    for (int32_t i = 0; i < relative.keyCount; ++i)
        EXPECT_TRUE(SameBits(absolute.keys[i].value, relative.keys[i].value)) << i;
    for (float f : {0.0f, 12.5f, 30.2f, 31.0f, 5.0f}) EXPECT_TRUE(SameBits(absolute.Evaluate(f), relative.Evaluate(f)));
}

TEST(VectorTrack, PreparingPerSegmentEvaluatesAsPreparingAtOnce) {
    VectorTrack whole = MakeTrack({{0, {0, 0, 0}}, {20, {5, 1, 0}}, {40, {2, 8, 1}}, {60, {9, 3, 3}}}, 0.3f);
    VectorTrack lazy = whole;
    // The copy arrives with finished tangents, so each key is rebuilt from its timing and value
    // alone, with empty tangents and its last member false. Without this the lazy track would just
    // reuse the tangents of the whole one and the comparison would show nothing.
    for (VectorKey& key : lazy.keys) key = VectorKey{static_cast<const KeyTiming&>(key), key.value, {}, {}, false};
    lazy.PrepareKeys();
    for (float f : {50.0f, 10.0f, 0.0f, 25.5f, 61.0f, 39.9f}) {
        Vector3 a = lazy.Evaluate(f), b = whole.Evaluate(f);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << f;
    }
}
}  // namespace
