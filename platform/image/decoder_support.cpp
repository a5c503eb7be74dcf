// Size limits and bit-mask channels shared by the decoders.
#include "platform/image/decoder_support.h"

#include <atomic>

#include "platform/api/decode_bound.h"
#include "platform/image/decoded_image.h"

namespace {

// Guards decoders against oversized images, gives them the memory for a single level and reads
// bit-mask channels. ImageSizeAllowed applies a process-wide pixel limit, then the calling
// thread's own bound, and remembers only what that bound refused. For masks, MakeMaskChannel works
// out shift and width once and ReadMaskChannel uses them per pixel.
std::atomic<uint64_t> pixelLimit{uint64_t(kMaxImageSide) * kMaxImageSide};

// The calling thread's bound (decode_bound.h) and the size it last refused.
thread_local uint64_t threadBound = 0;
// A zero width means nothing was refused, as ImageSizeAllowed rejects empty sizes before it
// records one.
thread_local uint64_t refusedWidth = 0, refusedHeight = 0;

}  // namespace

void SetThreadImagePixelBound(uint64_t pixels) {
    threadBound = pixels;
    refusedWidth = refusedHeight = 0;
}

bool ThreadImagePixelBoundHit() { return refusedWidth != 0; }

bool ThreadImagePixelBoundRefused(uint64_t* width, uint64_t* height) {
    *width = refusedWidth;
    *height = refusedHeight;
    return refusedWidth != 0;
}

bool ImageWithinThreadBound(uint64_t width, uint64_t height) {
    return threadBound == 0 || width * height <= threadBound;
}

uint64_t ImagePixelLimit() { return pixelLimit.load(std::memory_order_relaxed); }

void SetImagePixelLimit(uint64_t pixels) { pixelLimit.store(pixels, std::memory_order_relaxed); }

bool ImageSizeAllowed(uint64_t width, uint64_t height) {
    // The sides are checked before they are multiplied, so a huge claimed size cannot wrap the
    // product.
    if (!(width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
          width * height <= ImagePixelLimit()))
        return false;
    if (threadBound != 0 && width * height > threadBound) {
        refusedWidth = width;
        refusedHeight = height;
        return false;
    }
    return true;
}

// Dividing avoids an overflow of fileBytes * ratio; it rounds down, so 1000 bytes at ratio 128
// need 7.
bool FileCanHold(uint64_t decodedBytes, uint64_t fileBytes, uint64_t ratio) {
    return decodedBytes / ratio <= fileBytes;
}

BYTE* StartSingleLevel(DecodedImage* out, UINT width, UINT height, D3DFORMAT format, UINT* pitch) {
    out->levels.resize(1);
    out->levelZeroInTarget = false;
    ImageLevel& level = out->levels[0];
    if (out->target) {
        if (BYTE* rows = out->target->Rows(width, height, format, pitch)) {
            level = ImageLevel{};
            level.width = width;
            level.height = height;
            level.format = format;
            level.pitch = *pitch;
            out->levelZeroInTarget = true;
            return rows;
        }
    }
    if (!level.Allocate(width, height, format)) return nullptr;
    *pitch = level.pitch;
    return level.bits.data();
}

bool MakeMaskChannel(uint32_t mask, MaskChannel* out) {
    *out = MaskChannel{};
    if (mask == 0) return true;
    uint32_t shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    // Bits left above the first run mean a gap: 0x07E0 gives shift 5 and 6 bits, while 0x0505
    // fails. The test against 32 avoids an undefined shift when the run ends at bit 31.
    if (shift + bits < 32 && (mask >> (shift + bits)) != 0) return false;
    *out = MaskChannel{mask, shift, bits};
    return true;
}

uint32_t ReadMaskChannel(uint32_t pixel, const MaskChannel& channel, uint32_t absent) {
    if (channel.bits == 0) return absent;
    uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.bits >= 8) return value >> (channel.bits - 8);
    uint32_t maximum = (1u << channel.bits) - 1;
    // Adding half the maximum rounds to nearest: for 5 bits, 16 gives (4080 + 15) / 31 = 132, and
    // 31 gives 255.
    return (value * 255 + maximum / 2) / maximum;
}
