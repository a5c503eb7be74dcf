// Seed images: BMP and DDS written field by field, PNG and JPEG through libpng and libjpeg with
// every colour type, bit depth and coding option the decoders take.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "fuzz/seed_files.h"

namespace fuzz_seeds {
namespace {

// Low byte first, as BMP and DDS store their numbers; bits above the sixteenth are dropped, so
// callers can pass a signed size cast to unsigned.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A colour at (x, y) of a small test picture, as 0xAARRGGBB.
uint32_t Pixel(uint32_t x, uint32_t y) {
    // Each channel is masked to eight bits before its shift, so none spills into the next.
    // Pixel(1, 2) has alpha 59, red 40, green 100 and blue 69, which gives 0x3B286445. The result
    // depends on the coordinates alone, so the seeds' pixels repeat from run to run.
    return uint32_t((x * 37 + y * 11) & 255) << 24 | uint32_t((x * 40) & 255) << 16 | uint32_t((y * 50) & 255) << 8 |
           uint32_t(((x ^ y) * 23) & 255);
}

// ---- BMP ----

struct BmpLayout {
    int32_t width, height;  // negative height: top-down
    uint16_t bits;
    uint32_t compression;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields, 6 alpha bit fields
    uint32_t headerSize;   // 12 (core), 40, 108 or 124
    // Written as that many colours whatever the bit depth. The 12-byte header has no field for the
    // count, so there it has to be the full 1 << bits that a reader assumes.
    uint32_t paletteCount;
    uint32_t masks[4];  // written after a 40-byte header for bit fields, inside larger headers
};

// Builds the info header, masks and palette first, because the file header in front of them holds
// their total size. The layout is not checked against the pixels: the caller must pass rows of the
// same width, height and depth.
Bytes Bmp(const BmpLayout& l, const Bytes& pixels) {
    Bytes info;
    // The core header has 16-bit dimensions and no compression, image size or palette count.
    if (l.headerSize == 12) {
        Put32(info, 12);
        Put16(info, uint32_t(l.width));
        Put16(info, uint32_t(l.height));
        Put16(info, 1);
        Put16(info, l.bits);
    } else {
        Put32(info, l.headerSize);
        Put32(info, uint32_t(l.width));
        // A height of -5 becomes 0xFFFFFFFB, the two's complement form that a reader takes back as
        // negative.
        Put32(info, uint32_t(l.height));
        Put16(info, 1);
        Put16(info, l.bits);
        Put32(info, l.compression);
        Put32(info, uint32_t(pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, l.paletteCount);
        Put32(info, 0);
        if (l.headerSize > 40) {
            // The masks bring the header to 56 bytes, and zeros fill it to the 108 or 124 it
            // declares.
            for (uint32_t m : l.masks) Put32(info, m);
            while (info.size() < l.headerSize) info.push_back(0);
        } else if (l.compression == 3 || l.compression == 6) {
            // With a 40-byte header the masks follow it and are not counted in headerSize. Three
            // masks put the pixels of a file without a palette at 14 + 40 + 12 = 66.
            for (int i = 0; i < (l.compression == 6 ? 4 : 3); ++i) Put32(info, l.masks[i]);
        }
    }
    // Colours are stored blue, green, red, with a fourth zero byte except after a core header. 256
    // colours therefore take 1024 bytes after a 40-byte header and 768 after a core one.
    for (uint32_t i = 0; i < l.paletteCount; ++i) {
        const uint32_t c = Pixel(i, i * 3);
        info.push_back(uint8_t(c));
        info.push_back(uint8_t(c >> 8));
        info.push_back(uint8_t(c >> 16));
        if (l.headerSize != 12) info.push_back(0);
    }
    Bytes file = {'B', 'M'};
    Put32(file, uint32_t(14 + info.size() + pixels.size()));
    Put32(file, 0);
    // The pixel offset: info already includes masks and palette, so only the 14 bytes of the file
    // header are added. For pal8.bmp that is 14 + 40 + 1024 = 1078.
    Put32(file, uint32_t(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Uncompressed rows, each padded to four bytes; value(x, y) gives a pixel's bits.
template <typename Value>
Bytes Rows(uint32_t width, uint32_t height, uint32_t bits, Value value) {
    // Rounds the row's bits up to whole 32-bit words: 7 pixels of 24 bits are 168 bits, so 6 words
    // or 24 bytes, the last 3 of them padding.
    const uint32_t stride = (width * bits + 31) / 32 * 4;
    Bytes rows(size_t(stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = value(x, y);
            const size_t bit = size_t(x) * bits;
            uint8_t* row = &rows[size_t(y) * stride];
            if (bits < 8) {
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. The value must fit in `bits`, or the OR would change the pixel to its
                // left.
                row[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
            } else {
                for (uint32_t k = 0; k < bits / 8; ++k) row[bit / 8 + k] = uint8_t(v >> (8 * k));
            }
        }
    }
    return rows;
}

// ---- DDS ----

Bytes Dds(uint32_t width, uint32_t height, uint32_t mips, uint32_t pixelFlags, uint32_t fourCC, uint32_t bits,
          const uint32_t masks[4], uint32_t caps2, uint64_t dataBytes) {
    // The magic and 31 four-byte fields make 128 bytes before the data. The fields go out strictly
    // in order, so adding or dropping one shifts all that follow.
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | (mips > 1 ? 0x20000 : 0));
    // DDS stores height before width, the reverse of this function's parameters.
    Put32(b, height);
    Put32(b, width);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, mips);
    for (int i = 0; i < 11; ++i) Put32(b, 0);
    Put32(b, 32);
    Put32(b, pixelFlags);
    Put32(b, fourCC);
    Put32(b, bits);
    for (int i = 0; i < 4; ++i) Put32(b, masks[i]);
    // Bit 0x8 marks a file with more than one surface, so either mip levels or a non-zero caps2
    // sets it.
    Put32(b, 0x1000 | (mips > 1 ? 0x400008 : 0) | (caps2 ? 0x8 : 0));
    Put32(b, caps2);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    // The data is a byte pattern, not an encoded picture: byte i takes one of the four bytes of a
    // Pixel value, chosen by i % 4. dataBytes must come from LevelBytes with the same layout for
    // the file to hold exactly its levels.
    for (uint64_t i = 0; i < dataBytes; ++i) b.push_back(uint8_t(Pixel(uint32_t(i), uint32_t(i / 7)) >> (8 * (i % 4))));
    return b;
}

// The size of one full mip chain; for a cube map the caller multiplies it by the number of faces.
uint64_t LevelBytes(uint32_t width, uint32_t height, uint32_t mips, uint32_t fourCC, uint32_t bits) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < mips; ++i) {
        if (fourCC) {
            // Partial blocks count as whole 4 x 4 ones, and DXT1 takes 8 bytes a block where the
            // others take 16. An 8 x 8 DXT1 image with 4 levels needs 32 + 8 + 8 + 8 = 56 bytes; a
            // 5 x 3 one needs two blocks, 16 bytes.
            total += uint64_t((width + 3) / 4) * ((height + 3) / 4) * (fourCC == 0x31545844 ? 8 : 16);
        } else {
            // Rows are packed without the padding that BMP rows have: 3 x 2 at 24 bits is 18
            // bytes.
            total += uint64_t(width) * height * bits / 8;
        }
        // Each side halves rounding down and stops at 1, so 8 x 4 goes to 4 x 2, 2 x 1 and 1 x 1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

// ---- PNG ----

struct PngLayout {
    const char* name;
    int colorType, bitDepth;
    // transparency adds an alpha table to palette images and a colour key to grey or RGB ones; PNG
    // forbids it for types that have an alpha channel. text adds a plain and a compressed text
    // chunk, and a gamma chunk too.
    bool interlaced, transparency, text;
    uint32_t width, height;
};

// libpng hands over the file in pieces; each is appended to the Bytes that Png registered as the
// io pointer.
void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing to flush in memory, but it must be given: without it libpng falls back on its own flush,
// which takes the io pointer for a C stream.
void PngFlush(png_structp) {}

Bytes Png(const PngLayout& l) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here. Png then returns
    // no bytes, and the seed writer takes an empty seed as a failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, l.width, l.height, l.bitDepth, l.colorType,
                 l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    png_byte alphas[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = Pixel(uint32_t(i), uint32_t(i) * 5);
        palette[i] = {png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
        alphas[i] = png_byte(c >> 24);
    }
    // libpng refuses a palette longer than the bit depth can index, so depth 2 gets 4 colours. The
    // cap at 8 keeps the count within the 256-entry arrays at depth 16.
    const int entries = 1 << std::min(l.bitDepth, 8);
    if (l.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, entries);
    if (l.transparency) {
        png_color_16 key{};
        // Green and blue stay 0, so the key is grey level 1 or the RGB colour (1, 0, 0), in
        // samples of the image's own depth.
        key.gray = key.red = 1;
        if (l.colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, alphas, entries, nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (l.text) {
        png_text texts[2] = {};
        texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[0].key = const_cast<char*>("Title");
        texts[0].text = const_cast<char*>("seed");
        texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        texts[1].key = const_cast<char*>("Comment");
        texts[1].text = const_cast<char*>("a compressed comment, a compressed comment");
        png_set_text(png, info, texts, 2);
        png_set_gAMA(png, info, 0.45455);
    }
    // Writes the chunks set so far ahead of the image data, where the palette and transparency
    // have to be; anything set later would miss this place.
    png_write_info(png, info);
    const int channels = l.colorType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                         : l.colorType == PNG_COLOR_TYPE_RGB        ? 3
                         : l.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
    // Rounds up to whole bytes, since pixels can be narrower than one: 13 grey pixels of 1 bit
    // take 2 bytes, 9 RGBA pixels of 16 bits take 72.
    const size_t rowBytes = (size_t(l.width) * channels * l.bitDepth + 7) / 8;
    std::vector<Bytes> rows(l.height, Bytes(rowBytes));
    std::vector<png_bytep> pointers(l.height);
    // The rows are raw bytes, not colours. That is valid for palette images too, because the
    // palette has an entry for every index the depth can hold.
    for (uint32_t y = 0; y < l.height; ++y) {
        for (size_t i = 0; i < rowBytes; ++i) rows[y][i] = uint8_t(Pixel(uint32_t(i), y) >> (8 * (i % 4)));
        pointers[y] = rows[y].data();
    }
    // All rows are passed at once because an interlaced image is written in seven passes over
    // them.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG ----

struct JpegLayout {
    const char* name;
    J_COLOR_SPACE space;
    int components;
    // Used only with three or more components. The others keep a factor of 1, so 2 x 2 gives
    // 4:2:0, 2 x 1 gives 4:2:2 and 4 x 1 gives 4:1:1.
    int hSample, vSample;  // of the first component
    bool progressive, optimize, arithmetic;
    // restartRows counts rows of coding blocks (MCUs), not pixel rows; 0 writes no restart
    // markers.
    int restartRows, quality;
    uint32_t width, height;
};

Bytes Jpeg(const JpegLayout& l) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the compressor is created, as creation can itself
    // report errors. The standard one prints a message and exits the process, so Jpeg has no
    // failure result.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates and grows the output itself; the pointer and size
    // are final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = l.width;
    info.image_height = l.height;
    info.input_components = l.components;
    info.in_color_space = l.space;
    // The defaults depend on the input colour space and overwrite sampling and coding options, so
    // the colour space is set before this call and the layout's own choices after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, l.quality, TRUE);
    if (l.components >= 3) {
        info.comp_info[0].h_samp_factor = l.hSample;
        info.comp_info[0].v_samp_factor = l.vSample;
    }
    if (l.progressive) jpeg_simple_progression(&info);
    info.optimize_coding = l.optimize ? TRUE : FALSE;
    info.arith_code = l.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = l.restartRows;
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(l.width) * l.components);
    // jpeg_write_scanlines advances next_scanline, which serves as both the loop's counter and the
    // picture's y.
    while (info.next_scanline < l.height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(Pixel(uint32_t(i), info.next_scanline) >> (8 * (i % 3)));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not release the output buffer, so it is copied and then freed
    // here.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace

std::vector<Seed> BmpSeeds() {
    std::vector<Seed> seeds;
    auto rgb = [](uint32_t x, uint32_t y) { return Pixel(x, y) & 0xFFFFFF; };
    // Makes a function giving palette indices; the mask keeps them inside both the palette and the
    // bit depth, as Rows needs.
    auto index = [](uint32_t mask) { return [mask](uint32_t x, uint32_t y) { return (x * 3 + y) & mask; }; };
    seeds.push_back({"rgb24.bmp", Bmp({7, 5, 24, 0, 40, 0, {}}, Rows(7, 5, 24, rgb))});
    // The same rows as rgb24.bmp: only the sign of the height differs, so the picture reads upside
    // down next to it. Rows takes the height without its sign.
    seeds.push_back({"rgb24_top_down.bmp", Bmp({7, -5, 24, 0, 40, 0, {}}, Rows(7, 5, 24, rgb))});
    seeds.push_back({"pal8.bmp", Bmp({9, 4, 8, 0, 40, 256, {}}, Rows(9, 4, 8, index(255)))});
    seeds.push_back({"pal4.bmp", Bmp({7, 3, 4, 0, 40, 16, {}}, Rows(7, 3, 4, index(15)))});
    seeds.push_back({"pal1.bmp", Bmp({13, 3, 1, 0, 40, 2, {}}, Rows(13, 3, 1, index(1)))});
    seeds.push_back({"core_pal8.bmp", Bmp({6, 3, 8, 0, 12, 256, {}}, Rows(6, 3, 8, index(255)))});
    // RLE8: a run, an absolute run, a delta, end of line, end of bitmap.
    const Bytes rle8 = {3, 7, 0, 4, 1, 2, 3, 4, 0, 2, 1, 1, 2, 9, 0, 0, 9, 5, 0, 0, 5, 6, 0, 1};
    seeds.push_back({"rle8.bmp", Bmp({9, 4, 8, 1, 40, 256, {}}, rle8)});
    // A run of 4 alternates colours 1 and 2, then five literal pixels 3 to 7 fill three bytes and
    // a zero pads them to an even count. That makes the full width of 9. The second line is a run
    // of 7 alternating 9 and 10, and the third is left unwritten.
    const Bytes rle4 = {4, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 7, 0x9A, 0, 0, 0, 1};
    seeds.push_back({"rle4.bmp", Bmp({9, 3, 4, 2, 40, 16, {}}, rle4)});
    auto sixteen = [](uint32_t x, uint32_t y) { return Pixel(x, y) & 0xFFFF; };
    // Compression 0 at 16 bits carries no masks, which means five bits a channel with the top bit
    // unused; rgb565.bmp has to spell out its masks.
    seeds.push_back({"rgb555.bmp", Bmp({5, 4, 16, 0, 40, 0, {}}, Rows(5, 4, 16, sixteen))});
    seeds.push_back({"rgb565.bmp", Bmp({5, 4, 16, 3, 40, 0, {0xF800, 0x07E0, 0x001F, 0}}, Rows(5, 4, 16, sixteen))});
    seeds.push_back(
        {"argb4444.bmp", Bmp({5, 4, 16, 3, 108, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}}, Rows(5, 4, 16, sixteen))});
    auto argb = [](uint32_t x, uint32_t y) { return Pixel(x, y); };
    // The fourth byte of each pixel is filled from Pixel's alpha, although this layout declares no
    // alpha mask.
    seeds.push_back({"rgb32.bmp", Bmp({4, 3, 32, 0, 40, 0, {}}, Rows(4, 3, 32, argb))});
    seeds.push_back(
        {"argb32_v4.bmp", Bmp({4, 3, 32, 3, 108, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}}, Rows(4, 3, 32, argb))});
    seeds.push_back(
        {"argb32_v5.bmp", Bmp({4, -3, 32, 3, 124, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}}, Rows(4, 3, 32, argb))});
    seeds.push_back(
        {"r10g10b10.bmp", Bmp({3, 3, 32, 6, 40, 0, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u}}, Rows(3, 3, 32, argb))});
    return seeds;
}

std::vector<Seed> DdsSeeds() {
    struct Layout {
        const char* name;
        uint32_t width, height, mips, flags, fourCC, bits;
        uint32_t masks[4];
        uint32_t caps2;
    };
    const uint32_t kRgb = 0x40, kAlphaPixels = 0x1, kFourCC = 0x4, kLuminance = 0x20000, kAlpha = 0x2;
    const Layout layouts[] = {
        {"dxt1_mips.dds", 8, 8, 4, kFourCC, 0x31545844, 0, {}, 0},
        {"dxt3.dds", 4, 4, 1, kFourCC, 0x33545844, 0, {}, 0},
        {"dxt5_mips.dds", 8, 4, 4, kFourCC, 0x35545844, 0, {}, 0},
        {"dxt1_odd.dds", 5, 3, 1, kFourCC, 0x31545844, 0, {}, 0},
        {"argb_mips.dds", 4, 4, 3, kRgb | kAlphaPixels, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, 0},
        {"xrgb.dds", 3, 2, 1, kRgb, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
        {"rgb24.dds", 3, 2, 1, kRgb, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
        {"r5g6b5.dds", 4, 2, 1, kRgb, 0, 16, {0xF800, 0x07E0, 0x001F, 0}, 0},
        {"a1r5g5b5.dds", 4, 2, 1, kRgb | kAlphaPixels, 0, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0},
        {"a4r4g4b4.dds", 4, 2, 1, kRgb | kAlphaPixels, 0, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0},
        {"l8.dds", 4, 4, 1, kLuminance, 0, 8, {0xFF, 0, 0, 0}, 0},
        {"a8l8.dds", 4, 4, 1, kLuminance | kAlphaPixels, 0, 16, {0xFF, 0, 0, 0xFF00}, 0},
        {"a8.dds", 4, 4, 1, kAlpha, 0, 8, {0, 0, 0, 0xFF}, 0},
        {"a2r10g10b10.dds", 2, 2, 1, kRgb | kAlphaPixels, 0, 32, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u}, 0},
        {"cube_dxt1.dds", 4, 4, 1, kFourCC, 0x31545844, 0, {}, 0xFE00},
    };
    std::vector<Seed> seeds;
    for (const Layout& l : layouts) {
        // A non-zero caps2 stands for a cube map with all six faces, each with its own mip chain:
        // cube_dxt1.dds holds 6 x 8 = 48 bytes.
        uint64_t bytes = LevelBytes(l.width, l.height, l.mips, l.fourCC, l.bits) * (l.caps2 ? 6 : 1);
        seeds.push_back({l.name, Dds(l.width, l.height, l.mips, l.flags, l.fourCC, l.bits, l.masks, l.caps2, bytes)});
    }
    return seeds;
}

std::vector<Seed> PngSeeds() {
    const PngLayout layouts[] = {
        {"grey1.png", PNG_COLOR_TYPE_GRAY, 1, false, false, false, 13, 3},
        {"grey2.png", PNG_COLOR_TYPE_GRAY, 2, false, false, false, 7, 3},
        {"grey4.png", PNG_COLOR_TYPE_GRAY, 4, false, true, false, 5, 3},
        {"grey8.png", PNG_COLOR_TYPE_GRAY, 8, false, false, true, 6, 4},
        {"grey16.png", PNG_COLOR_TYPE_GRAY, 16, true, false, false, 5, 5},
        {"grey_alpha8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, false, 4, 3},
        {"grey_alpha16.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, false, 3, 3},
        {"rgb8.png", PNG_COLOR_TYPE_RGB, 8, false, false, false, 7, 5},
        {"rgb8_key.png", PNG_COLOR_TYPE_RGB, 8, false, true, false, 4, 4},
        {"rgb16.png", PNG_COLOR_TYPE_RGB, 16, false, false, false, 3, 2},
        {"rgba8.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, true, 5, 4},
        {"rgba16_interlaced.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false, false, 9, 9},
        {"rgb8_interlaced.png", PNG_COLOR_TYPE_RGB, 8, true, false, false, 11, 10},
        {"palette1.png", PNG_COLOR_TYPE_PALETTE, 1, false, false, false, 9, 2},
        {"palette2.png", PNG_COLOR_TYPE_PALETTE, 2, false, true, false, 6, 2},
        {"palette4.png", PNG_COLOR_TYPE_PALETTE, 4, true, false, false, 8, 8},
        {"palette8_trns.png", PNG_COLOR_TYPE_PALETTE, 8, false, true, true, 6, 6},
    };
    std::vector<Seed> seeds;
    for (const PngLayout& l : layouts) seeds.push_back({l.name, Png(l)});
    // The signature, a header, then a text chunk whose length says 2 GB, and the end of the file.
    Bytes lying = Png({"", PNG_COLOR_TYPE_GRAY, 8, false, false, false, 16, 16});
    // Keeps the 8-byte signature and the 25-byte header chunk (length, type, 13 bytes of data,
    // CRC) and drops the image.
    lying.resize(8 + 25);
    // The length is big-endian 0x7FFFFFFF, the largest PNG allows, with no data or CRC behind it.
    // FixChecksums leaves it alone, as fewer than 12 bytes remain.
    const uint8_t text[] = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'};
    lying.insert(lying.end(), text, text + sizeof text);
    seeds.push_back({"text_length_2gb.png", lying});
    return seeds;
}

std::vector<Seed> JpegSeeds() {
    // Many sizes are not multiples of the coding block, so edge blocks are partly filled: 33
    // pixels at 4 x 1 sampling go one past a 32-pixel block.
    const JpegLayout layouts[] = {
        {"grey.jpg", JCS_GRAYSCALE, 1, 1, 1, false, false, false, 0, 75, 16, 16},
        {"ycc420.jpg", JCS_RGB, 3, 2, 2, false, false, false, 0, 80, 19, 13},
        {"ycc444.jpg", JCS_RGB, 3, 1, 1, false, true, false, 0, 95, 9, 9},
        {"ycc422.jpg", JCS_RGB, 3, 2, 1, false, false, false, 1, 50, 24, 8},
        {"ycc411_restart.jpg", JCS_RGB, 3, 4, 1, false, false, false, 1, 60, 33, 9},
        {"progressive420.jpg", JCS_RGB, 3, 2, 2, true, false, false, 0, 85, 21, 17},
        {"progressive_grey.jpg", JCS_GRAYSCALE, 1, 1, 1, true, false, false, 0, 70, 12, 20},
        {"cmyk.jpg", JCS_CMYK, 4, 1, 1, false, false, false, 0, 90, 8, 8},
        {"cmyk_progressive.jpg", JCS_CMYK, 4, 1, 1, true, false, false, 0, 90, 8, 8},
        {"low_quality.jpg", JCS_RGB, 3, 2, 2, false, true, false, 0, 5, 16, 16},
        {"arithmetic.jpg", JCS_RGB, 3, 2, 2, false, false, true, 0, 75, 16, 8},
    };
    std::vector<Seed> seeds;
    for (const JpegLayout& l : layouts) seeds.push_back({l.name, Jpeg(l)});
    return seeds;
}

std::vector<Seed> SceneTextures() {
    auto rgb = [](uint32_t x, uint32_t y) { return Pixel(x, y) & 0xFFFFFF; };
    // Dds reads the masks through a pointer, so they need a named array. The three levels of t.dds
    // take 64 + 16 + 4 = 84 bytes.
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    return {
        {"t.bmp", Bmp({4, 4, 24, 0, 40, 0, {}}, Rows(4, 4, 24, rgb))},
        {"t.png", Png({"", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, false, 4, 4})},
        {"t.jpg", Jpeg({"", JCS_RGB, 3, 2, 2, false, false, false, 0, 75, 8, 8})},
        {"t.dds", Dds(4, 4, 3, 0x41, 0, 32, masks, 0, LevelBytes(4, 4, 3, 0, 32))},
    };
}

}  // namespace fuzz_seeds
