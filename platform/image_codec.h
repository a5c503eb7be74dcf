// Image file decoders: BMP, JPEG (libjpeg-turbo), PNG (libpng) and DDS, told apart by their
// first bytes, never by the file name. Every decoder is safe on any input: a truncated, corrupt
// or lying file (sizes that overflow, palette indices out of range) gives D3DXERR_INVALIDDATA,
// never a crash, and memory stays bounded (at most kMaxImageSide per side, kMaxImagePixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx8.h"
#include "platform/memory_resources.h"

// Largest number of pixels of a decoded image (64 MB as ARGB).
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 24;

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

    D3DFORMAT Format() const { return levels.empty() ? D3DFMT_UNKNOWN : levels[0].format; }
    UINT Width() const { return levels.empty() ? 0 : levels[0].width; }
    UINT Height() const { return levels.empty() ? 0 : levels[0].height; }
};

// Decodes any of the four formats; D3DXERR_INVALIDDATA for anything else or a bad file.
HRESULT DecodeImage(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT DecodePng(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT DecodeDds(const uint8_t* data, size_t size, DecodedImage* out);

// Reads a whole file. A file that cannot be opened gives D3DERR_NOTAVAILABLE; one larger than
// 256 MB gives D3DXERR_INVALIDDATA.
HRESULT ReadWholeFile(const char* path, std::vector<uint8_t>* out);
// ReadWholeFile then DecodeImage.
HRESULT DecodeImageFile(const char* path, DecodedImage* out);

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
