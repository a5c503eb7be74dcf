// BMP decoding: core (OS/2) and Windows headers up to version 5; 1-, 4- and 8-bit palettes,
// RLE8 and RLE4, 16- and 32-bit with or without bit fields, 24-bit; bottom-up and top-down rows.
#include <algorithm>
#include <cstring>

#include "platform/device/surface_format.h"
#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct BmpHeader {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // negative: rows stored top-down
    uint32_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    bool hasMasks = false;
};

struct Palette {
    uint32_t colors[256] = {};
    uint32_t count = 0;
};

// Picks the decoded format for the bit-field layouts the device has, else a generic 32-bit one.
D3DFORMAT FormatForMasks(uint32_t bitCount, const uint32_t* m) {
    struct Known {
        uint32_t bits, r, g, b, a;
        D3DFORMAT format;
    };
    static const Known known[] = {
        {16, 0x7C00, 0x03E0, 0x001F, 0x0000, D3DFMT_X1R5G5B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0x8000, D3DFMT_A1R5G5B5},
        {16, 0xF800, 0x07E0, 0x001F, 0x0000, D3DFMT_R5G6B5},
        {16, 0x0F00, 0x00F0, 0x000F, 0xF000, D3DFMT_A4R4G4B4},
        {16, 0x0F00, 0x00F0, 0x000F, 0x0000, D3DFMT_X4R4G4B4},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, D3DFMT_A8R8G8B8},
    };
    for (const Known& k : known)
        if (k.bits == bitCount && k.r == m[0] && k.g == m[1] && k.b == m[2] && k.a == m[3]) return k.format;
    return m[3] ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

HRESULT ReadHeader(const uint8_t* data, size_t size, BmpHeader* h) {
    if (size < 14 + 4) return D3DXERR_INVALIDDATA;
    h->headerSize = U32(data + 14);
    const uint8_t* p = data + 14;
    if (h->headerSize < 12 || h->headerSize > size - 14) return D3DXERR_INVALIDDATA;
    if (h->headerSize == 12) {
        h->width = U16(p + 4);
        h->height = U16(p + 6);  // core headers have unsigned sizes and are always bottom-up
        h->bitCount = U16(p + 10);
        return S_OK;
    }
    if (h->headerSize < 16) return D3DXERR_INVALIDDATA;
    h->width = int32_t(U32(p + 4));
    h->height = int32_t(U32(p + 8));
    h->bitCount = U16(p + 14);
    if (h->headerSize >= 20) h->compression = U32(p + 16);
    if (h->headerSize >= 36) h->colorsUsed = U32(p + 32);
    if (h->headerSize == 64 && (h->compression == 3 || h->compression == 4))
        return D3DXERR_INVALIDDATA;  // OS/2 Huffman and RLE24
    if (h->compression == kBitFields || h->compression == kAlphaBitFields) {
        uint32_t count = h->compression == kAlphaBitFields ? 4 : 3;
        const uint8_t* masks = p + 40;
        if (h->headerSize >= 52) {
            count = h->headerSize >= 56 ? 4 : 3;
        } else if (h->headerSize != 40 || size - 14 - 40 < count * 4) {
            return D3DXERR_INVALIDDATA;
        }
        for (uint32_t i = 0; i < count; ++i) h->masks[i] = U32(masks + i * 4);
        h->hasMasks = true;
    }
    return S_OK;
}

