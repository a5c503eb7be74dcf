// PNG decoding: 8-bit RGB and RGBA images of the common layout through the quick route
// (image_png_quick.h), every other through libpng: palette, grey, alpha, 16-bit and interlaced
// images become A8R8G8B8 (with alpha or transparency) or X8R8G8B8 through libpng's own transforms.
// Ancillary chunks other than transparency are skipped unread, and every problem libpng calls
// benign is an error: a chunk whose length claims gigabytes fails at once instead of being
// allocated.
#include <algorithm>
#include <cstring>

#include <png.h>

#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"
#include "platform/image/image_png_quick.h"

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Errors jump back to DecodeInto's setjmp; nothing is printed.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningFn(png_structp, png_const_charp) {}

// The bytes of image data the file holds: its IDAT chunks' lengths, as far as the file goes.
uint64_t ImageDataBytes(const uint8_t* data, size_t size) {
    uint64_t total = 0;
    for (size_t at = 8; size - at >= 8;) {
        const uint64_t length =
            uint64_t(data[at]) << 24 | uint64_t(data[at + 1]) << 16 | uint64_t(data[at + 2]) << 8 | data[at + 3];
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) total += std::min<uint64_t>(length, size - at - 8);
        if (length > size - at - 8) break;
        at += 8 + size_t(length) + 4;
        if (at > size) break;
    }
    return total;
}

void ReadFn(png_structp png, png_bytep target, size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "truncated");
    std::memcpy(target, source->data + source->at, length);
    source->at += length;
}

// The part of the decode during which libpng may jump back: it keeps everything it makes in *out
// and *rows, so nothing here needs unwinding.
bool DecodeInto(png_structp png, png_infop info, const uint8_t* data, size_t size, DecodedImage* out,
                std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 1u << 20);
    png_set_benign_errors(png, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);  // all but IHDR PLTE tRNS IDAT IEND
#ifdef PNG_IGNORE_ADLER32
    // Every chunk's CRC is still checked, image data included, so a damaged file still fails; the
    // second checksum over the inflated rows only costs time (a tenth of a large picture's decode).
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!ImageSizeAllowed(width, height)) return false;
    // The rows as stored (filter bytes aside) must fit what the image data can inflate to.
    const uint64_t storedBits = uint64_t(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    if (!FileCanHold(uint64_t(width) * height * storedBits / 8, ImageDataBytes(data, size), kDeflateRatio))
        return false;
    const int colorType = png_get_color_type(png, info);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, transparency to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
    UINT pitch = 0;
    BYTE* first = StartSingleLevel(out, width, height, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, &pitch);
    if (!first) return false;
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = first + size_t(y) * pitch;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

HRESULT DecodePng(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!data || !out || size < 8 || png_sig_cmp(data, 0, 8) != 0) return D3DXERR_INVALIDDATA;
    out->fileFormat = D3DXIFF_PNG;
    switch (DecodePngQuickly(data, size, out)) {
        case PngRoute::Decoded: return S_OK;
        case PngRoute::Invalid: out->levels.clear(); return D3DXERR_INVALIDDATA;
        case PngRoute::NotTaken: break;
    }
    PngSource source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!png) return E_OUTOFMEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    png_set_read_fn(png, &source, ReadFn);
    std::vector<png_bytep> rows;
    bool ok = DecodeInto(png, info, data, size, out, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        out->levels.clear();
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}
