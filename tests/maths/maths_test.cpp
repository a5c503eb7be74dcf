// The maths value types: the matrix and quaternion conventions every later stage relies on, and
// the edge cases of inversion and interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "maths/utils.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The tolerance is absolute and applies per element. A tolerance of 0 demands equal values, and a
// NaN fails at any tolerance.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f) {
    // q and -q are the same rotation.
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // Both arguments must have unit length. The dot product is then the cosine of half the angle
    // between the rotations, so the default tolerance of 1e-5 accepts a difference of about half a
    // degree.
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << "(" << a.x << " " << a.y << " " << a.z << " " << a.w << ") vs ("
                                                 << b.x << " " << b.y << " " << b.z << " " << b.w << ")";
}

void ExpectPointNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A node-like world matrix: scale x rotation x translation.
Matrix4 WorldMatrix() {
    // Starts from the identity. The scale differs per axis, so the transpose of the upper 3x3
    // block is not its inverse and a shortcut for pure rotations would fail the round trip.
    Matrix4 m;
    m.Scale(2.0f, 0.5f, 3.0f);
    m *= Matrix4(Quaternion(Vector3(1, 2, -0.5f), 0.8f));
    m.AddTranslation(10.0f, -4.0f, 7.5f);
    return m;
}

TEST(Matrix4Test, RowVectorsScaleThenRotateThenTranslate) {
    Matrix4 m;
    m.Scale(2, 3, 4);
    m.AddTranslation(1, 2, 3);
    // Scaling first gives (2, 3, 4), and the translation then makes (3, 5, 7). Translating first
    // would give (4, 9, 16).
    ExpectPointNear(m * Vector3(1, 1, 1), Vector3(3, 5, 7));
    EXPECT_EQ(m.m[12], 1.0f) << "translation sits in the fourth row";
    // Direct3D's rotation about z by 90 degrees, for row vectors, takes x to y.
    ExpectPointNear(Matrix4(Quaternion(Vector3(0, 0, 1), kPi / 2)) * Vector3(1, 0, 0), Vector3(0, 1, 0));
    ExpectPointNear(Matrix4(Quaternion(Vector3(0, 1, 0), kPi / 2)) * Vector3(0, 0, 1), Vector3(1, 0, 0));
}

// A point through any matrix has the bits of the sums made one component after the other and the
// division by w (unless w is 0 or 1), on the processor's route (SSE2) and on the scalar one
// (PELMO_SIMD=OFF) alike: meshes are built from these points.
TEST(Matrix4Test, PointTransformHasTheBitsOfTheComponentSums) {
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 16);  // -128 to 128 in 2^-16 steps
    };
    std::vector<Matrix4> matrices = {Matrix4(), WorldMatrix()};
    Matrix4 projective = WorldMatrix();
    projective.m[3] = 0.25f, projective.m[7] = -0.5f, projective.m[11] = 0.125f, projective.m[15] = 2.0f;
    matrices.push_back(projective);
    Matrix4 flat = projective;  // w is 0 for points on the plane x + z = 0
    flat.m[3] = 1.0f, flat.m[7] = 0.0f, flat.m[11] = 1.0f, flat.m[15] = 0.0f;
    matrices.push_back(flat);
    for (int i = 0; i < 32; ++i) {
        Matrix4 m;
        for (float& v : m.m) v = next();
        matrices.push_back(m);
    }
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    for (size_t k = 0; k < matrices.size(); ++k) {
        const float* m = matrices[k].m;
        for (int i = 0; i < 16; ++i) {
            Vector3 p(next(), next(), i == 0 ? 0.0f : next());
            if (k == 3 && i < 4) p.z = -p.x;  // on the flat matrix's plane: w = 0, no division
            float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
            float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
            float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
            float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
            if (w != 1.0f && w != 0.0f) x /= w, y /= w, z /= w;
            Vector3 q = matrices[k] * p;
            SCOPED_TRACE(testing::Message() << "matrix " << k << " point " << i);
            EXPECT_EQ(bits(q.x), bits(x));
            EXPECT_EQ(bits(q.y), bits(y));
            EXPECT_EQ(bits(q.z), bits(z));
        }
    }
}

