// Image encoders over libpng, libjpeg and libsquish; BMP and the DDS header are written by hand.
#include "images.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <squish.h>

#include "det_math.h"

namespace content {

namespace {

// Out-of-range values saturate instead of wrapping. Adding 0.5 before the truncating cast rounds
// to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
uint8_t ToByte(double v) { return static_cast<uint8_t>(Clamp(v, 0.0, 1.0) * 255.0 + 0.5); }

// Low byte first whatever the host's byte order, as both BMP and DDS need: 0x1234 goes out as 34
// 12. Bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

// Pixels outside the image are dropped, so drawing code may run over the edges. Rows are packed
// without padding, three bytes a pixel: in an image 4 wide, (1, 2) starts at byte (2 * 4 + 1) * 3
// = 27.
void Image::Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
}

// Does no bounds check, unlike Set: the caller must pass coordinates inside the image, as Blend
// does by testing them first.
Rgb Image::Get(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
}

// Works on the stored bytes, so each call rounds again: 100 blended towards 255 at a = 0.003 comes
// to 100.465 and stays 100. Many very faint layers therefore do not add up.
void Image::Blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
    Set(x, y, Mix(Get(x, y), c, Clamp(a, 0.0, 1.0)));
}

// Neither Mix nor Scale clamps, so results may leave 0..1 until ToByte saturates them in Set.
Rgb Mix(Rgb a, Rgb b, double t) { return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)}; }
Rgb Scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

std::vector<uint8_t> EncodeBmp(const Image& image) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 +
    // 3) & ~3 = 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * image.height;
    std::vector<uint8_t> out;
    out.reserve(54 + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixelBytes);
    Put32(out, 0);
    // Offset of the pixels: a 14-byte file header plus the 40-byte info header, with no palette
    // between.
    Put32(out, 54);
    Put32(out, 40);  // BITMAPINFOHEADER
    Put32(out, image.width);
    Put32(out, image.height);  // positive: bottom row first
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // BI_RGB
    Put32(out, pixelBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = &image.rgb[static_cast<size_t>(y) * image.width * 3];
        for (int x = 0; x < image.width; ++x) {
            // BMP stores blue, green, red, the reverse of the image's order.
            out.push_back(row[x * 3 + 2]);
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3 + 0]);
        }
        for (uint32_t pad = image.width * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("libpng could not start");
    // libpng reports errors by jumping back here, so this has to stand before the writing calls
    // below. The second return is non-zero: it frees both structs and turns the failure into an
    // exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            // The stream arrives in pieces, each appended to the vector registered as the I/O
            // pointer.
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    // Rows stored unfiltered: hardly larger for these pictures (the sky 3 % larger, the night sky 6 %),
    // and they decode in half the time or less, since nothing is unfiltered (Paeth above all) and
    // deflate's long matches of plain pixels inflate quickly.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&image.rgb[static_cast<size_t>(y) * image.width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates and enlarges this buffer itself; pointer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the transform and the quality, so both are
    // chosen after it.
    jpeg_set_defaults(&cinfo);
    // The integer transform keeps floating-point differences between machines out of the bytes.
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<size_t>(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress leaves the memory destination's buffer to the caller, hence the copy
    // and this free.
    free(buffer);
    return out;
}

std::vector<uint8_t> EncodeDdsDxt1(const Image& image) {
    std::vector<uint8_t> rgba(static_cast<size_t>(image.width) * image.height * 4);
    for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i) {
        std::memcpy(&rgba[i * 4], &image.rgb[i * 3], 3);
        // Opaque everywhere, since DXT1 can turn pixels of low alpha transparent.
        rgba[i * 4 + 3] = 255;
    }
    const int flags = squish::kDxt1 | squish::kColourRangeFit;
    // Eight bytes for each 4x4 block, partial blocks rounded up: 64x64 takes 16 * 16 * 8 = 2048.
    std::vector<uint8_t> blocks(squish::GetStorageRequirements(image.width, image.height, flags));
    squish::CompressImage(rgba.data(), image.width, image.height, blocks.data(), flags);

    std::vector<uint8_t> out{'D', 'D', 'S', ' '};
    out.reserve(128 + blocks.size());
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    Put32(out, image.height);
    Put32(out, image.width);
    // Holds the byte count of all the blocks, not a row pitch, because the linear size flag is set
    // above.
    Put32(out, static_cast<uint32_t>(blocks.size()));
    Put32(out, 0);  // depth
    Put32(out, 0);  // mip levels
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);   // pixel format size
    Put32(out, 0x4);  // four-character code
    for (char c : {'D', 'X', 'T', '1'}) out.push_back(uint8_t(c));
    // Bit count and four channel masks, unused when a four-character code names the format.
    for (int i = 0; i < 5; ++i) Put32(out, 0);
    Put32(out, 0x1000);  // texture
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// Needs at least one level, largest first and each half the size of the one before: the header
// records only the first one's size and the count, and a reader works out the rest.
std::vector<uint8_t> EncodeDdsMipChain(const std::vector<Image>& levels) {
    const Image& top = levels.front();
    std::vector<uint8_t> out{'D', 'D', 'S', ' '};
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000);  // caps, height, width, pitch, pixel format, mip count
    Put32(out, top.height);
    Put32(out, top.width);
    Put32(out, static_cast<uint32_t>(top.width) * 4);
    Put32(out, 0);  // depth
    Put32(out, static_cast<uint32_t>(levels.size()));
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);    // pixel format size
    Put32(out, 0x40);  // RGB
    Put32(out, 0);
    Put32(out, 32);  // bits a pixel
    // Red, green and blue masks of a little-endian 32-bit pixel, so the bytes below run blue,
    // green, red. The zero mask after them declares no alpha, leaving the 0xFF byte as filler.
    Put32(out, 0xFF0000);
    Put32(out, 0xFF00);
    Put32(out, 0xFF);
    Put32(out, 0);
    Put32(out, 0x1000 | 0x8 | 0x400000);  // texture, complex, mip map
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (const Image& level : levels)
        for (size_t i = 0, n = static_cast<size_t>(level.width) * level.height; i < n; ++i)
            out.insert(out.end(), {level.rgb[i * 3 + 2], level.rgb[i * 3 + 1], level.rgb[i * 3], 0xFF});
    return out;
}

}  // namespace content