// The palette lies between the header and the pixels; entries the header claims beyond that space
// are not there (indices reaching them are out of range).
HRESULT ReadPalette(const uint8_t* data, size_t size, uint32_t dataOffset, const BmpHeader& h, Palette* palette) {
    uint32_t maximum = 1u << h.bitCount;
    uint32_t count = h.colorsUsed == 0 || h.colorsUsed > maximum ? maximum : h.colorsUsed;
    if (h.headerSize == 12) count = maximum;
    const uint32_t entryBytes = h.headerSize == 12 ? 3 : 4;
    const uint64_t start = 14 + uint64_t(h.headerSize);
    if (start > dataOffset || dataOffset > size) return D3DXERR_INVALIDDATA;
    count = uint32_t(std::min<uint64_t>(count, (dataOffset - start) / entryBytes));
    if (count == 0) return D3DXERR_INVALIDDATA;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + start + uint64_t(i) * entryBytes;
        palette->colors[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    palette->count = count;
    return S_OK;
}

constexpr uint64_t kRleRatio = 128;  // pixels per byte of the densest run-length data

// Unpacks RLE8 or RLE4 data into one palette index per pixel (rows as stored: bottom-up).
// Pixels the stream skips keep index 0. With indices null it only checks the stream, which
// costs no memory: the indices are allocated once the stream has shown it is whole.
HRESULT DecodeRle(const uint8_t* p, size_t size, bool four, uint32_t width, uint32_t height,
                  std::vector<uint8_t>* indices) {
    if (indices) indices->assign(size_t(width) * height, 0);
    size_t at = 0;
    uint32_t x = 0, y = 0;
    auto put = [&](uint32_t value) {
        if (indices && x < width && y < height) (*indices)[size_t(y) * width + x] = uint8_t(value);
        ++x;
    };
    while (true) {
        if (at + 2 > size) return D3DXERR_INVALIDDATA;  // ended without an end-of-bitmap mark
        uint32_t count = p[at], value = p[at + 1];
        at += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return S_OK;
        } else if (value == 2) {  // delta
            if (at + 2 > size) return D3DXERR_INVALIDDATA;
            x += p[at];
            y += p[at + 1];
            at += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            size_t bytes = four ? (value + 1) / 2 : value;
            size_t padded = (bytes + 1) & ~size_t(1);
            if (at + padded > size) return D3DXERR_INVALIDDATA;
            for (uint32_t i = 0; i < value; ++i) {
                uint8_t b = p[at + (four ? i / 2 : i)];
                put(four ? (i % 2 == 0 ? b >> 4 : b & 15) : b);
            }
            at += padded;
        }
        if (y > height) return D3DXERR_INVALIDDATA;
    }
}

