// What the decoders share: the size limits checked before anything is allocated, and channels
// given by bit masks (BMP and DDS bit-field layouts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/device/memory_resources.h"

struct DecodedImage;

// The most pixels a decoded image may have: by default all that the largest texture holds,
// kMaxImageSide squared (1 GB as ARGB).
uint64_t ImagePixelLimit();
// Lowers (or restores) the limit for the whole process; fuzzing lowers it so that its memory
// limits can be tight.
void SetImagePixelLimit(uint64_t pixels);

// Checks a claimed size against the limits before anything is allocated.
bool ImageSizeAllowed(uint64_t width, uint64_t height);

// True when `fileBytes` of data can decode to `decodedBytes` at most `ratio` bytes per byte:
// the format's densest encoding. Decoders check a header's claims with it before allocating, so
// that a file lying about its size cannot make them allocate more than it can really decode to.
bool FileCanHold(uint64_t decodedBytes, uint64_t fileBytes, uint64_t ratio);

// Makes the image one level of width x height in format and returns where its rows go (pitch bytes
// apart): the image's target when it takes the level, else memory of the level's own. Null when
// the size or format cannot be stored.
BYTE* StartSingleLevel(DecodedImage* out, UINT width, UINT height, D3DFORMAT format, UINT* pitch);

// Pixels of step bytes (3 or 4), R, G, B (then A), written as B, G, R, A; `opaque` (0xFF000000) sets
// A instead of taking it. Each pixel is read as four bytes: with step 3 the input needs a byte to
// spare after its last pixel.
inline void RgbToBgraRow(const uint8_t* in, UINT width, size_t step, uint32_t opaque, BYTE* out) {
    const uint32_t keep = opaque ? 0 : 0xFF000000u;
    for (UINT x = 0; x < width; ++x) {
        uint32_t v;  // little-endian: R in the low byte
        std::memcpy(&v, in + x * step, 4);
        const uint32_t bgra = (v & keep) | opaque | (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
        std::memcpy(out + size_t(x) * 4, &bgra, 4);
    }
}

// A channel given by a bit mask, as decoders of bit-field layouts (BMP, DDS) read it.
struct MaskChannel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;
};
// False when the mask's bits are not contiguous.
bool MakeMaskChannel(uint32_t mask, MaskChannel* out);
// The channel of a pixel scaled to 8 bits; `absent` when the mask is empty.
uint32_t ReadMaskChannel(uint32_t pixel, const MaskChannel& channel, uint32_t absent);
