// DDS decoding: DXT1 to DXT5 kept compressed, uncompressed 8-, 16-, 24- and 32-bit bit-field
// layouts, luminance and alpha formats, and the file's stored mip levels.
#include <algorithm>
#include <cstring>

#include "platform/device/surface_format.h"
#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"

namespace {

// The four magic bytes and the 124-byte header; the first level's data starts right after them.
constexpr uint32_t kHeaderBytes = 4 + 124;
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kPixelAlphaPixels = 0x1, kPixelAlpha = 0x2, kPixelFourCC = 0x4, kPixelRgb = 0x40,
                   kPixelLuminance = 0x20000;
constexpr uint32_t kCaps2Volume = 0x200000;

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// How the file stores its pixels and what they decode to.
struct Layout {
    // This chooses the path for both sizing and decoding: a known format is copied byte for byte,
    // while UNKNOWN sends each pixel through the masks.
    D3DFORMAT stored = D3DFMT_UNKNOWN;  // a device format stored as is, or UNKNOWN for bit fields
    D3DFORMAT decoded = D3DFMT_UNKNOWN;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha
};

// Here pf points at the 32-byte pixel format block inside the header. FourCC formats return early
// with bitCount and masks left at zero, as they have no bit fields.
HRESULT ReadLayout(const uint8_t* pf, Layout* layout) {
    const uint32_t flags = U32(pf + 4), fourCC = U32(pf + 8), bitCount = U32(pf + 12);
    if (flags & kPixelFourCC) {
        switch (fourCC) {
            case D3DFMT_DXT1:
            case D3DFMT_DXT2:
            case D3DFMT_DXT3:
            case D3DFMT_DXT4:
            // The cast works because the D3DFMT_DXT values are the FourCC codes themselves.
            case D3DFMT_DXT5: layout->stored = layout->decoded = D3DFORMAT(fourCC); return S_OK;
            default: return D3DXERR_INVALIDDATA;  // other codecs (and the DX10 header) are not handled
        }
    }
    if (!(flags & (kPixelRgb | kPixelLuminance | kPixelAlpha))) return D3DXERR_INVALIDDATA;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return D3DXERR_INVALIDDATA;
    uint32_t r = U32(pf + 16), g = U32(pf + 20), b = U32(pf + 24);
    // The alpha mask counts only when a flag announces it. Otherwise it is zero, which later reads
    // as opaque.
    uint32_t a = (flags & (kPixelAlphaPixels | kPixelAlpha)) ? U32(pf + 28) : 0;
    // An alpha-only file may carry stray colour masks. Zeroing them lets it match the A8 entry,
    // and other alpha-only layouts decode to black with alpha.
    if (flags & kPixelAlpha && !(flags & (kPixelRgb | kPixelLuminance))) r = g = b = 0;
    // Luminance is described by the red mask alone; copying it to green and blue makes the generic
    // path give grey.
    if (flags & kPixelLuminance) g = b = r;
    layout->bitCount = bitCount;
    layout->masks[0] = r;
    layout->masks[1] = g;
    layout->masks[2] = b;
    layout->masks[3] = a;

    struct Known {
        uint32_t flag, bits, r, g, b, a;
        D3DFORMAT format;
    };
    static const Known known[] = {
        {kPixelRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, D3DFMT_A8R8G8B8},
        {kPixelRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {kPixelRgb, 16, 0xF800, 0x07E0, 0x001F, 0, D3DFMT_R5G6B5},
        {kPixelRgb, 16, 0x7C00, 0x03E0, 0x001F, 0, D3DFMT_X1R5G5B5},
        {kPixelRgb, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, D3DFMT_A1R5G5B5},
        {kPixelRgb, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, D3DFMT_A4R4G4B4},
        {kPixelRgb, 16, 0x0F00, 0x00F0, 0x000F, 0, D3DFMT_X4R4G4B4},
        {kPixelLuminance, 8, 0xFF, 0xFF, 0xFF, 0, D3DFMT_L8},
        {kPixelLuminance, 16, 0xFF, 0xFF, 0xFF, 0xFF00, D3DFMT_A8L8},
        {kPixelAlpha, 8, 0, 0, 0, 0xFF, D3DFMT_A8},
    };
    // A match needs the flag, the bit count and all four masks to agree exactly. 24-bit RGB has no
    // entry, so it keeps stored as UNKNOWN and is widened to 32 bits.
    for (const Known& k : known) {
        if ((flags & k.flag) && k.bits == bitCount && k.r == r && k.g == g && k.b == b && k.a == a) {
            layout->stored = layout->decoded = k.format;
            return S_OK;
        }
    }
    layout->decoded = a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return S_OK;
}

// Bytes of one stored level.
uint64_t StoredLevelBytes(const Layout& layout, uint32_t width, uint32_t height) {
    if (layout.stored != D3DFMT_UNKNOWN) return FormatSize(layout.stored, width, height);
    // Rows are taken as tightly packed, with no padding: 5 pixels at 24 bits are 15 bytes. The bit
    // count is a multiple of 8 here, so the division is exact.
    return uint64_t(width) * layout.bitCount / 8 * height;
}

HRESULT DecodeLevel(const uint8_t* source, const Layout& layout, uint32_t width, uint32_t height,
                    const MaskChannel* channels, ImageLevel* level) {
    if (!level->Allocate(width, height, layout.decoded)) return E_OUTOFMEMORY;
    if (layout.stored != D3DFMT_UNKNOWN) {
        // The length is that of the allocated level, while the caller checked the file against
        // FormatSize. The two must agree, or this would read past the checked range.
        std::memcpy(level->bits.data(), source, level->bits.size());
        return S_OK;
    }
    const uint32_t bytes = layout.bitCount / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = source + size_t(y) * width * bytes;
        uint8_t* target = level->bits.data() + size_t(y) * level->pitch;
        for (uint32_t x = 0; x < width; ++x) {
            // Cleared for each pixel because a 24-bit one fills only the low three bytes; the top
            // byte must be zero before the masks are applied.
            uint32_t v = 0;
            std::memcpy(&v, row + size_t(x) * bytes, bytes);  // little-endian host
            uint32_t c = ReadMaskChannel(v, channels[3], 255) << 24 | ReadMaskChannel(v, channels[0], 0) << 16 |
                         ReadMaskChannel(v, channels[1], 0) << 8 | ReadMaskChannel(v, channels[2], 0);
            std::memcpy(target + size_t(x) * 4, &c, 4);
        }
    }
    return S_OK;
}

// The decode proper; it may leave levels behind when it fails.
HRESULT DecodeDdsLevels(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!data || !out || size < kHeaderBytes || std::memcmp(data, "DDS ", 4) != 0) return D3DXERR_INVALIDDATA;
    const uint8_t* h = data + 4;
    // The header and the pixel format block each begin with their own size, 124 and 32.
    if (U32(h) != 124 || U32(h + 72) != 32) return D3DXERR_INVALIDDATA;
    const uint32_t flags = U32(h + 4), height = U32(h + 8), width = U32(h + 12), depth = U32(h + 20);
    const uint32_t mipCount = U32(h + 24), caps2 = U32(h + 108);
    // Done before the levels are sized, so an oversized claim costs no memory.
    if (!ImageSizeAllowed(width, height)) return D3DXERR_INVALIDDATA;
    if ((caps2 & kCaps2Volume) && depth > 1) return D3DXERR_INVALIDDATA;
    Layout layout;
    HRESULT hr = ReadLayout(h + 72, &layout);
    if (FAILED(hr)) return hr;
    MaskChannel channels[4];
    // Empty masks pass, which is why this loop also suits the FourCC formats, whose masks are all
    // zero. A mask with gaps fails the whole file.
    for (int i = 0; i < 4; ++i)
        if (!MakeMaskChannel(layout.masks[i], &channels[i])) return D3DXERR_INVALIDDATA;

