// DXT decompression for uploads in the web build: our own block decoder.
#include "platform/device/dxt_blocks.h"
#include "platform/gl/gl_dxt.h"

void GlDecompressDxt(const uint8_t* blocks, UINT width, UINT height, D3DFORMAT format, uint8_t* rgba) {
    DecodeDxtImage(blocks, width, height, DxtKindOf(format), rgba);
}
