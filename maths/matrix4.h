// A 4x4 matrix in Direct3D layout: row vectors (p' = p * M), translation in elements 12-14.
#pragma once

#include "maths/vector3.h"

struct Matrix4 {
    float m[16];

    Matrix4();  // identity

    // Scaling applied before what the matrix already does (on the identity: the scaling matrix).
    void Scale(float sx, float sy, float sz);
    // Translation applied after what the matrix already does.
    void AddTranslation(float x, float y, float z);
    // Inverts in place; a singular matrix becomes the identity (never NaN).
    void Invert2();

    Matrix4 operator*(const Matrix4& r) const;  // this transform first, then r
    Matrix4& operator*=(const Matrix4& r);
    Vector3 operator*(const Vector3& point) const;  // transforms the point (w = 1)

    operator float*() { return m; }
    operator const float*() const { return m; }
};

// Inline: the mesh builder transforms every corner of a scene's meshes.
inline Vector3 Matrix4::operator*(const Vector3& p) const {
    float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 1.0f && w != 0.0f) return {x / w, y / w, z / w};
    return {x, y, z};
}
