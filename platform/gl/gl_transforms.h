// The matrices both pipelines load, in Direct3D's row-vector convention: products, the pixel
// projection of screen vertices and the fold of clip depth 0..1 into OpenGL's -w..w.
#pragma once

#include "platform/api/d3d8.h"

inline D3DMATRIX GlIdentity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// a x b, summed in the order OpenGL's matrix stack uses.
inline D3DMATRIX GlMultiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// Pixels from the top-left corner of a width x height back buffer onto clip space, depth unchanged.
inline D3DMATRIX GlPixelProjection(float width, float height) {
    D3DMATRIX ortho{};
    ortho._11 = 2 / width;
    ortho._22 = -2 / height;
    ortho._33 = 1;
    ortho._41 = -1;
    ortho._42 = 1;
    ortho._44 = 1;
    return ortho;
}

// The projection as clip space wants it: with clip control (zeroToOne) as it is; without, OpenGL
// clips depth to -w..w, so z' = 2 z - w is folded in.
inline D3DMATRIX GlClipProjection(const D3DMATRIX& p, bool zeroToOne) {
    if (zeroToOne) return p;
    D3DMATRIX remap = GlIdentity();
    remap._33 = 2;
    remap._43 = -1;
    return GlMultiply(p, remap);
}
