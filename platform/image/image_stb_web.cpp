// JPEG and PNG decoding in the web build, where libjpeg and libpng are not to be had: stb_image,
// compiled in (it decodes synchronously from memory, as D3DX's loaders need; the browser's own
// decoders answer only asynchronously). The same formats as the native decoders: JPEG and opaque
// PNG to X8R8G8B8, PNG with alpha or transparency to A8R8G8B8; 16-bit PNG channels are cut to 8.
#include <cstring>

#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"

#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

// data starts with the format's signature (checked by the callers).
HRESULT Decode(const uint8_t* data, size_t size, D3DXIMAGE_FILEFORMAT fileFormat, bool png, DecodedImage* out) {
    if (!out || size > 0x7FFFFFFFu) return D3DXERR_INVALIDDATA;
    out->fileFormat = fileFormat;
    out->levels.clear();
    int width = 0, height = 0, channels = 0;
    const int length = int(size);
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) return D3DXERR_INVALIDDATA;
    if (!ImageSizeAllowed(uint64_t(width), uint64_t(height))) return D3DXERR_INVALIDDATA;
    stbi_uc* rgba = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!rgba) return D3DXERR_INVALIDDATA;
    // stb counts a transparency chunk as an alpha channel of the file.
    const bool alpha = png && (channels == 2 || channels == 4);
    out->levels.resize(1);
    ImageLevel* level = &out->levels[0];
    if (!level->Allocate(UINT(width), UINT(height), alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8)) {
        stbi_image_free(rgba);
        out->levels.clear();
        return E_OUTOFMEMORY;
    }
    for (int y = 0; y < height; ++y) {
        const stbi_uc* source = rgba + size_t(y) * size_t(width) * 4;
        uint8_t* target = level->bits.data() + size_t(y) * level->pitch;
        for (int x = 0; x < width; ++x, source += 4, target += 4) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = alpha ? source[3] : 0xFF;
        }
    }
    stbi_image_free(rgba);
    return S_OK;
}

}  // namespace

HRESULT DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!data || size < 4 || std::memcmp(data, "\xFF\xD8\xFF", 3) != 0) return D3DXERR_INVALIDDATA;
    return Decode(data, size, D3DXIFF_JPG, false, out);
}

HRESULT DecodePng(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!data || size < 8 || std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) != 0) return D3DXERR_INVALIDDATA;
    return Decode(data, size, D3DXIFF_PNG, true, out);
}
