// DXT blocks in the web build: our own block coder (dxt_blocks.h).
#include "platform/image/dxt_codec.h"

#include "platform/device/dxt_blocks.h"

void DecompressDxtBlock(const uint8_t* block, D3DFORMAT format, uint8_t rgba[64]) {
    DecodeDxtBlock(block, DxtKindOf(format), rgba);
}

void CompressDxtBlock(const uint8_t rgba[64], int mask, D3DFORMAT format, uint8_t* block) {
    EncodeDxtBlock(rgba, mask, DxtKindOf(format), block);
}