TEST(Matrix4Test, Invert2RoundTrips) {
    Matrix4 m = WorldMatrix();
    // Invert2 works in place, so the original is kept for the products.
    Matrix4 inverse = m;
    inverse.Invert2();
    // Multiplied from both sides, so an inverse built for the wrong order cannot pass.
    ExpectMatrixNear(m * inverse, Matrix4());
    ExpectMatrixNear(inverse * m, Matrix4());
    Vector3 p(3, -2, 5);
    ExpectPointNear(inverse * (m * p), p, 1e-4f);
    Matrix4 twice = inverse;
    twice.Invert2();
    ExpectMatrixNear(twice, m, 1e-4f);
}

TEST(Matrix4Test, Invert2OfASingularMatrixIsTheIdentity) {
    Matrix4 zero;
    for (float& v : zero.m) v = 0.0f;
    Matrix4 flat;  // scale 0 along y: every point lands in a plane
    flat.Scale(1, 0, 1);
    Matrix4 repeated = WorldMatrix();  // two equal rows
    // Copies the first row over the second, which makes the determinant zero although no row is
    // empty.
    for (int c = 0; c < 4; ++c) repeated.m[4 + c] = repeated.m[c];
    Matrix4 notANumber;
    notANumber.m[5] = std::numeric_limits<float>::quiet_NaN();
    Matrix4 infinite;
    infinite.m[0] = std::numeric_limits<float>::infinity();
    // The loop variable is a copy, as inversion overwrites it. The zero tolerance below requires
    // the exact identity, with no trace of the NaN or infinity.
    for (Matrix4 m : {zero, flat, repeated, notANumber, infinite}) {
        m.Invert2();
        ExpectMatrixNear(m, Matrix4(), 0.0f);
    }
}

TEST(QuaternionTest, AxisAngleAndZeroAxis) {
    // Half of 60 degrees is 30, so y is 0.5 and w about 0.866. Without normalising the axis, y
    // would come out as 1.5.
    Quaternion q(Vector3(0, 3, 0), kPi / 3);  // the axis is normalised
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, std::sin(kPi / 6), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(kPi / 6), 1e-6f);
    // A zero axis has no direction to normalise. The result must be exactly the identity whatever
    // the angle, not a division by zero length.
    for (float angle : {0.0f, 1.0f, -2.5f}) {
        Quaternion none(Vector3(0, 0, 0), angle);
        EXPECT_EQ(none.x, 0.0f);
        EXPECT_EQ(none.y, 0.0f);
        EXPECT_EQ(none.z, 0.0f);
        EXPECT_EQ(none.w, 1.0f);
        ExpectMatrixNear(Matrix4(none), Matrix4(), 0.0f);
    }
}

// Axes whose squares underflow or overflow in float turn about their direction all the same, as
// unit quaternions: the same rotation as the axis scaled to a length of one.
TEST(QuaternionTest, AxesOfAnyFiniteLengthGiveUnitRotations) {
    const Vector3 axes[] = {{1e-20f, 0, 0}, {0, 3e-25f, 4e-25f},    {1e-45f, 1e-45f, 0},
                            {1e30f, 0, 0},  {3e38f, 3e38f, -3e38f}, {0, -2e20f, 2e20f}};
    for (const Vector3& axis : axes) {
        Quaternion q(axis, 1.1f);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f) << axis.x << " " << axis.y;
        float largest = std::fmax(std::fabs(axis.x), std::fmax(std::fabs(axis.y), std::fabs(axis.z)));
        ExpectSameRotation(q, Quaternion(Vector3(axis.x / largest, axis.y / largest, axis.z / largest), 1.1f));
        EXPECT_LT(q.w, 0.9f) << "turned about its axis, not the identity";
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3& axis : {Vector3(inf, 0, 0), Vector3(nan, 1, 0)}) {
        Quaternion q(axis, 1.1f);
        EXPECT_EQ(q.w, 1.0f) << "a non-finite axis is no rotation";
    }
}

