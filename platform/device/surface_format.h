// Sizes of pixel formats: bytes per pixel, row pitch and level size (DXT formats in 4x4 blocks).
#pragma once

#include <bit>

#include "platform/api/d3d8.h"

// Direct3D's formats are words in the processor's byte order, little-endian on every machine it
// ran on: A8R8G8B8 is B, G, R, A in memory, and so is a vertex's D3DCOLOR. The decoders and the
// devices make and read them as native words, while OpenGL takes them byte by byte (GL_BGRA or
// GL_RGBA with GL_UNSIGNED_BYTE, the shaders' .zyxw of a colour), which holds only on such a machine.
static_assert(std::endian::native == std::endian::little, "pixel formats and colours are little-endian words");

bool IsCompressedFormat(D3DFORMAT format);
// Bytes per pixel of an uncompressed format; 0 for compressed and unknown formats.
UINT FormatBytesPerPixel(D3DFORMAT format);
// Bytes per row (per row of blocks for DXT); 0 for an unsupported format.
UINT FormatPitch(D3DFORMAT format, UINT width);
// Bytes of a whole width x height image; 0 for an unsupported format.
UINT FormatSize(D3DFORMAT format, UINT width, UINT height);
// Levels of a full mip chain down to 1 x 1.
UINT FullMipCount(UINT width, UINT height);
