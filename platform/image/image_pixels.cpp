// Pixel format conversion to and from 32-bit ARGB, and separable filtered resampling.
#include "platform/image/image_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
#include <emmintrin.h>
#endif

#include "platform/device/surface_format.h"
#include "platform/image/dxt_codec.h"

namespace {

// Unpacks surface memory into tightly packed 32-bit words with alpha in the top byte and colour
// not multiplied by it, and packs such words again. ReadArgb and WriteArgb send block formats
// through ReadCompressed and WriteCompressed, which share a per-thread copy of the last DXT image
// read, and other formats through ReadPixel and WritePixel. ResampleArgb tries a plain copy, then
// integer halving, and otherwise builds filter taps for each axis and runs two float passes.
// WriteArgbRect combines reading and writing to replace part of a surface.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Alpha(uint32_t c) { return c >> 24; }
uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t Blue(uint32_t c) { return c & 0xFF; }

// An n-bit channel value to 8 bits and back, rounding to nearest.
uint32_t Expand(uint32_t value, uint32_t bits) { return (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }
// A value of n bits, below 8, survives Expand followed by Reduce. With 5 bits, 16 expands to (4080
// + 15) / 31 = 132, and 132 reduces to (4092 + 127) / 255 = 16.
uint32_t Reduce(uint32_t value, uint32_t bits) { return (value * ((1u << bits) - 1) + 127) / 255; }

// The loads and stores copy through memcpy because a pixel may lie at any address; reading through
// a cast pointer would break the alignment and aliasing rules of the language.
uint16_t Load16(const BYTE* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t Load32(const BYTE* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store16(BYTE* p, uint32_t v) {
    uint16_t s = uint16_t(v);
    std::memcpy(p, &s, 2);
}
void Store32(BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); }

// These two formats store colour already multiplied by alpha. ReadCompressed divides it out and
// CompressBlockRows multiplies it back in, so ArgbImage holds plain colour in both directions.
bool IsPremultiplied(D3DFORMAT format) { return format == D3DFMT_DXT2 || format == D3DFMT_DXT4; }

// The last DXT image read, with its blocks packed, when it was small enough to keep (up to 2^20
// pixels): compressing the same pixels in the same format again gives back these blocks, which
// decode to exactly those pixels. A DDS texture copied through ARGB and back at its own size
// (the scene textures' route) so comes back as it was in its file, without a compression.
struct DecodedBlocks {
    // D3DFMT_UNKNOWN marks an empty memory: the writer asks with a DXT format, so it cannot match.
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<BYTE> blocks;
};
// One per thread, so no lock is needed. An image read on one thread and written on another is
// simply compressed afresh, and the workers of WriteCompressed do not touch it.
thread_local DecodedBlocks lastDecoded;

void RememberDecoded(const BYTE* bits, UINT pitch, D3DFORMAT format, const ArgbImage& image) {
    // Forgotten before the size test, so an image too large to keep also drops the one before it
    // and its memory.
    lastDecoded = {};
    if (size_t(image.width) * image.height > (size_t(1) << 20)) return;
    // Partial blocks count as whole ones: a width of 5 needs two blocks, 16 bytes a row in DXT1
    // and 32 in the other formats.
    const size_t rowBytes = size_t((image.width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    const UINT blocksY = (image.height + 3) / 4;
    try {
        lastDecoded.blocks.resize(rowBytes * blocksY);
        for (UINT by = 0; by < blocksY; ++by)
            std::memcpy(lastDecoded.blocks.data() + by * rowBytes, bits + size_t(by) * pitch, rowBytes);
        lastDecoded.pixels = image.pixels;
    } catch (...) {
        lastDecoded = {};  // no memory to keep it: nothing is reused
        return;
    }
    // The format is filled in only after both copies have succeeded, so a half-made entry can
    // never match in WriteRemembered.
    lastDecoded.format = format;
    lastDecoded.width = image.width;
    lastDecoded.height = image.height;
}

// Writes the remembered blocks when they are those of these pixels; false when they are not.
bool WriteRemembered(const ArgbImage& image, D3DFORMAT format, BYTE* bits, UINT pitch) {
    const DecodedBlocks& d = lastDecoded;
    // The cheap fields are compared first and the pixels last. Comparing all pixels, rather than
    // trusting size and format, means that a single edited pixel leads to a new compression.
    if (d.format != format || d.width != image.width || d.height != image.height || d.pixels != image.pixels)
        return false;
    const size_t rowBytes = size_t((image.width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    // Copies packed rows out to the target's own pitch, which may differ from the pitch they were
    // read with; bytes past the last block of a row are left alone.
    for (UINT by = 0; by < (image.height + 3) / 4; ++by)
        std::memcpy(bits + size_t(by) * pitch, d.blocks.data() + by * rowBytes, rowBytes);
    return true;
}

// Reads the whole image of a DXT format block by block (pitch may exceed the packed row of blocks).
void ReadCompressed(const BYTE* bits, UINT pitch, D3DFORMAT format, ArgbImage* out) {
    const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    const UINT blocksX = (out->width + 3) / 4, blocksY = (out->height + 3) / 4;
    uint8_t rgba[16 * 4];
    for (UINT by = 0; by < blocksY; ++by) {
        const BYTE* row = bits + size_t(by) * pitch;
        for (UINT bx = 0; bx < blocksX; ++bx) {
            DecompressDxtBlock(row + size_t(bx) * blockBytes, format, rgba);
            for (UINT py = 0; py < 4; ++py) {
                UINT y = by * 4 + py;
                // Blocks on the right and bottom edges can reach past the image. A 5 x 5 image has
                // 2 x 2 blocks, and the last of them supplies a single pixel.
                if (y >= out->height) break;
                for (UINT px = 0; px < 4; ++px) {
                    UINT x = bx * 4 + px;
                    if (x >= out->width) break;
                    const uint8_t* t = rgba + (py * 4 + px) * 4;
                    uint32_t a = t[3], r = t[0], g = t[1], b = t[2];
                    // Alpha 0 would divide by zero and alpha 255 changes nothing, so both are
                    // skipped. A stored red of 64 at alpha 128 becomes (16320 + 64) / 128 = 128.
                    // The limit matters when the stored colour exceeds its alpha: 200 at alpha 100
                    // would give 510.
                    if (IsPremultiplied(format) && a > 0 && a < 255) {
                        r = std::min(255u, (r * 255 + a / 2) / a);
                        g = std::min(255u, (g * 255 + a / 2) / a);
                        b = std::min(255u, (b * 255 + a / 2) / a);
                    }
                    out->pixels[size_t(y) * out->width + x] = Argb(a, r, g, b);
                }
            }
        }
    }
    // Done last, because the memory pairs the blocks with the finished pixels and not with the raw
    // decoder output.
    RememberDecoded(bits, pitch, format, *out);
}

// Compresses the rows of blocks [firstRow, endRow).
void CompressBlockRows(const ArgbImage& image, D3DFORMAT format, BYTE* bits, UINT pitch, UINT firstRow, UINT endRow) {
    const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    const UINT blocksX = (image.width + 3) / 4;
    uint8_t rgba[16 * 4];
    for (UINT by = firstRow; by < endRow; ++by) {
        // Writes stay within the block rows of the given range, which is what lets several threads
        // work on the same surface without a lock.
        BYTE* row = bits + size_t(by) * pitch;
        for (UINT bx = 0; bx < blocksX; ++bx) {
            int mask = 0;
            for (UINT py = 0; py < 4; ++py) {
                for (UINT px = 0; px < 4; ++px) {
                    UINT x = bx * 4 + px, y = by * 4 + py;
                    uint8_t* t = rgba + (py * 4 + px) * 4;
                    // Texels outside the image are zeroed, since rgba still holds the previous
                    // block, and their mask bit stays clear to tell the encoder that they do not
                    // count.
                    if (x >= image.width || y >= image.height) {
                        std::memset(t, 0, 4);
                        continue;
                    }
                    // Bit 0 is the top left texel and bit 15 the bottom right. A whole block gives
                    // 0xFFFF; one with only its left column inside the image gives 0x1111.
                    mask |= 1 << (py * 4 + px);
                    uint32_t c = image.pixels[size_t(y) * image.width + x];
                    uint32_t a = Alpha(c), r = Red(c), g = Green(c), b = Blue(c);
                    // The counterpart of the division in ReadCompressed: red 128 at alpha 128 is
                    // stored as (16384 + 127) / 255 = 64, which reads back as 128.
                    if (IsPremultiplied(format)) {
                        r = (r * a + 127) / 255;
                        g = (g * a + 127) / 255;
                        b = (b * a + 127) / 255;
                    }
                    t[0] = uint8_t(r);
                    t[1] = uint8_t(g);
                    t[2] = uint8_t(b);
                    t[3] = uint8_t(a);
                }
            }
            CompressDxtBlock(rgba, mask, format, row + size_t(bx) * blockBytes);
        }
    }
}

// The DXT encoder (libsquish's cluster fit natively) costs about 2 microseconds a pixel, so large
// images are compressed on several threads, each taking a band of block rows (blocks are
// independent: the result is the same).
void WriteCompressed(const ArgbImage& image, D3DFORMAT format, BYTE* bits, UINT pitch) {
    // Tried before any work is planned, as a match turns the whole compression into a copy.
    if (WriteRemembered(image, format, bits, pitch)) return;
    const UINT blocksX = (image.width + 3) / 4, blocksY = (image.height + 3) / 4;
    const UINT kBlocksPerThread = 256;
    // hardware_concurrency may return 0 when it does not know, hence the inner maximum. A 64 x 64
    // image has 256 blocks and stays on one thread; 256 x 256 has 4096, enough for 16, and is held
    // to 8 or to what the machine has. The last bound keeps threads from outnumbering block rows.
    UINT threads = std::min<UINT>({std::max(1u, std::thread::hardware_concurrency()), 8u,
                                   std::max(1u, blocksX * blocksY / kBlocksPerThread), blocksY});
    if (threads <= 1) {
        CompressBlockRows(image, format, bits, pitch, 0, blocksY);
        return;
    }
    std::vector<std::thread> workers;
    // With the room reserved, adding a worker does not grow the vector, so growth cannot throw
    // while earlier threads are still running.
    workers.reserve(threads - 1);
    // Rounded up so that the bands cover all rows. With 10 rows and 8 threads a band is 2, and the
    // later bands start and end at row 10; the clamps below make those empty instead of out of
    // range.
    const UINT band = (blocksY + threads - 1) / threads;
    for (UINT t = 1; t < threads; ++t) {
        UINT first = std::min(blocksY, t * band), end = std::min(blocksY, first + band);
        try {
            // std::thread copies its arguments, so cref is needed to share the pixels instead of
            // duplicating them. The image and the target must then outlive the workers, which the
            // joins below ensure.
            workers.emplace_back(CompressBlockRows, std::cref(image), format, bits, pitch, first, end);
        } catch (const std::system_error&) {
            CompressBlockRows(image, format, bits, pitch, first, end);  // no thread to be had: do it here
        }
    }
    // The calling thread takes the first band itself, which is why the loop above starts at 1 and
    // only threads - 1 workers are reserved.
    CompressBlockRows(image, format, bits, pitch, 0, std::min(blocksY, band));
    // The workers write into the caller's memory, so the function may not return before they end;
    // destroying a thread that is still joinable would also terminate the process.
    for (std::thread& worker : workers) worker.join();
}

uint32_t ReadPixel(const BYTE* p, D3DFORMAT format, const PALETTEENTRY* palette) {
    switch (format) {
        case D3DFMT_A8R8G8B8: return Load32(p);
        // The top byte of this format carries no meaning and may hold anything, so alpha is forced
        // to opaque.
        case D3DFMT_X8R8G8B8: return Load32(p) | 0xFF000000u;
        // The bytes lie in memory as blue, green, red.
        case D3DFMT_R8G8B8: return Argb(255, p[2], p[1], p[0]);
        case D3DFMT_R5G6B5: {
            uint32_t v = Load16(p);
            return Argb(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
            uint32_t v = Load16(p);
            uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 255 : 0;
            return Argb(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
            uint32_t v = Load16(p);
            // Multiplying by 17 repeats the four bits, the exact expansion to 8 bits: 0xA becomes
            // 0xAA and 15 becomes 255.
            uint32_t a = format == D3DFMT_X4R4G4B4 ? 255 : (v >> 12) * 17;
            return Argb(a, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
        }
        case D3DFMT_A8: return Argb(p[0], 0, 0, 0);
        case D3DFMT_L8: return Argb(255, p[0], p[0], p[0]);
        case D3DFMT_A8L8: return Argb(p[1], p[0], p[0], p[0]);
        case D3DFMT_P8: {
            const PALETTEENTRY& e = palette[p[0]];
            // The peFlags byte of a palette entry serves as its alpha here and in
            // NearestPaletteIndex, so P8 can carry transparency.
            return Argb(e.peFlags, e.peRed, e.peGreen, e.peBlue);
        }
        default: return 0;
    }
}

// The weights add up to 10000, so a grey keeps its value and an L8 pixel read and written again is
// unchanged. Pure green gives (1824270 + 5000) / 10000 = 182.
uint32_t Luminance(uint32_t c) { return (Red(c) * 2125 + Green(c) * 7154 + Blue(c) * 721 + 5000) / 10000; }

// Searches all 256 entries, so the palette must have that many. Alpha weighs as much as a colour
// channel, and the largest distance, 4 x 255 x 255 = 260100, fits easily. The strict comparison
// makes the lowest index win among equal entries.
uint32_t NearestPaletteIndex(uint32_t c, const PALETTEENTRY* palette) {
    uint32_t best = 0, bestDistance = ~0u;
    for (uint32_t i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = palette[i];
        int dr = int(Red(c)) - e.peRed, dg = int(Green(c)) - e.peGreen, db = int(Blue(c)) - e.peBlue,
            da = int(Alpha(c)) - e.peFlags;
        uint32_t distance = uint32_t(dr * dr + dg * dg + db * db + da * da);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void WritePixel(BYTE* p, D3DFORMAT format, uint32_t c, const PALETTEENTRY* palette) {
    switch (format) {
        case D3DFMT_A8R8G8B8: Store32(p, c); break;
        case D3DFMT_X8R8G8B8: Store32(p, c | 0xFF000000u); break;
        case D3DFMT_R8G8B8:
            p[0] = BYTE(Blue(c));
            p[1] = BYTE(Green(c));
            p[2] = BYTE(Red(c));
            break;
        case D3DFMT_R5G6B5: Store16(p, Reduce(Red(c), 5) << 11 | Reduce(Green(c), 6) << 5 | Reduce(Blue(c), 5)); break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
            // One bit of alpha is left, split at the middle: 127 becomes transparent and 128
            // opaque.
            uint32_t a = (format == D3DFMT_X1R5G5B5 || Alpha(c) >= 128) ? 0x8000 : 0;
            Store16(p, a | Reduce(Red(c), 5) << 10 | Reduce(Green(c), 5) << 5 | Reduce(Blue(c), 5));
            break;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
            uint32_t a = format == D3DFMT_X4R4G4B4 ? 15 : Reduce(Alpha(c), 4);
            Store16(p, a << 12 | Reduce(Red(c), 4) << 8 | Reduce(Green(c), 4) << 4 | Reduce(Blue(c), 4));
            break;
        }
        case D3DFMT_A8: p[0] = BYTE(Alpha(c)); break;
        case D3DFMT_L8: p[0] = BYTE(Luminance(c)); break;
        case D3DFMT_A8L8:
            p[0] = BYTE(Luminance(c));
            p[1] = BYTE(Alpha(c));
            break;
        case D3DFMT_P8: p[0] = BYTE(NearestPaletteIndex(c, palette)); break;
        default: break;
    }
}

// Filter taps of one axis: for each destination index, the source indices and weights summing to 1.
struct AxisTaps {
    // Holds one entry more than there are destinations, so the taps of the last one have an end
    // too.
    std::vector<UINT> first;  // first tap of destination i; first[i + 1] ends it
    std::vector<UINT> index;
    std::vector<float> weight;
};

enum class Kernel { Point, Linear, Area };

// Computes the taps once per axis so that ResampleArgb can reuse them for each row or column. Both
// sizes must be at least 1: the scale divides by destination, and the clamps use source - 1.
AxisTaps MakeTaps(UINT source, UINT destination, Kernel kernel) {
    AxisTaps taps;
    taps.first.reserve(destination + 1);
    const double scale = double(source) / double(destination);
    for (UINT d = 0; d < destination; ++d) {
        taps.first.push_back(UINT(taps.index.size()));
        if (kernel == Kernel::Point) {
            // Takes the source pixel under the centre of the destination pixel. Going from 4 to 2
            // picks pixels 1 and 3; the minimum keeps a rounded-up product inside the source.
            UINT s = std::min<UINT>(source - 1, UINT((d + 0.5) * scale));
            taps.index.push_back(s);
            taps.weight.push_back(1.0f);
        } else if (kernel == Kernel::Area) {
            // The destination pixel covers the source span from begin to end, and each source
            // pixel weighs as much as its share of that span. Going from 3 to 2, the first span is
            // 0 to 1.5: pixel 0 weighs 0.667 and pixel 1 weighs 0.333.
            double begin = d * scale, end = (d + 1) * scale;
            UINT s0 = UINT(begin);
            UINT s1 = std::min<UINT>(source, UINT(std::ceil(end)));
            for (UINT s = s0; s < s1; ++s) {
                double overlap = std::min(end, double(s + 1)) - std::max(begin, double(s));
                // Floating-point error can bring in a neighbour that the span does not really
                // reach; it would add a tap of no weight.
                if (overlap <= 0.0) continue;
                taps.index.push_back(s);
                taps.weight.push_back(float(overlap / scale));
            }
        } else {
            // Pixel centres sit at half positions, hence the two shifts by 0.5. Going from 2 to 4,
            // destination 1 lies at 0.25 and mixes 0.75 of pixel 0 with 0.25 of pixel 1.
            double position = (d + 0.5) * scale - 0.5;
            double below = std::floor(position);
            float fraction = float(position - below);
            // Past an edge both taps land on the border pixel. Destination 0 of a 2 to 4
            // enlargement lies at -0.25, so its weights of 0.25 and 0.75 both go to pixel 0, which
            // repeats the edge instead of reading outside.
            long s0 = std::clamp(long(below), 0L, long(source) - 1);
            long s1 = std::clamp(long(below) + 1, 0L, long(source) - 1);
            taps.index.push_back(UINT(s0));
            taps.weight.push_back(1.0f - fraction);
            taps.index.push_back(UINT(s1));
            taps.weight.push_back(fraction);
        }
    }
    taps.first.push_back(UINT(taps.index.size()));
    return taps;
}

// Decides one axis at a time, so an image made narrower but taller can use Area across and Linear
// down. Only the low byte selects the filter; higher flag bits are ignored. An axis of unchanged
// size that gets Linear has a fraction of 0, which copies it.
Kernel KernelFor(DWORD filter, UINT source, UINT destination) {
    switch (filter & 0xFF) {
        case D3DX_FILTER_POINT: return Kernel::Point;
        case D3DX_FILTER_LINEAR: return Kernel::Linear;
        default:  // box, triangle and the default
            return destination < source ? Kernel::Area : Kernel::Linear;
    }
}

// One row of an exact halving in one or both directions, with integer arithmetic: two channels at
// a time in the 0x00FF00FF lanes (no carry crosses a lane), or where SSE2 is there four target
// pixels at a time in 16-bit lanes. Rounds as the area filter does. The rows are 32-bit ARGB
// pixels at any alignment; set is ORed into every result (0xFF000000 makes it opaque).
void HalveRow(const BYTE* top, const BYTE* bottom, BYTE* target, UINT width, bool halveX, bool halveY, uint32_t set) {
    const bool both = halveX && halveY;
    // Four pixels are divided by 4 with a bias of 2, two pixels by 2 with a bias of 1, so halves
    // round up. Channels 10, 11, 11, 11 give (43 + 2) >> 2 = 11, and 10 with 11 gives (21 + 1) >>
    // 1 = 11.
    const uint32_t shift = both ? 2 : 1;
    const uint32_t bias = both ? 0x00020002u : 0x00010001u;
    UINT x = 0;
#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
    const __m128i zero = _mm_setzero_si128(), orSet = _mm_set1_epi32(int(set));
    const __m128i round = _mm_set1_epi16(short(both ? 2 : 1));
    const __m128i count = _mm_cvtsi32_si128(int(shift));
    auto load = [](const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The sums of pixel pairs side by side (0 and 1, 2 and 3) of four pixels widened to 16 bits,
    // one pair's channels in each half.
    auto pairSums = [&](__m128i four) {
        // Interleaving with zero bytes widens each channel to 16 bits; low then holds pixels 0 and
        // 1, and high holds 2 and 3.
        __m128i low = _mm_unpacklo_epi8(four, zero), high = _mm_unpackhi_epi8(four, zero);
        // The two 64-bit unpacks gather pixels 0 and 2 in one register and 1 and 3 in the other,
        // so a single addition yields both pair sums.
        return _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
    };
    // Runs while four whole target pixels remain, so with halveX its 32 source bytes per row end
    // within the row. The scalar loop goes on from the x reached here and gives the same results.
    for (; x + 4 <= width; x += 4) {
        __m128i first, second;  // the 16-bit sums of target pixels 0 and 1, and of 2 and 3
        if (halveX) {
            first = pairSums(load(top + 8 * x));
            second = pairSums(load(top + 8 * x + 16));
            if (halveY) {
                first = _mm_add_epi16(first, pairSums(load(bottom + 8 * x)));
                second = _mm_add_epi16(second, pairSums(load(bottom + 8 * x + 16)));
            }
        } else {
            // Without halveX the halving must be vertical, as HalvesExactly refuses the case of
            // neither; each target pixel sums the two above one another.
            const __m128i t = load(top + 4 * x), b = load(bottom + 4 * x);
            first = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
            second = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
        }
        // The largest sum, 4 x 255 + 2 = 1022, fits in 16 bits and shifts down to 255, so the
        // packing below never has to saturate.
        first = _mm_srl_epi16(_mm_add_epi16(first, round), count);
        second = _mm_srl_epi16(_mm_add_epi16(second, round), count);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * x),
                         _mm_or_si128(_mm_packus_epi16(first, second), orSet));
    }
#endif
    for (; x < width; ++x) {
        // Entries a single-direction halving does not fill stay zero, so the summing loop can add
        // all four in each case.
        uint32_t p[4] = {0, 0, 0, 0};
        if (both) {
            p[0] = Load32(top + 8 * x), p[1] = Load32(top + 8 * x + 4);
            p[2] = Load32(bottom + 8 * x), p[3] = Load32(bottom + 8 * x + 4);
        } else if (halveX) {
            p[0] = Load32(top + 8 * x), p[1] = Load32(top + 8 * x + 4);
        } else {
            p[0] = Load32(top + 4 * x), p[1] = Load32(bottom + 4 * x);
        }
        // Red and blue share one word, alpha and green the other after a shift down by 8. A lane
        // reaches at most 1022, so it cannot spill into its neighbour.
        uint32_t rb = bias, ag = bias;
        for (uint32_t c : p) {
            rb += c & 0x00FF00FFu;
            ag += (c >> 8) & 0x00FF00FFu;
        }
        // The shift pushes the low bits of the upper lane into the top of the lower one; the masks
        // remove them before alpha and green move back up.
        Store32(target + 4 * x, ((rb >> shift) & 0x00FF00FFu) | (((ag >> shift) & 0x00FF00FFu) << 8) | set);
    }
}

// Whether width x height is source halved exactly in one or both directions.
bool HalvesExactly(UINT sourceWidth, UINT sourceHeight, UINT width, UINT height, bool* halveX, bool* halveY) {
    *halveX = sourceWidth == 2 * width;
    *halveY = sourceHeight == 2 * height;
    // An axis may stay as it is as long as the other one halves, which covers the end of a thin
    // mip chain such as 1 x 4 to 1 x 2. Equal sizes are not a halving, and 5 to 2 is refused
    // because twice 2 is not 5.
    return (*halveX || sourceWidth == width) && (*halveY || sourceHeight == height) && (*halveX || *halveY);
}

// The rows of an exact halving, each target row from one or two source rows.
void HalveRows(const BYTE* source, UINT sourcePitch, BYTE* target, UINT targetPitch, UINT width, UINT height,
               bool halveX, bool halveY, uint32_t set) {
    for (UINT y = 0; y < height; ++y) {
        // When the height stays the same, bottom is passed as top again and HalveRow does not read
        // it, so nothing past the last source row is touched.
        const BYTE* top = source + size_t(halveY ? 2 * y : y) * sourcePitch;
        HalveRow(top, halveY ? top + sourcePitch : top, target + size_t(y) * targetPitch, width, halveX, halveY, set);
    }
}

// Exact halving (each mip level from the one above), as the area filter makes it.
bool HalveArgb(const ArgbImage& source, UINT width, UINT height, ArgbImage* out) {
    bool halveX, halveY;
    // Returns before out is changed, so the caller's prepared result is still usable for the
    // general filter.
    if (!HalvesExactly(source.width, source.height, width, height, &halveX, &halveY)) return false;
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t(width) * height);
    HalveRows(reinterpret_cast<const BYTE*>(source.pixels.data()), source.width * 4,
              reinterpret_cast<BYTE*>(out->pixels.data()), width * 4, width, height, halveX, halveY, 0);
    return true;
}

}  // namespace

// Depth formats have a pixel size as well, so they must be excluded by name; a format of unknown
// size counts as no colour format.
bool IsColorFormat(D3DFORMAT format) {
    return IsCompressedFormat(format) ||
           (FormatBytesPerPixel(format) != 0 && format != D3DFMT_D32 && format != D3DFMT_D24S8 &&
            format != D3DFMT_D24X8 && format != D3DFMT_D24X4S4 && format != D3DFMT_D16);
}

// Replaces the size and pixels of out completely. pitch is the distance between rows of pixels, or
// between rows of blocks for DXT formats, and may exceed the packed row.
HRESULT ReadArgb(const BYTE* bits, UINT pitch, D3DFORMAT format, UINT width, UINT height, const PALETTEENTRY* palette,
                 ArgbImage* out) {
    if (!bits || !out || width == 0 || height == 0 || !IsColorFormat(format)) return D3DERR_INVALIDCALL;
    if (format == D3DFMT_P8 && !palette) return D3DERR_INVALIDCALL;
    out->width = width;
    out->height = height;
    out->pixels.assign(size_t(width) * height, 0);
    if (IsCompressedFormat(format)) {
        ReadCompressed(bits, pitch, format, out);
        return S_OK;
    }
    const UINT bytes = FormatBytesPerPixel(format);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = bits + size_t(y) * pitch;
        uint32_t* target = out->pixels.data() + size_t(y) * width;
        // This format already has the layout of ArgbImage, so whole rows are copied; going row by
        // row drops the pitch padding.
        if (format == D3DFMT_A8R8G8B8) {
            std::memcpy(target, row, size_t(width) * 4);
            continue;
        }
        for (UINT x = 0; x < width; ++x) target[x] = ReadPixel(row + size_t(x) * bytes, format, palette);
    }
    return S_OK;
}

// Expects image.pixels to hold width x height entries. For the uncompressed formats, padding after
// the last pixel of a row is not written.
HRESULT WriteArgb(const ArgbImage& image, D3DFORMAT format, BYTE* bits, UINT pitch, const PALETTEENTRY* palette) {
    if (!bits || image.width == 0 || image.height == 0 || !IsColorFormat(format)) return D3DERR_INVALIDCALL;
    if (format == D3DFMT_P8 && !palette) return D3DERR_INVALIDCALL;
    if (IsCompressedFormat(format)) {
        WriteCompressed(image, format, bits, pitch);
        return S_OK;
    }
    const UINT bytes = FormatBytesPerPixel(format);
    for (UINT y = 0; y < image.height; ++y) {
        BYTE* row = bits + size_t(y) * pitch;
        const uint32_t* source = image.pixels.data() + size_t(y) * image.width;
        if (format == D3DFMT_A8R8G8B8) {
            std::memcpy(row, source, size_t(image.width) * 4);
            continue;
        }
        for (UINT x = 0; x < image.width; ++x) WritePixel(row + size_t(x) * bytes, format, source[x], palette);
    }
    return S_OK;
}

// The result is built apart and moved into out at the end, so out may be the source image itself
// and stays unchanged when the arguments are refused.
HRESULT ResampleArgb(const ArgbImage& source, UINT width, UINT height, DWORD filter, ArgbImage* out) {
    if (!out || width == 0 || height == 0 || source.width == 0 || source.height == 0) return D3DERR_INVALIDCALL;
    ArgbImage result;
    result.width = width;
    result.height = height;
    result.pixels.assign(size_t(width) * height, 0);
    // Without a filter the images are lined up at the top left: the overlap is copied, extra
    // source is cut off and extra target stays transparent black. Equal sizes take this path under
    // any filter, which keeps the pixels exact.
    if ((filter & 0xFF) == D3DX_FILTER_NONE || (width == source.width && height == source.height)) {
        UINT w = std::min(width, source.width), h = std::min(height, source.height);
        for (UINT y = 0; y < h; ++y)
            std::memcpy(result.pixels.data() + size_t(y) * width, source.pixels.data() + size_t(y) * source.width,
                        size_t(w) * 4);
        *out = std::move(result);
        return S_OK;
    }
    const Kernel kernelX = KernelFor(filter, source.width, width), kernelY = KernelFor(filter, source.height, height);
    // Integer halving stands in for the area filter only, so each axis that changes must use Area.
    // A point filter would pick one pixel of each pair, which averaging must not replace.
    if ((kernelX == Kernel::Area || width == source.width) && (kernelY == Kernel::Area || height == source.height) &&
        HalveArgb(source, width, height, &result)) {
        *out = std::move(result);
        return S_OK;
    }
    AxisTaps across = MakeTaps(source.width, width, kernelX);
    AxisTaps down = MakeTaps(source.height, height, kernelY);
    // Adding 0.5 before the truncation rounds to nearest, and the clamp absorbs small errors from
    // weights that do not sum to exactly 1.
    auto channel = [](float value) { return uint32_t(std::clamp(value + 0.5f, 0.0f, 255.0f)); };

    // Two passes through floats, in the order whose intermediate image is the smaller: at most
    // four floats per pixel of the larger of the two images (a 1 x 16384 image made 256 x 256
    // would otherwise pass through 64 MB).
    if (size_t(width) * source.height > size_t(source.width) * height) {
        // Vertical pass into floats (source.width x height x 4 channels), then horizontal.
        std::vector<float> middle(size_t(source.width) * height * 4, 0.0f);
        // For the 1 x 16384 image made 256 x 256 this order holds 1 x 256 pixels between the
        // passes, 4 KB of floats.
        for (UINT y = 0; y < height; ++y) {
            float* target = middle.data() + size_t(y) * source.width * 4;
            for (UINT t = down.first[y]; t < down.first[y + 1]; ++t) {
                const uint32_t* row = source.pixels.data() + size_t(down.index[t]) * source.width;
                const float w = down.weight[t];
                for (UINT x = 0; x < source.width; ++x) {
                    const uint32_t c = row[x];
                    // The four floats of a pixel are alpha, red, green, blue in both orders of
                    // passes, matching the arguments of Argb. They are added to, so middle has to
                    // start at zero.
                    target[x * 4 + 0] += w * float(Alpha(c));
                    target[x * 4 + 1] += w * float(Red(c));
                    target[x * 4 + 2] += w * float(Green(c));
                    target[x * 4 + 3] += w * float(Blue(c));
                }
            }
        }
        for (UINT y = 0; y < height; ++y) {
            const float* row = middle.data() + size_t(y) * source.width * 4;
            uint32_t* target = result.pixels.data() + size_t(y) * width;
            for (UINT x = 0; x < width; ++x) {
                float sums[4] = {0, 0, 0, 0};
                for (UINT t = across.first[x]; t < across.first[x + 1]; ++t) {
                    const float* p = row + size_t(across.index[t]) * 4;
                    const float w = across.weight[t];
                    for (int k = 0; k < 4; ++k) sums[k] += w * p[k];
                }
                // Rounding happens here once, after both passes; rounding the intermediate image
                // as well would add a second error.
                target[x] = Argb(channel(sums[0]), channel(sums[1]), channel(sums[2]), channel(sums[3]));
            }
        }
        *out = std::move(result);
        return S_OK;
    }

    // Horizontal pass into floats (width x source.height x 4 channels), then vertical.
    std::vector<float> middle(size_t(width) * source.height * 4);
    for (UINT y = 0; y < source.height; ++y) {
        const uint32_t* row = source.pixels.data() + size_t(y) * source.width;
        float* target = middle.data() + size_t(y) * width * 4;
        for (UINT x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (UINT t = across.first[x]; t < across.first[x + 1]; ++t) {
                uint32_t c = row[across.index[t]];
                float w = across.weight[t];
                a += w * float(Alpha(c));
                r += w * float(Red(c));
                g += w * float(Green(c));
                b += w * float(Blue(c));
            }
            target[x * 4 + 0] = a;
            target[x * 4 + 1] = r;
            target[x * 4 + 2] = g;
            target[x * 4 + 3] = b;
        }
    }
    std::vector<float> sums(size_t(width) * 4);
    for (UINT y = 0; y < height; ++y) {
        // The sums are reused from row to row, so without this each row would add to the one
        // before it.
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (UINT t = down.first[y]; t < down.first[y + 1]; ++t) {
            const float* row = middle.data() + size_t(down.index[t]) * width * 4;
            float w = down.weight[t];
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += w * row[i];
        }
        uint32_t* target = result.pixels.data() + size_t(y) * width;
        for (UINT x = 0; x < width; ++x)
            target[x] = Argb(channel(sums[x * 4 + 0]), channel(sums[x * 4 + 1]), channel(sums[x * 4 + 2]),
                             channel(sums[x * 4 + 3]));
    }
    *out = std::move(result);
    return S_OK;
}

// Works directly on surface memory, without a copy through ArgbImage. A return of false means that
// nothing was written and the caller has to make the level another way.
bool HalveArgbLevel(const BYTE* source, UINT sourcePitch, UINT sourceWidth, UINT sourceHeight, D3DFORMAT format,
                    BYTE* target, UINT targetPitch, UINT width, UINT height) {
    bool halveX, halveY;
    if ((format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) || !source || !target ||
        !HalvesExactly(sourceWidth, sourceHeight, width, height, &halveX, &halveY))
        return false;
    // X8R8G8B8 reads as opaque whatever its unused byte holds; the colour lanes never see it.
    HalveRows(source, sourcePitch, target, targetPitch, width, height, halveX, halveY,
              format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0);
    return true;
}

// Expects a rect that lies inside the source, the condition RectInside tests, as the copy does no
// clipping. A rect from (1, 2) to (4, 6) gives 3 x 4 pixels.
ArgbImage CropArgb(const ArgbImage& source, const RECT& rect) {
    ArgbImage out;
    out.width = UINT(rect.right - rect.left);
    out.height = UINT(rect.bottom - rect.top);
    out.pixels.resize(size_t(out.width) * out.height);
    for (UINT y = 0; y < out.height; ++y)
        std::memcpy(out.pixels.data() + size_t(y) * out.width,
                    source.pixels.data() + size_t(rect.top + y) * source.width + rect.left, size_t(out.width) * 4);
    return out;
}

// A key of 0 means that no keying is wanted. The comparison includes alpha, so 0xFF000000 clears
// opaque black but leaves half-transparent black as it was.
void ApplyColorKey(ArgbImage* image, D3DCOLOR colorKey) {
    if (colorKey == 0) return;
    for (uint32_t& c : image->pixels)
        if (c == colorKey) c = 0;
}

// Empty and reversed rects are refused. The sign tests come first, so right and bottom are known
// to be positive when they are converted to unsigned.
bool RectInside(const RECT& rect, UINT width, UINT height) {
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           UINT(rect.right) <= width && UINT(rect.bottom) <= height;
}

HRESULT WriteArgbRect(const ArgbImage& image, D3DFORMAT format, BYTE* bits, UINT pitch, UINT width, UINT height,
                      const RECT& rect, const PALETTEENTRY* palette) {
    if (!RectInside(rect, width, height) || image.width != UINT(rect.right - rect.left) ||
        image.height != UINT(rect.bottom - rect.top))
        return D3DERR_INVALIDCALL;
    // A rect covering the whole surface needs nothing of the old contents, so a DXT surface is
    // spared the decoding below.
    if (rect.left == 0 && rect.top == 0 && UINT(rect.right) == width && UINT(rect.bottom) == height)
        return WriteArgb(image, format, bits, pitch, palette);
    if (IsCompressedFormat(format)) {
        ArgbImage whole;
        // Blocks cannot be replaced by the pixel, so the surface is decoded whole, patched and
        // compressed again. This read also fills the per-thread memory: if the patch changes no
        // pixel, WriteArgb puts the old blocks back exactly.
        HRESULT hr = ReadArgb(bits, pitch, format, width, height, palette, &whole);
        if (FAILED(hr)) return hr;
        for (UINT y = 0; y < image.height; ++y)
            std::memcpy(whole.pixels.data() + size_t(rect.top + y) * width + rect.left,
                        image.pixels.data() + size_t(y) * image.width, size_t(image.width) * 4);
        return WriteArgb(whole, format, bits, pitch, palette);
    }
    const UINT bytes = FormatBytesPerPixel(format);
    // Starts at the first pixel of the rect but keeps the surface's pitch, so each row lands below
    // the last. With 2 bytes a pixel, a pitch of 512, left 2 and top 3, the offset is 1536 + 4 =
    // 1540.
    return WriteArgb(image, format, bits + size_t(rect.top) * pitch + size_t(rect.left) * bytes, pitch, palette);
}