TEST(QuaternionTest, ProductMatrixIsTheMatrixProductFirstRotationFirst) {
    Quaternion q1(Vector3(1, 0, 0), 0.7f);
    Quaternion q2(Vector3(0, 1, 1), -1.3f);
    Quaternion q3(Vector3(-2, 1, 0.5f), 2.9f);
    // The left factor is applied first, in step with row vectors, so quaternion and matrix
    // products can be swapped for each other without reordering. The usual textbook quaternion
    // product applies the right factor first.
    ExpectMatrixNear(Matrix4(q1 * q2), Matrix4(q1) * Matrix4(q2));
    ExpectMatrixNear(Matrix4(q2 * q1), Matrix4(q2) * Matrix4(q1));
    ExpectMatrixNear(Matrix4((q1 * q2) * q3), Matrix4(q1) * Matrix4(q2) * Matrix4(q3));
    // q1 first: rotating x by 90 degrees about z, then about x, ends on z.
    Quaternion aboutZ(Vector3(0, 0, 1), kPi / 2), aboutX(Vector3(1, 0, 0), kPi / 2);
    // About z takes x to y, and about x then takes y to z. In the other order the point would end
    // on y.
    ExpectPointNear(Matrix4(aboutZ * aboutX) * Vector3(1, 0, 0), Vector3(0, 0, 1));
}

TEST(SlerpTest, SameRotationStaysPut) {
    Quaternion q(Vector3(1, -1, 2), 1.1f);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f, -1.0f, 2.0f}) {
        // The angle between the two is zero, where the usual sine formula would divide zero by
        // zero. Values of t outside 0 to 1 must stay put as well.
        Quaternion r = Slerp(q, q, t);
        EXPECT_NEAR(r.x, q.x, 1e-6f) << t;
        EXPECT_NEAR(r.y, q.y, 1e-6f) << t;
        EXPECT_NEAR(r.z, q.z, 1e-6f) << t;
        EXPECT_NEAR(r.w, q.w, 1e-6f) << t;
        // One sum covers the four components, because a NaN or an infinity in any of them makes it
        // non-finite.
        EXPECT_TRUE(std::isfinite(r.x + r.y + r.z + r.w));
    }
}

TEST(SlerpTest, ShortestArcAndExtrapolationAlongIt) {
    Vector3 axis(0, 1, 0);
    Quaternion from(axis, 0.0f), to(axis, DegToRad(60.0f));
    Quaternion negated(-to.x, -to.y, -to.z, -to.w);  // the same rotation, on the far side
    struct Case {
        float t, degrees;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 30.0f}, {1.0f, 60.0f}, {1.5f, 90.0f}, {-0.5f, -30.0f}, {3.0f, 180.0f}};
    // t is not clamped: 1.5 runs on to 90 degrees and -0.5 back to -30. The negated end has a
    // negative dot product with the start, so its sign must be flipped first; otherwise the path
    // would be the 300 degree way round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ExpectSameRotation(Slerp(from, to, c.t), Quaternion(axis, DegToRad(c.degrees)));
        ExpectSameRotation(Slerp(from, negated, c.t), Quaternion(axis, DegToRad(c.degrees)));
    }
    // Nearly equal rotations take the chord and still come out unit length.
    Quaternion near(axis, 1e-4f);
    Quaternion r = Slerp(from, near, 0.5f);
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-6f);
}

TEST(ValueTypesTest, DegreesColoursAndStrings) {
    EXPECT_FLOAT_EQ(DegToRad(180.0f), kPi);
    EXPECT_FLOAT_EQ(DegToRad(-90.0f), -kPi / 2);
    // Alpha is scaled and added like the other channels: b is 0.25 * 0.5 + 0.25 = 0.375, and a is
    // 1 * 0.5 + 0 = 0.5.
    RGBColor c = RGBColor(1, 0.5f, 0.25f, 1) * 0.5f + RGBColor(0, 0, 0.25f, 0);
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.375f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    // Building a String from a null pointer is allowed and gives an empty one; assigning null
    // further down empties it likewise.
    String a = "data/", b(nullptr);
    EXPECT_TRUE(b.Empty());
    EXPECT_STREQ((a + "gomb.ase").c_str(), "data/gomb.ase");
    b = a;
    a = nullptr;
    // b keeps its text after a has been emptied, so an assigned String does not follow later
    // changes to its source.
    EXPECT_STREQ(b, "data/");
    EXPECT_EQ(a.Length(), 0u);
}

}  // namespace
