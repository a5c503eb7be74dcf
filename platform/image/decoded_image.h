// A decoded image file and the decoders of the four formats. Every decoder is safe on any input:
// a truncated, corrupt or lying file (sizes that overflow, palette indices out of range) gives
// D3DXERR_INVALIDDATA, never a crash, and memory stays bounded (decoder_support.h's limits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/api/d3dx8.h"
#include "platform/device/memory_resources.h"

// A place offered for a decoded level 0, so that a decoder writes its rows straight where they are
// kept (a texture's top level) instead of into memory of its own that is copied there afterwards.
// Told the level's size and format, Rows returns its first row and sets the bytes from one row to
// the next, or returns null when it cannot take the level: the decoder then keeps it itself.
struct LevelTarget {
    virtual BYTE* Rows(UINT width, UINT height, D3DFORMAT format, UINT* pitch) = 0;

protected:
    ~LevelTarget() = default;
};

// A decoded file: level 0 first, every level in `format`, rows top to bottom. Only DDS files
// give more than one level (their stored mip levels).
//
// Formats: paletted and 24-bit BMP, JPEG and opaque PNG decode to X8R8G8B8; PNG with alpha to
// A8R8G8B8; 16-bit BMP keeps its 16-bit layout (X1R5G5B5, A1R5G5B5, R5G6B5, A4R4G4B4, X4R4G4B4);
// 32-bit BMP is X8R8G8B8, or A8R8G8B8 with an alpha mask; DDS keeps its own format (DXT1 to DXT5,
// 16- and 32-bit ARGB, L8, A8L8, A8; 24-bit becomes X8R8G8B8); other bit-mask layouts become
// A8R8G8B8 or X8R8G8B8.
struct DecodedImage {
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::vector<ImageLevel> levels;
    // Set by the caller before decoding: BMP, JPEG and PNG decode level 0 into it when it takes it.
    LevelTarget* target = nullptr;
    // Level 0 went to the target: levels[0] gives its size, format and pitch but holds no bits.
    bool levelZeroInTarget = false;

    D3DFORMAT Format() const { return levels.empty() ? D3DFMT_UNKNOWN : levels[0].format; }
    UINT Width() const { return levels.empty() ? 0 : levels[0].width; }
    UINT Height() const { return levels.empty() ? 0 : levels[0].height; }
};

// Each decoder takes only its own format; D3DXERR_INVALIDDATA for anything else or a bad file.
HRESULT DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT DecodePng(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT DecodeDds(const uint8_t* data, size_t size, DecodedImage* out);
