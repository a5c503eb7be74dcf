// The D3DX matrix helpers against their published element definitions, and the look-at camera.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/api/d3dx8.h"
#include "platform/api/look_at_camera.h"

namespace {

// Row vector (x, y, z, 1) times m.
D3DXVECTOR3 TransformPoint(const D3DXMATRIX& m, D3DXVECTOR3 p, float* w = nullptr) {
    // Each result component takes one column of m. The point's own w is 1, so the fourth row is
    // added unscaled; that row holds the translation. The result is not divided by w.
    D3DXVECTOR3 r{p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                  p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
    // A projection gives a w other than 1. A caller that passes the pointer does the perspective
    // divide itself.
    if (w) *w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
    return r;
}

// The tolerance is absolute and applies to each element alone. A failure names the element as the
// matrix members do, counted from one: r = 3, c = 2 prints "element 43" for _43.
void ExpectMatrixNear(const D3DXMATRIX& actual, const float (&expected)[4][4], float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "element " << r + 1 << c + 1;
}

bool AllFinite(const D3DXMATRIX& m) {
    for (auto& row : m.m)
        for (float e : row)
            if (!std::isfinite(e)) return false;
    return true;
}

struct PerspectiveCase {
    float fov, aspect, zn, zf;
};

TEST(D3DXMatrix, PerspectiveFovLHElements) {
    const PerspectiveCase cases[] = {
        {0.78539816f, 1.0f, 1.0f, 1000.0f},
        {0.78539816f, 4.0f / 3.0f, 0.5f, 200.0f},
        {1.2f, 0.75f, 10.0f, 20.0f},
    };
    for (const auto& k : cases) {
        D3DXMATRIX m;
        D3DXMatrixPerspectiveFovLH(&m, k.fov, k.aspect, k.zn, k.zf);
        // c is the cotangent of half the field of view: 0.78539816 (45 degrees) gives 1 / tan(22.5
        // degrees) = 2.4142. The aspect divides _11 alone, so the vertical scale does not depend
        // on it. In the third case _33 is 20 / 10 = 2 and _43 is -200 / 10 = -20.
        float c = 1.0f / std::tan(k.fov / 2.0f);
        const float expected[4][4] = {{c / k.aspect, 0, 0, 0},
                                      {0, c, 0, 0},
                                      {0, 0, k.zf / (k.zf - k.zn), 1},
                                      {0, 0, -k.zn * k.zf / (k.zf - k.zn), 0}};
        ExpectMatrixNear(m, expected);
    }
}

TEST(D3DXMatrix, PerspectiveMapsNearAndFarToDepthZeroAndOne) {
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, 0.78539816f, 1.0f, 1.0f, 1000.0f);
    float w;
    // For these planes the projected z is (z - 1) * 1000 / 999 and w is z. The near point gives 0
    // / 1 = 0, the far point 1000 / 1000 = 1.
    D3DXVECTOR3 nearPoint = TransformPoint(m, {0, 0, 1.0f}, &w);
    EXPECT_NEAR(nearPoint.z / w, 0.0f, 1e-6f);
    D3DXVECTOR3 farPoint = TransformPoint(m, {0, 0, 1000.0f}, &w);
    EXPECT_NEAR(farPoint.z / w, 1.0f, 1e-6f);
}

// These inputs put a zero divisor or a zero-length axis into the usual formulas. The results need
// only be free of NaN and infinity; their values are left open.
TEST(D3DXMatrix, DegeneratePerspectiveAndLookAtStayFinite) {
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, 0.78539816f, 0.0f, 1.0f, 1000.0f);  // integer aspect of a tall buffer
    EXPECT_TRUE(AllFinite(m));
    // Two zero divisors at once: the tangent of half the angle, and far minus near.
    D3DXMatrixPerspectiveFovLH(&m, 0.0f, 1.0f, 5.0f, 5.0f);
    EXPECT_TRUE(AllFinite(m));
    D3DXVECTOR3 eye{1, 2, 3}, up{0, 1, 0}, straightUp{1, 3, 3};
    D3DXMatrixLookAtLH(&m, &eye, &eye, &up);
    EXPECT_TRUE(AllFinite(m));
    // straightUp - eye is (0, 1, 0), parallel to up, so their cross product is zero and gives no
    // direction for the x axis.
    D3DXMatrixLookAtLH(&m, &eye, &straightUp, &up);  // looking along up
    EXPECT_TRUE(AllFinite(m));
}

TEST(D3DXMatrix, LookAtLHAxesAndPoints) {
    D3DXMATRIX m;
    D3DXVECTOR3 eye{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    // The camera's axes are the world's here, so only the translation row differs from identity:
    // minus the z axis dotted with eye, -(1 * -10) = 10.
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}};
    ExpectMatrixNear(m, expected);

    struct {
        D3DXVECTOR3 point, view;
    } points[] = {{{0, 0, 0}, {0, 0, 10}}, {{0, 1, 0}, {0, 1, 10}}, {{1, 0, 0}, {1, 0, 10}}};
    for (const auto& p : points) {
        D3DXVECTOR3 v = TransformPoint(m, p.point);
        EXPECT_NEAR(v.x, p.view.x, 1e-5f);
        EXPECT_NEAR(v.y, p.view.y, 1e-5f);
        EXPECT_NEAR(v.z, p.view.z, 1e-5f);
    }

    // Looking from +x toward the origin: z axis = (-1, 0, 0), x axis = up x z = (0, 0, 1), y = z x x.
    D3DXVECTOR3 side{10, 0, 0};
    D3DXMatrixLookAtLH(&m, &side, &at, &up);
    // The axes stand in the columns, because points are row vectors. The last row is again minus
    // each axis dotted with the eye: for z, -(-1 * 10) = 10.
    const float fromSide[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 10, 1}};
    ExpectMatrixNear(m, fromSide);
}

