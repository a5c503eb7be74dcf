// Our own S3TC block coder, for builds without libsquish (the web build: its image conversions and
// its device's uploads where the browser lacks S3TC). Decoding follows the format exactly
// (endpoints widened by bit replication, midpoints by truncating division, as libsquish computes
// them); encoding fits the endpoints along the block's principal colour axis,
// refines them by least squares for the codes chosen, and gives flat blocks the endpoint pair
// whose mix is closest: quick, and within about 1.2 times the error of libsquish's cluster fit.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

enum class DxtKind {
    Dxt1,  // 8 bytes: colour, 1-bit alpha (the three-colour mode's fourth code is transparent black)
    Dxt3,  // 16 bytes: 4-bit explicit alpha, then colour
    Dxt5,  // 16 bytes: interpolated alpha, then colour
};
// DXT1 -> Dxt1, DXT2 and DXT3 -> Dxt3, DXT4 and DXT5 (and anything else) -> Dxt5.
DxtKind DxtKindOf(D3DFORMAT format);

// rgba: 16 pixels as R, G, B, A bytes, rows of four from the top.
void DecodeDxtBlock(const uint8_t* block, DxtKind kind, uint8_t rgba[64]);
// mask: bit (y * 4 + x) set for each pixel that counts; the others may decode to anything.
// In DXT1, a counted pixel with alpha below 128 is transparent.
void EncodeDxtBlock(const uint8_t rgba[64], int mask, DxtKind kind, uint8_t* block);
// A whole image of width x height pixels from its rows of blocks (packed) into RGBA bytes.
void DecodeDxtImage(const uint8_t* blocks, unsigned width, unsigned height, DxtKind kind, uint8_t* rgba);
