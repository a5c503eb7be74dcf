// Matrix4 operations in row-vector form.
#include "maths/matrix4.h"

#include <cmath>

// Builds, combines and inverts 4x4 transforms kept row by row, element (r, c) at m[r * 4 + c]. A
// new matrix is the identity, which Scale and AddTranslation then edit in place: one multiplies
// from the left, the other from the right, so their order changes nothing but rounding. The
// product makes a new matrix, and Invert2 falls back to the identity when it has no finite result.
Matrix4::Matrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

void Matrix4::Scale(float sx, float sy, float sz) {
    // S * M: row i of M scaled by the i-th factor.
    for (int c = 0; c < 4; ++c) {
        // Row 3 is left alone, so an existing translation is not scaled: with m[12] = 5, a factor
        // of 2 makes m[0] = 2 and keeps the 5.
        m[c] *= sx;
        m[4 + c] *= sy;
        m[8 + c] *= sz;
    }
}

void Matrix4::AddTranslation(float x, float y, float z) {
    // M * T: every row gains its w component times the translation.
    for (int r = 0; r < 4; ++r) {
        // Column 3 is only read here. In an affine matrix it is 0, 0, 0, 1, so only elements 12 to
        // 14 change.
        float w = m[r * 4 + 3];
        m[r * 4 + 0] += w * x;
        m[r * 4 + 1] += w * y;
        m[r * 4 + 2] += w * z;
    }
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
    // A separate result keeps both operands intact while they are read, so m *= m works too.
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += m[r * 4 + k] * o.m[k * 4 + c];
            out.m[r * 4 + c] = s;
        }
    return out;
}

Matrix4& Matrix4::operator*=(const Matrix4& o) {
    *this = *this * o;
    return *this;
}

void Matrix4::Invert2() {
    // Cofactor expansion in double precision.
    double a[16];
    // Three or four finite floats multiplied together cannot overflow a double, though they could
    // overflow a float.
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    double inv[16];
    // The cofactors are stored transposed: inv[4] is the cofactor of a[1], not of a[4]. Dividing
    // by the determinant is then all that remains.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Row 0 times the inverse's column 0, before division. For a uniform scaling by 2, inv[0] = 4
    // and det = 8, giving 0.5.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0 || !std::isfinite(det)) {
        *this = Matrix4();
        return;
    }
    float out[16];
    for (int i = 0; i < 16; ++i) {
        // A tiny determinant passes the test above yet can yield values too large for a float:
        // 1e-39 in m[0] of an otherwise identity matrix inverts to 1e39.
        out[i] = static_cast<float>(inv[i] / det);
        if (!std::isfinite(out[i])) {
            *this = Matrix4();
            return;
        }
    }
    for (int i = 0; i < 16; ++i) m[i] = out[i];
}
