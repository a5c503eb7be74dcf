// PNG images of the commonest kind decoded without libpng: 8-bit RGB or RGBA, not interlaced, with
// no palette or transparency chunk. The chunks are walked and the critical ones' CRCs checked here;
// the image data is inflated by libdeflate in one call (three to five times as fast as zlib, which
// libpng is bound to) and the rows are unfiltered straight into level 0. Every other file, and
// every file whose chunks this route is unsure of, is left to libpng, which then decides.
#include "platform/image/image_png_quick.h"

#include <libdeflate.h>

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

static_assert(std::endian::native == std::endian::little, "a pixel's bytes are taken as a little-endian word");

#include "platform/image/decoder_support.h"

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// A chunk's CRC covers its type and data.
bool CrcHolds(const uint8_t* chunk, uint32_t length) {
    return libdeflate_crc32(0, chunk + 4, size_t(length) + 4) == U32(chunk + 8 + length);
}

// Pixels of step bytes (3 or 4), R, G, B (then A), written as B, G, R, A; `opaque` (0xFF000000) sets
// A instead of taking it. Each pixel is read as four bytes: with step 3 the input needs a byte to
// spare after its last pixel.
void RgbToBgraRow(const uint8_t* in, UINT width, size_t step, uint32_t opaque, BYTE* out) {
    const uint32_t keep = opaque ? 0 : 0xFF000000u;
    for (UINT x = 0; x < width; ++x) {
        uint32_t v;  // little-endian: R in the low byte
        std::memcpy(&v, in + x * step, 4);
        const uint32_t bgra = (v & keep) | opaque | (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
        std::memcpy(out + size_t(x) * 4, &bgra, 4);
    }
}

struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (d) libdeflate_free_decompressor(d);
    }
};

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row undone from its filter into out, given the row above unfiltered (zeros for the first).
bool Unfilter(uint8_t filter, const uint8_t* raw, const uint8_t* above, size_t bytes, size_t bpp, uint8_t* out) {
    switch (filter) {
        case 0: std::memcpy(out, raw, bytes); return true;
        case 1:
            for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(raw[i] + (i >= bpp ? out[i - bpp] : 0));
            return true;
        case 2:
            for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(raw[i] + above[i]);
            return true;
        case 3:
            for (size_t i = 0; i < bytes; ++i)
                out[i] = uint8_t(raw[i] + ((i >= bpp ? out[i - bpp] : 0) + above[i]) / 2);
            return true;
        case 4:
            for (size_t i = 0; i < bytes; ++i)
                out[i] = uint8_t(raw[i] + (i >= bpp ? Paeth(out[i - bpp], above[i], above[i - bpp]) : above[i]));
            return true;
        default: return false;
    }
}

}  // namespace

PngRoute DecodePngQuickly(const uint8_t* data, size_t size, DecodedImage* out) {
    // IHDR first: 8-bit (depth), RGB (2) or RGBA (6), deflate, adaptive filters, not interlaced.
    if (size < 8 + 25 || U32(data + 8) != 13 || !Is(data + 12, "IHDR") || !CrcHolds(data + 8, 13))
        return PngRoute::NotTaken;
    const uint8_t* header = data + 16;
    const uint32_t width = U32(header), height = U32(header + 4);
    if (header[8] != 8 || (header[9] != 2 && header[9] != 6) || header[10] != 0 || header[11] != 0 || header[12] != 0)
        return PngRoute::NotTaken;
    if (!ImageSizeAllowed(width, height)) return PngRoute::NotTaken;
    const bool alpha = header[9] == 6;
    const size_t channels = alpha ? 4 : 3;

    // The image data: IDAT chunks one after another, then IEND. Ancillary chunks are skipped; any
    // other critical chunk, a chunk that does not fit the file, a bad CRC or a missing IEND leaves
    // the file to libpng.
    struct Span {
        const uint8_t* data;
        uint32_t length;
    };
    std::vector<Span> idat;
    uint64_t compressed = 0;
    bool idatEnded = false, ended = false;
    for (size_t at = 8 + 25; !ended;) {
        if (size - at < 12) return PngRoute::NotTaken;
        const uint32_t length = U32(data + at);
        const uint8_t* type = data + at + 4;
        if (length > size - at - 12) return PngRoute::NotTaken;
        if (Is(type, "IDAT")) {
            if (idatEnded || !CrcHolds(data + at, length)) return PngRoute::NotTaken;
            idat.push_back({data + at + 8, length});
            compressed += length;
        } else if (Is(type, "IEND")) {
            if (length != 0 || !CrcHolds(data + at, 0)) return PngRoute::NotTaken;
            ended = true;
        } else if (!(type[0] & 0x20)) {
            return PngRoute::NotTaken;  // critical (PLTE among them): libpng's to judge
        } else {
            if (Is(type, "tRNS")) return PngRoute::NotTaken;
            idatEnded = !idat.empty();
        }
        at += 12 + size_t(length);
    }
    const size_t rowBytes = size_t(width) * channels, filtered = (rowBytes + 1) * height;
    // A zlib stream: its two-byte header (deflate, a window of 32 KB at most, no preset dictionary),
    // deflate data, and the Adler-32 that libpng is told not to check either.
    if (compressed < 6 || !FileCanHold(filtered, compressed, kDeflateRatio)) return PngRoute::NotTaken;
    std::vector<uint8_t> joined;
    const uint8_t* stream = idat[0].data;
    if (idat.size() > 1) {
        joined.reserve(size_t(compressed));
        for (const Span& s : idat) joined.insert(joined.end(), s.data, s.data + s.length);
        stream = joined.data();
    }
    const unsigned cmf = stream[0], flg = stream[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20)) return PngRoute::NotTaken;
    Decompressor inflater;
    if (!inflater.d) return PngRoute::NotTaken;

    UINT pitch = 0;
    BYTE* rows = StartSingleLevel(out, width, height, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, &pitch);
    if (!rows) return PngRoute::Invalid;
    // RGB rows inflate into the level's own last bytes: four bytes a pixel there against three and
    // a filter byte here, so each row is read before its pixels or any row's below overwrite it.
    std::vector<uint8_t> separate;
    uint8_t* inflated = rows + size_t(pitch) * height - filtered;
    if (alpha) {
        separate.resize(filtered);
        inflated = separate.data();
    }
    size_t usedIn = 0, madeOut = 0;
    if (libdeflate_deflate_decompress_ex(inflater.d, stream + 2, size_t(compressed) - 2, inflated, filtered, &usedIn,
                                         &madeOut) != LIBDEFLATE_SUCCESS ||
        madeOut != filtered || size_t(compressed) - 2 - usedIn != 4)
        return PngRoute::Invalid;                       // damaged, too little or too much data (libpng fails those too)
    std::vector<uint8_t> buffers(2 * rowBytes + 1, 0);  // the row above and this one; a spare byte
    uint8_t *above = buffers.data(), *here = above + rowBytes;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* raw = inflated + size_t(y) * (rowBytes + 1);
        if (!Unfilter(raw[0], raw + 1, above, rowBytes, channels, here)) return PngRoute::Invalid;
        RgbToBgraRow(here, width, channels, alpha ? 0 : 0xFF000000u, rows + size_t(y) * pitch);
        std::swap(above, here);
    }
    return PngRoute::Decoded;
}
