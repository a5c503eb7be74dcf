// Quaternion matrix and spherical interpolation (construction and product are inline).
#include "maths/quaternion.h"

#include <cmath>

// Turns a unit quaternion into a matrix and blends two rotations. The conversion fills the upper
// 3x3 and keeps the identity's last row and column; it does not normalise, whereas Slerp does so
// before returning.
Quaternion::operator Matrix4() const {
    Matrix4 r;
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z, xw = x * w, yw = y * w, zw = z * w;
    r.m[0] = 1 - 2 * (yy + zz);
    r.m[1] = 2 * (xy + zw);
    r.m[2] = 2 * (xz - yw);
    r.m[4] = 2 * (xy - zw);
    r.m[5] = 1 - 2 * (xx + zz);
    r.m[6] = 2 * (yz + xw);
    r.m[8] = 2 * (xz + yw);
    r.m[9] = 2 * (yz - xw);
    r.m[10] = 1 - 2 * (xx + yy);
    return r;
}

Quaternion Slerp(const Quaternion& q1, const Quaternion& q2In, float t) {
    Quaternion q2 = q2In;
    float dot = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // q and -q are the same rotation, so flipping one gives the shorter arc.
    if (dot < 0.0f) {
        q2 = {-q2.x, -q2.y, -q2.z, -q2.w};
        dot = -dot;
    }
    float k1, k2;
    if (dot > 0.9999f) {
        // Nearly the same rotation: linear interpolation along the chord, normalised below.
        k1 = 1.0f - t;
        k2 = t;
    } else {
        float theta = std::acos(dot);
        float s = std::sin(theta);
        // With dot at most 0.9999, s is at least about 0.014, so the division is well conditioned.
        k1 = std::sin((1.0f - t) * theta) / s;
        k2 = std::sin(t * theta) / s;
    }
    Quaternion r{k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z, k1 * q1.w + k2 * q2.w};
    float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // Also catches NaN from the inputs or t.
    if (len == 0.0f || !std::isfinite(len)) return q1;
    return {r.x / len, r.y / len, r.z / len, r.w / len};
}

float DegToRad(float degrees) { return degrees * (3.14159265358979323846f / 180.0f); }
