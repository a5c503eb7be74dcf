// A 4x4 matrix in Direct3D layout: row vectors (p' = p * M), translation in elements 12-14.
#pragma once

#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
#include <xmmintrin.h>
#endif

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

// Inline: the mesh builder transforms every corner of a scene's meshes. With SSE2 the four sums
// are made side by side, each with the same operations in the same order, and the three
// divisions are one: the same results as one component after the other.
inline Vector3 Matrix4::operator*(const Vector3& p) const {
#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), _mm_loadu_ps(m)),
                                                _mm_mul_ps(_mm_set1_ps(p.y), _mm_loadu_ps(m + 4))),
                                     _mm_mul_ps(_mm_set1_ps(p.z), _mm_loadu_ps(m + 8))),
                          _mm_loadu_ps(m + 12));
    float w = _mm_cvtss_f32(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3)));
    if (w != 1.0f && w != 0.0f) r = _mm_div_ps(r, _mm_set1_ps(w));
    alignas(16) float out[4];
    _mm_store_ps(out, r);
    return {out[0], out[1], out[2]};
#else
    float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 1.0f && w != 0.0f) return {x / w, y / w, z / w};
    return {x, y, z};
#endif
}