    // Stored mip levels beyond a full chain are ignored; a cube map's first face is read.
    uint32_t levels = (flags & kFlagMipMapCount) && mipCount > 1 ? mipCount : 1;
    // The count comes straight from the file and may be enormous, so it is capped before it sizes
    // the vector.
    levels = std::min(levels, FullMipCount(width, height));
    out->fileFormat = D3DXIFF_DDS;
    out->levels.resize(levels);
    size_t at = kHeaderBytes;
    uint32_t w = width, hgt = height;
    for (uint32_t i = 0; i < levels; ++i) {
        uint64_t bytes = StoredLevelBytes(layout, w, hgt);
        // The size is checked before DecodeLevel allocates or reads. Since at starts within the
        // file and advances only by amounts that passed this test, size - at cannot wrap below
        // zero.
        if (bytes == 0 || bytes > size - at) return D3DXERR_INVALIDDATA;
        hr = DecodeLevel(data + at, layout, w, hgt, channels, &out->levels[i]);
        if (FAILED(hr)) return hr;
        at += size_t(bytes);
        // Each side halves, rounding down, and stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
        // The offset of every later level depends on these sizes.
        w = w > 1 ? w / 2 : 1;
        hgt = hgt > 1 ? hgt / 2 : 1;
    }
    return S_OK;
}

}  // namespace

HRESULT DecodeDds(const uint8_t* data, size_t size, DecodedImage* out) {
    const HRESULT hr = DecodeDdsLevels(data, size, out);
    // A file cut off in a later level fails as a whole: the levels already decoded are dropped
    // rather than returned as a shorter chain.
    if (FAILED(hr) && out) out->levels.clear();
    return hr;
}
