// PNG decoding through libpng: palette, grey, alpha, 16-bit and interlaced images become
// A8R8G8B8 (with alpha or transparency) or X8R8G8B8 through libpng's own transforms.
#include <cstring>

#include <png.h>

#include "platform/image/decoded_image.h"
#include "platform/image/decoder_support.h"

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Errors jump back to DecodeInto's setjmp; nothing is printed.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep target, size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "truncated");
    std::memcpy(target, source->data + source->at, length);
    source->at += length;
}

// The part of the decode during which libpng may jump back: it keeps everything it makes in *out
// and *rows, so nothing here needs unwinding.
bool DecodeInto(png_structp png, png_infop info, DecodedImage* out, std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!ImageSizeAllowed(width, height)) return false;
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
    out->levels.resize(1);
    ImageLevel* level = &out->levels[0];
    if (!level->Allocate(width, height, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8)) return false;
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = level->bits.data() + size_t(y) * level->pitch;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

HRESULT DecodePng(const uint8_t* data, size_t size, DecodedImage* out) {
    if (!data || !out || size < 8 || png_sig_cmp(data, 0, 8) != 0) return D3DXERR_INVALIDDATA;
    PngSource source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!png) return E_OUTOFMEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    png_set_read_fn(png, &source, ReadFn);
    out->fileFormat = D3DXIFF_PNG;
    std::vector<png_bytep> rows;
    bool ok = DecodeInto(png, info, out, &rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        out->levels.clear();
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}