TEST(D3DXMatrix, RotationYawPitchRollIsRollThenPitchThenYaw) {
    struct Case {
        float yaw, pitch, roll;
        D3DXVECTOR3 in, out;
    };
    const float h = 1.5707963f;
    // The cases with two angles tell the order apart. In the fourth, pitch then yaw takes +y to
    // +x, while yaw first would leave +y alone and pitch would then end at +z.
    const Case cases[] = {
        {h, 0, 0, {1, 0, 0}, {0, 0, -1}},  // yaw: +x turns to -z (left-handed, about y)
        {0, h, 0, {0, 1, 0}, {0, 0, 1}},   // pitch: +y turns to +z
        {0, 0, h, {1, 0, 0}, {0, 1, 0}},   // roll: +x turns to +y
        {h, h, 0, {0, 1, 0}, {1, 0, 0}},   // pitch to +z, then yaw to +x
        {h, 0, h, {1, 0, 0}, {0, 1, 0}},   // roll to +y; yaw leaves y
        {0, h, h, {1, 0, 0}, {0, 0, 1}},   // roll to +y, then pitch to +z
    };
    for (const auto& k : cases) {
        D3DXMATRIX m;
        D3DXMatrixRotationYawPitchRoll(&m, k.yaw, k.pitch, k.roll);
        D3DXVECTOR3 v = TransformPoint(m, k.in);
        EXPECT_NEAR(v.x, k.out.x, 1e-5f);
        EXPECT_NEAR(v.y, k.out.y, 1e-5f);
        EXPECT_NEAR(v.z, k.out.z, 1e-5f);
        EXPECT_FLOAT_EQ(m._44, 1.0f);
        EXPECT_FLOAT_EQ(m._41, 0.0f);
    }
    D3DXMATRIX zero;
    D3DXMatrixRotationYawPitchRoll(&zero, 0, 0, 0);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectMatrixNear(zero, identity);
}

TEST(D3DXMatrix, TranslationMultiplyIdentity) {
    D3DXMATRIX t, r, product;
    D3DXMatrixTranslation(&t, 500, -300, -400);
    const float translation[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {500, -300, -400, 1}};
    ExpectMatrixNear(t, translation);

    // Rotation first, then translation: the rotated point moved by the translation.
    D3DXMatrixRotationYawPitchRoll(&r, 0, 0, 1.5707963f);
    // Row vectors meet the left factor first. (1, 0, 0) rolls to (0, 1, 0) and moves to (500,
    // -299, -400); with the factors swapped it would end at (300, 501, -400).
    D3DXMatrixMultiply(&product, &r, &t);
    D3DXVECTOR3 v = TransformPoint(product, {1, 0, 0});
    EXPECT_NEAR(v.x, 500, 1e-4f);
    EXPECT_NEAR(v.y, -299, 1e-4f);
    EXPECT_NEAR(v.z, -400, 1e-4f);

    // The output may alias either input.
    D3DXMATRIX aliased = r;
    // Here the output is the left input, below the right one. A product written element by element
    // into its own input would read values it had already replaced.
    D3DXMatrixMultiply(&aliased, &aliased, &t);
    ExpectMatrixNear(aliased, product.m);
    aliased = t;
    D3DXMatrixMultiply(&aliased, &r, &aliased);
    ExpectMatrixNear(aliased, product.m);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixMultiply(&aliased, &identity, &t);
    ExpectMatrixNear(aliased, translation);
}

TEST(LookAtCamera, KeepsParametersAndMatrices) {
    LookAtCamera camera;
    camera.SetView({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    // The factor turns 45 degrees into radians, so _11 and _22 are both 1 / tan(22.5 degrees) =
    // 2.4142 at aspect 1.
    camera.SetPerspective(45.0f * 0.017453292f, 1.0f, 1.0f, 1000.0f);
    EXPECT_FLOAT_EQ(camera.eye.z, -10.0f);
    EXPECT_FLOAT_EQ(camera.farPlane, 1000.0f);
    D3DXVECTOR3 origin = TransformPoint(camera.GetViewMatrix(), {0, 0, 0});
    EXPECT_NEAR(origin.z, 10.0f, 1e-5f);
    const D3DXMATRIX& p = camera.GetProjMatrix();
    EXPECT_NEAR(p._11, 2.4142136f, 1e-4f);
    EXPECT_NEAR(p._22, 2.4142136f, 1e-4f);
    EXPECT_NEAR(p._33, 1000.0f / 999.0f, 1e-5f);
    EXPECT_NEAR(p._43, -1000.0f / 999.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p._34, 1.0f);
    EXPECT_FLOAT_EQ(p._44, 0.0f);
}

}  // namespace
