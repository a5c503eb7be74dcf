// DXT texels as RGBA bytes, for uploads to contexts without S3TC (libsquish natively, our own
// block coder in the web build).
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

// blocks: width x height pixels of a DXT format as packed rows of blocks; rgba: width x height x 4.
void GlDecompressDxt(const uint8_t* blocks, UINT width, UINT height, D3DFORMAT format, uint8_t* rgba);
