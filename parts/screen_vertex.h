// The pre-transformed vertex of the full-screen quads drawn by the colour fades and image overlays,
// and the helpers that fill such a quad.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

// D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1.
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ScreenVertex {
    float x, y;        // screen position in pixels
    float z;           // depth, always 0
    float rhw;         // always 1
    D3DCOLOR diffuse;  // ARGB
    float tu, tv;      // texture coordinates
};
static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex must be 28 bytes");
static_assert(FvfStride(kScreenVertexFvf) == sizeof(ScreenVertex), "ScreenVertex must match its format");
static_assert(kScreenVertexFvf == 0x144, "ScreenVertex format");

// Bytes of one full-screen quad (four vertices).
constexpr UINT kScreenQuadBytes = 4 * sizeof(ScreenVertex);

// A colour channel in 0..1 as a device byte: times 255, truncated toward zero, low 8 bits kept.
// Values whose product is not a finite 32-bit integer give 0.
uint32_t ChannelByte(float value);

// The four corners of a width x height quad in triangle-strip order, all with the same colour;
// no half-pixel offset.
void FillScreenQuad(ScreenVertex quad[4], float width, float height, D3DCOLOR diffuse);

// Locks the whole buffer (offset 0, size 0, flags 0), writes the quad and unlocks it.
// Returns the lock's failure, with nothing written, when the buffer cannot be locked.
HRESULT WriteScreenQuad(IDirect3DVertexBuffer8* buffer, float width, float height, D3DCOLOR diffuse);

// The diffuse word of a fade or overlay: alpha << 24 | red << 16 | green << 8 | blue.
inline D3DCOLOR MakeDiffuse(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}
