// What the decoders share: the size limits checked before anything is allocated, and channels
// given by bit masks (BMP and DDS bit-field layouts).
#pragma once

#include <cstdint>

#include "platform/device/memory_resources.h"

// Largest number of pixels of a decoded image (64 MB as ARGB).
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 24;

// Checks a claimed size against the limits before anything is allocated.
bool ImageSizeAllowed(uint64_t width, uint64_t height);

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
