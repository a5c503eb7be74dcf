// From pelmo's space to glTF's. pelmo keeps the file's coordinates as (x, z, y): left-handed with
// y up, as Direct3D draws them. glTF is right-handed with y up: negating z is the mirror between
// the two, so a point (x, y, z) becomes (x, y, -z) (the file's (x, z, -y)), and a rotation keeps
// its angle about the mirrored axis with the opposite turn, the quaternion (-x, -y, z, w).
// The camera is mirrored with the scene, so the picture is the same; but a face that the demo
// draws is clockwise on the screen and glTF draws counter-clockwise ones, so every triangle's
// corner order is reversed.
#pragma once

#include <cmath>

#include "maths/utils.h"

inline Vector3 GltfPoint(const Vector3& p) { return {p.x, p.y, -p.z}; }

// The unit quaternion of the mirrored rotation (the identity for a zero or non-finite one).
inline Quaternion GltfRotation(const Quaternion& q) {
    double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (!(length > 0) || !std::isfinite(length)) return Quaternion();
    return {float(-q.x / length), float(-q.y / length), float(q.z / length), float(q.w / length)};
}

// q, or -q (the same rotation) when that is nearer to previous, so that interpolating from
// previous to it takes the short way and no sample flips sign.
inline Quaternion SameSide(const Quaternion& q, const Quaternion& previous) {
    float dot = q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w;
    return dot < 0 ? Quaternion(-q.x, -q.y, -q.z, -q.w) : q;
}

// The unit quaternion of a rotation matrix in column form, m[row][column].
inline Quaternion QuaternionFromColumns(const double m[3][3]) {
    double x, y, z, w;
    double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        double s = 2 * std::sqrt(trace + 1);
        w = s / 4;
        x = (m[2][1] - m[1][2]) / s;
        y = (m[0][2] - m[2][0]) / s;
        z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        double s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        w = (m[2][1] - m[1][2]) / s;
        x = s / 4;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        double s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        w = (m[0][2] - m[2][0]) / s;
        x = (m[0][1] + m[1][0]) / s;
        y = s / 4;
        z = (m[1][2] + m[2][1]) / s;
    } else {
        double s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        w = (m[1][0] - m[0][1]) / s;
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = s / 4;
    }
    double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(n > 0) || !std::isfinite(n)) return Quaternion();
    return Quaternion(float(x / n), float(y / n), float(z / n), float(w / n));
}

// The rotation of a glTF camera (which looks down its -z with +y up) at eye looking at target with
// y up, in glTF space, as Direct3D's left-handed look-at gives it; false when the direction is
// zero or straight up or down (no orientation follows from it).
inline bool LookAtRotation(const Vector3& eye, const Vector3& target, Quaternion& rotation) {
    double f[3] = {double(target.x) - eye.x, double(target.y) - eye.y, double(target.z) - eye.z};
    double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (!(fl > 0) || !std::isfinite(fl)) return false;
    for (double& c : f) c /= fl;
    // right = forward x up, up' = right x forward; the columns are right, up', -forward.
    double r[3] = {-f[2], 0, f[0]};
    double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    if (!(rl > 1e-12)) return false;
    r[0] /= rl;
    r[2] /= rl;
    double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    double m[3][3] = {{r[0], u[0], -f[0]}, {r[1], u[1], -f[1]}, {r[2], u[2], -f[2]}};
    rotation = QuaternionFromColumns(m);
    return true;
}

// A node's world matrix (pelmo's scale x rotation x translation, row vectors) as glTF's
// translation, rotation and scale. The rows of its upper 3 x 3 are the rotation's rows scaled; a
// mirroring matrix takes negative scales. With a zero scale the rotation cannot be recovered, and
// fallback (pelmo's quaternion) stands for it.
struct GltfTrs {
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
};

inline GltfTrs TrsFromMatrix(const D3DMATRIX& matrix, const Quaternion& fallback) {
    const float* e = &matrix._11;
    double rows[3][3], s[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rows[i][j] = e[i * 4 + j];
        s[i] = std::sqrt(rows[i][0] * rows[i][0] + rows[i][1] * rows[i][1] + rows[i][2] * rows[i][2]);
    }
    GltfTrs trs;
    trs.translation = GltfPoint({e[12], e[13], e[14]});
    if (!(s[0] > 0 && s[1] > 0 && s[2] > 0) || !std::isfinite(s[0] + s[1] + s[2])) {
        trs.rotation = GltfRotation(fallback);
        Matrix4 r(fallback);
        // Each scale as the row's length along the rotation's row.
        float values[3];
        for (int i = 0; i < 3; ++i)
            values[i] = float(rows[i][0] * r.m[i * 4] + rows[i][1] * r.m[i * 4 + 1] + rows[i][2] * r.m[i * 4 + 2]);
        trs.scale = {values[0], values[1], values[2]};
        return trs;
    }
    double determinant = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
                         rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
                         rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
    double sign = determinant < 0 ? -1 : 1;
    // pelmo's rotation in row form is R[i][j] = rows[i][j] / s[i]; in glTF's space and column form,
    // G = C R^T C with C the mirror of z.
    const double c[3] = {1, 1, -1};
    double g[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g[i][j] = c[i] * c[j] * rows[j][i] / (sign * s[j]);
    trs.rotation = QuaternionFromColumns(g);
    trs.scale = {float(sign * s[0]), float(sign * s[1]), float(sign * s[2])};
    return trs;
}
