// One 4x4 block of a DXT format to RGBA bytes and back: what the pixel conversions use to read and
// write DXT1 to DXT5 (libsquish in the native build, dxt_blocks.h in the web build, which has no
// libsquish). DXT2 is coded as DXT3 and DXT4 as DXT5; premultiplied alpha is the caller's concern.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

// rgba: 16 pixels as R, G, B, A bytes, rows of four from the top.
void DecompressDxtBlock(const uint8_t* block, D3DFORMAT format, uint8_t rgba[64]);
// mask: bit (y * 4 + x) set for each pixel that lies inside the image; the others are free.
void CompressDxtBlock(const uint8_t rgba[64], int mask, D3DFORMAT format, uint8_t* block);