// The decode proper; it may leave levels behind when it fails.
HRESULT DecodeBmpLevels(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!data || !out || size < 26 || data[0] != 'B' || data[1] != 'M') return D3DXERR_INVALIDDATA;
    BmpHeader h;
    HRESULT hr = ReadHeader(data, size, &h);
    if (FAILED(hr)) return hr;
    const bool topDown = h.height < 0;
    const uint64_t width = uint64_t(h.width < 0 ? 0 : h.width);
    const uint64_t height = uint64_t(topDown ? -h.height : h.height);
    if (!ImageSizeAllowed(width, height)) return D3DXERR_INVALIDDATA;
    const uint32_t bits = h.bitCount;
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    if (!paletted && bits != 16 && bits != 24 && bits != 32) return D3DXERR_INVALIDDATA;
    switch (h.compression) {
        case kRgb: break;
        case kRle8:
            if (bits != 8) return D3DXERR_INVALIDDATA;
            break;
        case kRle4:
            if (bits != 4) return D3DXERR_INVALIDDATA;
            break;
        case kBitFields:
        case kAlphaBitFields:
            if (bits != 16 && bits != 32) return D3DXERR_INVALIDDATA;
            break;
        default: return D3DXERR_INVALIDDATA;
    }
    const uint32_t dataOffset = U32(data + 10);
    if (dataOffset < 14 + h.headerSize || dataOffset >= size) return D3DXERR_INVALIDDATA;
    const uint8_t* pixels = data + dataOffset;
    const size_t available = size - dataOffset;

    Palette palette;
    if (paletted) {
        hr = ReadPalette(data, size, dataOffset, h, &palette);
        if (FAILED(hr)) return hr;
    }

    // The stored layout and the format it decodes to.
    uint32_t masks[4] = {0, 0, 0, 0};
    if (bits == 16) {
        const uint32_t defaults[4] = {0x7C00, 0x03E0, 0x001F, 0};
        std::memcpy(masks, h.hasMasks ? h.masks : defaults, sizeof masks);
    } else if (bits == 32) {
        const uint32_t defaults[4] = {0xFF0000, 0xFF00, 0xFF, 0};
        std::memcpy(masks, h.hasMasks ? h.masks : defaults, sizeof masks);
    }
    D3DFORMAT format = (bits == 16 || bits == 32) ? FormatForMasks(bits, masks) : D3DFMT_X8R8G8B8;
    MaskChannel channels[4];
    for (int i = 0; i < 4; ++i)
        if (!MakeMaskChannel(masks[i], &channels[i])) return D3DXERR_INVALIDDATA;
    const bool generic = (bits == 16 && FormatBytesPerPixel(format) == 4) ||
                         (bits == 32 && h.hasMasks &&
                          !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF &&
                            (masks[3] == 0 || masks[3] == 0xFF000000u)));

    const uint32_t w = uint32_t(width), hgt = uint32_t(height);
    std::vector<uint8_t> rleIndices;
    uint64_t stride = ((width * bits + 31) / 32) * 4;
    if (h.compression == kRle8 || h.compression == kRle4) {
        // The densest run codes 255 pixels in two bytes; pixels that only skips reach do not count
        // as held by the file, so a short stream cannot claim a huge image.
        if (!FileCanHold(width * height, available, kRleRatio)) return D3DXERR_INVALIDDATA;
        hr = DecodeRle(pixels, available, h.compression == kRle4, w, hgt, nullptr);
        if (SUCCEEDED(hr)) hr = DecodeRle(pixels, available, h.compression == kRle4, w, hgt, &rleIndices);
        if (FAILED(hr)) return hr;
    } else if (stride * height > available) {
        return D3DXERR_INVALIDDATA;
    }

    out->fileFormat = D3DXIFF_BMP;
    UINT pitch = 0;
    BYTE* rows = StartSingleLevel(out, w, hgt, format, &pitch);
    if (!rows) return E_OUTOFMEMORY;
    for (uint32_t row = 0; row < hgt; ++row) {
        const uint32_t stored = topDown ? row : hgt - 1 - row;  // the row's index in the file
        uint8_t* target = rows + size_t(row) * pitch;
        if (paletted) {
            const uint8_t* source = rleIndices.empty() ? pixels + stored * stride : nullptr;
            const uint8_t* indices = rleIndices.empty() ? nullptr : rleIndices.data() + size_t(stored) * w;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t index;
                if (indices) {
                    index = indices[x];
                } else if (bits == 8) {
                    index = source[x];
                } else if (bits == 4) {
                    index = (source[x / 2] >> (x % 2 ? 0 : 4)) & 15;
                } else {
                    index = (source[x / 8] >> (7 - x % 8)) & 1;
                }
                if (index >= palette.count) return D3DXERR_INVALIDDATA;
                std::memcpy(target + size_t(x) * 4, &palette.colors[index], 4);
            }
        } else if (bits == 24) {
            const uint8_t* source = pixels + stored * stride;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t c =
                    0xFF000000u | uint32_t(source[x * 3 + 2]) << 16 | uint32_t(source[x * 3 + 1]) << 8 | source[x * 3];
                std::memcpy(target + size_t(x) * 4, &c, 4);
            }
        } else if (!generic) {
            std::memcpy(target, pixels + stored * stride, size_t(w) * (bits / 8));
        } else {
            const uint8_t* source = pixels + stored * stride;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t v = bits == 16 ? U16(source + x * 2) : U32(source + x * 4);
                uint32_t c = ReadMaskChannel(v, channels[3], 255) << 24 | ReadMaskChannel(v, channels[0], 0) << 16 |
                             ReadMaskChannel(v, channels[1], 0) << 8 | ReadMaskChannel(v, channels[2], 0);
                std::memcpy(target + size_t(x) * 4, &c, 4);
            }
        }
    }
    return S_OK;
}

}  // namespace

HRESULT DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out) {
    const HRESULT hr = DecodeBmpLevels(data, size, out);
    if (FAILED(hr) && out) out->levels.clear();
    return hr;
}
