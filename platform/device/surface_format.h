// Sizes of pixel formats: bytes per pixel, row pitch and level size (DXT formats in 4x4 blocks).
#pragma once

#include "platform/api/d3d8.h"

bool IsCompressedFormat(D3DFORMAT format);
// Bytes per pixel of an uncompressed format; 0 for compressed and unknown formats.
UINT FormatBytesPerPixel(D3DFORMAT format);
// Bytes per row (per row of blocks for DXT); 0 for an unsupported format.
UINT FormatPitch(D3DFORMAT format, UINT width);
// Bytes of a whole width x height image; 0 for an unsupported format.
UINT FormatSize(D3DFORMAT format, UINT width, UINT height);
// Levels of a full mip chain down to 1 x 1.
UINT FullMipCount(UINT width, UINT height);
