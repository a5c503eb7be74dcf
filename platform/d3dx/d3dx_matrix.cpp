// The D3DX matrix helpers: row-vector, left-handed matrices with their published element layouts.
// Degenerate arguments (zero-length directions, zero aspect, equal planes) give finite matrices,
// never infinities or NaN.
#include <cmath>

#include "platform/api/d3dx8.h"

namespace {

// a / b, or 0 when the quotient would not be finite.
float SafeDivide(float a, float b) {
    float q = a / b;
    return std::isfinite(q) ? q : 0.0f;
}

D3DXVECTOR3 Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The unit vector along v; the zero vector stays zero.
D3DXVECTOR3 Normalize(const D3DXVECTOR3& v) {
    float length = std::sqrt(Dot(v, v));
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

void SetZero(D3DXMATRIX* out) {
    for (auto& row : out->m)
        for (float& element : row) element = 0.0f;
}

}  // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    SetZero(out);
    out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
    return out;
}

// out may be m1 or m2: the product is formed in a temporary first.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    D3DXMATRIX product;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            product.m[row][col] = m1->m[row][0] * m2->m[0][col] + m1->m[row][1] * m2->m[1][col] +
                                  m1->m[row][2] * m2->m[2][col] + m1->m[row][3] * m2->m[3][col];
        }
    }
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

// Roll about z, then pitch about x, then yaw about y: out = Rz(roll) * Rx(pitch) * Ry(yaw).
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    float sy = std::sin(yaw), cy = std::cos(yaw);
    float sp = std::sin(pitch), cp = std::cos(pitch);
    float sr = std::sin(roll), cr = std::cos(roll);
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixIdentity(&rz);
    rz._11 = cr;
    rz._12 = sr;
    rz._21 = -sr;
    rz._22 = cr;
    D3DXMatrixIdentity(&rx);
    rx._22 = cp;
    rx._23 = sp;
    rx._32 = -sp;
    rx._33 = cp;
    D3DXMatrixIdentity(&ry);
    ry._11 = cy;
    ry._13 = -sy;
    ry._31 = sy;
    ry._33 = cy;
    D3DXMATRIX rollPitch;
    D3DXMatrixMultiply(&rollPitch, &rz, &rx);
    return D3DXMatrixMultiply(out, &rollPitch, &ry);
}

// z axis = normalise(at - eye), x axis = normalise(up x z), y axis = z x x; the axes form the
// columns of the rotation and the fourth row holds -dot(axis, eye).
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    D3DXVECTOR3 zAxis = Normalize(Subtract(*at, *eye));
    D3DXVECTOR3 xAxis = Normalize(Cross(*up, zAxis));
    D3DXVECTOR3 yAxis = Cross(zAxis, xAxis);
    D3DXMatrixIdentity(out);
    out->_11 = xAxis.x;
    out->_12 = yAxis.x;
    out->_13 = zAxis.x;
    out->_21 = xAxis.y;
    out->_22 = yAxis.y;
    out->_23 = zAxis.y;
    out->_31 = xAxis.z;
    out->_32 = yAxis.z;
    out->_33 = zAxis.z;
    out->_41 = -Dot(xAxis, *eye);
    out->_42 = -Dot(yAxis, *eye);
    out->_43 = -Dot(zAxis, *eye);
    return out;
}

// With c = cot(fovY / 2): (1,1) = c / aspect, (2,2) = c, (3,3) = f / (f - n), (3,4) = 1,
// (4,3) = -n f / (f - n), all else 0. A zero aspect or equal planes zero the affected element.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar) {
    float c = SafeDivide(1.0f, std::tan(fovY * 0.5f));
    SetZero(out);
    out->_11 = SafeDivide(c, aspect);
    out->_22 = c;
    out->_33 = SafeDivide(zFar, zFar - zNear);
    out->_34 = 1.0f;
    out->_43 = SafeDivide(-zNear * zFar, zFar - zNear);
    return out;
}
