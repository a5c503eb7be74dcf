// What the decoders share: the size limits checked before anything is allocated, and channels
// given by bit masks (BMP and DDS bit-field layouts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/device/memory_resources.h"

struct DecodedImage;

// The most pixels a decoded image may have: by default all that the largest texture holds,
// kMaxImageSide squared (1 GB as ARGB).
uint64_t ImagePixelLimit();
// Lowers (or restores) the limit for the whole process; fuzzing lowers it so that its memory
// limits can be tight.
void SetImagePixelLimit(uint64_t pixels);

// Checks a claimed size against the limits before anything is allocated, the calling thread's
// bound (decode_bound.h) included.
bool ImageSizeAllowed(uint64_t width, uint64_t height);
// The size last refused for the calling thread's bound since it was set; false when none was.
bool ThreadImagePixelBoundRefused(uint64_t* width, uint64_t* height);
// Whether an image of that size fits the calling thread's bound (always, without one); marks
// nothing.
bool ImageWithinThreadBound(uint64_t width, uint64_t height);

// True when `fileBytes` of data can decode to `decodedBytes` at most `ratio` bytes per byte:
// the format's densest encoding. Decoders check a header's claims with it before allocating, so
// that a file lying about its size cannot make them allocate more than it can really decode to.
bool FileCanHold(uint64_t decodedBytes, uint64_t fileBytes, uint64_t ratio);

// Makes the image one level of width x height in format and returns where its rows go (pitch bytes
// apart): the image's target when it takes the level, else memory of the level's own. Null when
// the size or format cannot be stored.
BYTE* StartSingleLevel(DecodedImage* out, UINT width, UINT height, D3DFORMAT format, UINT* pitch);

// Deflate's densest output: 258 bytes from two one-bit codes (what PNG image data can hold).
constexpr uint64_t kDeflateRatio = 1032;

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
