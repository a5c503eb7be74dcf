// A rotation as a unit quaternion. Matrix4(q) is the Direct3D row-vector rotation matrix, and
// Matrix4(q1 * q2) == Matrix4(q1) * Matrix4(q2): q1's rotation is applied first.
#pragma once

#include <cfloat>
#include <cmath>

#include "maths/matrix4.h"
#include "maths/vector3.h"

struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Quaternion() = default;  // identity
    Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Rotation by angle radians about axis: (n sin(a/2), cos(a/2)) with n the normalised axis;
    // a zero or non-finite axis gives the identity.
    Quaternion(const Vector3& axis, float angle);

    Quaternion operator*(const Quaternion& q2) const;  // this rotation first, then q2
    operator Matrix4() const;
};

// Inline: the scene reader builds one per rotation key and multiplies them when it prepares a track.
inline Quaternion::Quaternion(const Vector3& axis, float angle) {
    Vector3 n = axis;
    float squares = n.x * n.x + n.y * n.y + n.z * n.z;
    if (!(squares >= FLT_MIN) || !std::isfinite(squares)) {
        // Too short or too long for its squares in float: scaled by its largest component first.
        float largest = std::fmax(std::fabs(n.x), std::fmax(std::fabs(n.y), std::fabs(n.z)));
        if (largest == 0.0f || !std::isfinite(largest)) return;  // identity
        n = Vector3(n.x / largest, n.y / largest, n.z / largest);
        squares = n.x * n.x + n.y * n.y + n.z * n.z;
        if (!std::isfinite(squares)) return;  // identity
    }
    float s = std::sin(angle * 0.5f) / std::sqrt(squares);
    x = n.x * s;
    y = n.y * s;
    z = n.z * s;
    w = std::cos(angle * 0.5f);
}

inline Quaternion Quaternion::operator*(const Quaternion& q2) const {
    // Hamilton product q2 (x) this: this rotation first, then q2's, as with row-vector matrices.
    const Quaternion& a = q2;
    const Quaternion& b = *this;
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Spherical interpolation along the shortest arc: q1 at t = 0, q2 at t = 1, and further along the
// same great arc for t outside 0..1.
Quaternion Slerp(const Quaternion& q1, const Quaternion& q2, float t);

// d * pi / 180.
float DegToRad(float degrees);
