// Images as 32-bit ARGB pixels in memory, their conversion from and to every colour format of
// the device interface (DXT through dxt_codec.h, P8 through a palette) and filtered resampling.
// These are the working images of texture and surface loading; decoders produce ImageLevel records.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/api/d3dx8.h"

// width x height pixels, rows top to bottom, each D3DCOLOR (A in bits 31-24, then R, G, B).
struct ArgbImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;
};

// True for the formats ReadArgb and WriteArgb handle (colour formats; not depth or index formats).
bool IsColorFormat(D3DFORMAT format);
// Decodes width x height pixels of `format` stored with `pitch` bytes per row (per row of 4x4 blocks
// for DXT). P8 needs a 256-entry palette (peFlags is the alpha). D3DERR_INVALIDCALL for other formats.
HRESULT ReadArgb(const BYTE* bits, UINT pitch, D3DFORMAT format, UINT width, UINT height, const PALETTEENTRY* palette,
                 ArgbImage* out);
// Encodes the image into `format` (the inverse of ReadArgb; P8 picks the nearest palette entry).
HRESULT WriteArgb(const ArgbImage& image, D3DFORMAT format, BYTE* bits, UINT pitch, const PALETTEENTRY* palette);

// Resamples to width x height. D3DX_FILTER_POINT takes the nearest pixel, D3DX_FILTER_LINEAR
// interpolates bilinearly, D3DX_FILTER_BOX, D3DX_FILTER_TRIANGLE and D3DX_DEFAULT average the covered
// area when shrinking and interpolate when enlarging; D3DX_FILTER_NONE copies without scaling and
// leaves pixels outside the source transparent black. Flags above the low byte are ignored.
HRESULT ResampleArgb(const ArgbImage& source, UINT width, UINT height, DWORD filter, ArgbImage* out);
// The next mip level of an A8R8G8B8 or X8R8G8B8 image, from its rows to the target's, where the
// size halves exactly in one or both directions: what ReadArgb, ResampleArgb with the box filter
// and WriteArgb make of it, without the images between. False (nothing written) for another format
// or size.
bool HalveArgbLevel(const BYTE* source, UINT sourcePitch, UINT sourceWidth, UINT sourceHeight, D3DFORMAT format,
                    BYTE* target, UINT targetPitch, UINT width, UINT height);
// The sub-rectangle [left, right) x [top, bottom) of the image; rect must lie inside it.
ArgbImage CropArgb(const ArgbImage& source, const RECT& rect);
// Pixels equal to the key (all 32 bits) become transparent black; a key of 0 changes nothing.
void ApplyColorKey(ArgbImage* image, D3DCOLOR colorKey);
// Writes the image into `rect` of a width x height image of `format` whose rows start at `bits`
// (the whole image, as a lock of the whole surface gives it). The image must have the rect's size.
// For DXT formats the blocks around the rect are decoded and encoded again.
HRESULT WriteArgbRect(const ArgbImage& image, D3DFORMAT format, BYTE* bits, UINT pitch, UINT width, UINT height,
                      const RECT& rect, const PALETTEENTRY* palette);
// True when rect lies inside a width x height image and is not empty.
bool RectInside(const RECT& rect, UINT width, UINT height);
