// DXT blocks through libsquish: its exact decoder and its cluster-fit encoder (best quality).
#include "platform/image/dxt_codec.h"

#include <squish.h>

namespace {

int SquishFlags(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_DXT1: return squish::kDxt1;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3: return squish::kDxt3;
        default: return squish::kDxt5;
    }
}

}  // namespace

void DecompressDxtBlock(const uint8_t* block, D3DFORMAT format, uint8_t rgba[64]) {
    squish::Decompress(rgba, block, SquishFlags(format));
}

void CompressDxtBlock(const uint8_t rgba[64], int mask, D3DFORMAT format, uint8_t* block) {
    squish::CompressMasked(rgba, mask, block, SquishFlags(format) | squish::kColourClusterFit);
}
