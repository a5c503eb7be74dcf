// The image decoders on real files written by ImageMagick, compared with ImageMagick's own
// decoding, and on truncated, corrupt and lying versions of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "platform/device/surface_format.h"
#include "platform/image/image_codec.h"
#include "platform/image/image_pixels.h"
#include "tests/platform/image/image_test_support.h"

using namespace image_test;

namespace {

struct FixtureCase {
    const char* file;
    const char* source;
    const char* options;
    D3DXIMAGE_FILEFORMAT fileFormat;
    D3DFORMAT format;
    UINT levels;
    int tolerance;  // largest channel difference from ImageMagick's decoding
};

const FixtureCase kFixtures[] = {
    {"pal8.bmp", "many", "-alpha off -type palette BMP3:", D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 0},
    {"pal4.bmp", "few", "-alpha off -type palette BMP3:", D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 0},
    {"pal1.bmp", "few", "-alpha off -colors 2 -type palette BMP3:", D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 0},
    {"core.bmp", "few", "-alpha off -type palette BMP2:", D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 0},
    {"v5pal.bmp", "many", "-alpha off -type palette BMP:", D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 0},
    {"rle8.bmp", "many", "-alpha off -type palette -compress RLE BMP3:", D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 0},
    {"rgb24.bmp", "many", "-alpha off -type truecolor BMP3:", D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 0},
    {"rgba32.bmp", "alpha", "-type truecolormatte BMP:", D3DXIFF_BMP, D3DFMT_A8R8G8B8, 1, 0},
    {"rgb565.bmp", "few", "-alpha off -define bmp:subtype=RGB565 BMP:", D3DXIFF_BMP, D3DFMT_R5G6B5, 1, 0},
    {"rgb555.bmp", "few", "-alpha off -define bmp:subtype=RGB555 BMP:", D3DXIFF_BMP, D3DFMT_X1R5G5B5, 1, 0},
    // ImageMagick widens 4-bit channels by shifting (15 -> 240); we scale them (15 -> 255).
    {"argb4444.bmp", "alpha", "-define bmp:subtype=ARGB4444 BMP:", D3DXIFF_BMP, D3DFMT_A4R4G4B4, 1, 15},
    {"photo.jpg", "many", "-quality 95 JPG:", D3DXIFF_JPG, D3DFMT_X8R8G8B8, 1, 2},
    {"grey.jpg", "many", "-colorspace gray -quality 90 JPG:", D3DXIFF_JPG, D3DFMT_X8R8G8B8, 1, 2},
    {"progressive.jpg", "many", "-interlace JPEG -quality 90 JPG:", D3DXIFF_JPG, D3DFMT_X8R8G8B8, 1, 2},
    {"cmyk.jpg", "many", "-colorspace CMYK -quality 95 JPG:", D3DXIFF_JPG, D3DFMT_X8R8G8B8, 1, 3},
    {"rgba.png", "alpha", "PNG32:", D3DXIFF_PNG, D3DFMT_A8R8G8B8, 1, 0},
    {"rgb.png", "many", "-alpha off PNG24:", D3DXIFF_PNG, D3DFMT_X8R8G8B8, 1, 0},
    {"palette.png", "few", "-alpha off PNG8:", D3DXIFF_PNG, D3DFMT_X8R8G8B8, 1, 0},
    {"palette_trns.png", "alpha", "PNG8:", D3DXIFF_PNG, D3DFMT_A8R8G8B8, 1, 0},
    {"grey.png", "many", "-colorspace gray -type grayscale PNG:", D3DXIFF_PNG, D3DFMT_X8R8G8B8, 1, 0},
    {"deep.png", "alpha", "-depth 16 PNG64:", D3DXIFF_PNG, D3DFMT_A8R8G8B8, 1, 1},
    {"grey_alpha.png", "alpha", "-colorspace gray -type grayscalealpha PNG:", D3DXIFF_PNG, D3DFMT_A8R8G8B8, 1, 0},
    {"bilevel.png", "few", "-alpha off -type bilevel PNG:", D3DXIFF_PNG, D3DFMT_X8R8G8B8, 1, 0},
    {"interlaced.png", "many", "-interlace PNG -alpha off PNG24:", D3DXIFF_PNG, D3DFMT_X8R8G8B8, 1, 0},
    {"dxt1.dds", "square", "-alpha off -define dds:compression=dxt1 DDS:", D3DXIFF_DDS, D3DFMT_DXT1, 4, 3},
    {"dxt5.dds", "square", "-define dds:compression=dxt5 DDS:", D3DXIFF_DDS, D3DFMT_DXT5, 4, 3},
    {"argb.dds", "square", "-define dds:compression=none DDS:", D3DXIFF_DDS, D3DFMT_A8R8G8B8, 4, 0},
    {"rgb.dds", "square", "-alpha off -define dds:compression=none DDS:", D3DXIFF_DDS, D3DFMT_X8R8G8B8, 4, 0},
};

const FixtureCase& Named(const std::string& file) {
    for (const FixtureCase& k : kFixtures)
        if (file == k.file) return k;
    return kFixtures[0];
}

class ImageFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    }

    // The fixture's bytes, made on first use.
    Bytes Fixture(const FixtureCase& k) {
        std::string path = PathOf(k.file);
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(MakeFixture(k.source, k.options, k.file)) << k.file;
        }
        return ReadBytes(path);
    }
};

ArgbImage ToArgb(const ImageLevel& level) {
    ArgbImage argb;
    EXPECT_EQ(ReadArgb(level.bits.data(), level.pitch, level.format, level.width, level.height, nullptr, &argb), S_OK);
    return argb;
}

// Largest channel difference between our level 0 and ImageMagick's RGBA decoding.
int LargestDifference(const ArgbImage& ours, const Bytes& rgba) {
    if (rgba.size() != ours.pixels.size() * 4) return 1000;
    int largest = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        uint32_t c = ours.pixels[i];
        int channels[4] = {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255), int(c >> 24)};
        for (int k = 0; k < 4; ++k) largest = std::max(largest, std::abs(channels[k] - int(rgba[i * 4 + k])));
    }
    return largest;
}

TEST_F(ImageFixtures, DecodesFilesOfEveryFormatLikeImageMagick) {
    for (const FixtureCase& k : kFixtures) {
        SCOPED_TRACE(k.file);
        Bytes bytes = Fixture(k);
        ASSERT_FALSE(bytes.empty());
        DecodedImage image;
        ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &image), S_OK);
        EXPECT_EQ(image.fileFormat, k.fileFormat);
        EXPECT_EQ(image.Format(), k.format);
        EXPECT_EQ(image.levels.size(), k.levels);
        int w = 0, h = 0;
        SourceFile(k.source, &w, &h);
        EXPECT_EQ(image.Width(), UINT(w));
        EXPECT_EQ(image.Height(), UINT(h));
        EXPECT_LE(LargestDifference(ToArgb(image.levels[0]), ReferenceRgba(k.file)), k.tolerance);
    }
}

TEST_F(ImageFixtures, TopDownBitmapMatchesBottomUp) {
    const FixtureCase& k = Named("rgb24.bmp");
    Bytes bottomUp = Fixture(k);
    ASSERT_GT(bottomUp.size(), 54u);
    // Same file with a negative height and the rows in reverse order.
    Bytes topDown = bottomUp;
    int32_t height;
    std::memcpy(&height, &topDown[22], 4);
    int32_t negative = -height;
    std::memcpy(&topDown[22], &negative, 4);
    uint32_t offset;
    std::memcpy(&offset, &topDown[10], 4);
    int32_t width;
    std::memcpy(&width, &topDown[18], 4);
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&topDown[offset + y * stride], &bottomUp[offset + (height - 1 - y) * stride], stride);
    DecodedImage a, b;
    ASSERT_EQ(DecodeImage(bottomUp.data(), bottomUp.size(), &a), S_OK);
    ASSERT_EQ(DecodeImage(topDown.data(), topDown.size(), &b), S_OK);
    EXPECT_EQ(a.levels[0].bits, b.levels[0].bits);
}

TEST_F(ImageFixtures, DdsMipLevelsAreTheFilesOwn) {
    Bytes bytes = Fixture(Named("argb.dds"));  // 8x8 with levels 4x4, 2x2, 1x1
    DecodedImage image;
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &image), S_OK);
    ASSERT_EQ(image.levels.size(), 4u);
    const UINT sides[4] = {8, 4, 2, 1};
    size_t at = 128;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.levels[i].width, sides[i]);
        ASSERT_LE(at + image.levels[i].bits.size(), bytes.size());
        EXPECT_EQ(std::memcmp(image.levels[i].bits.data(), &bytes[at], image.levels[i].bits.size()), 0);
        at += image.levels[i].bits.size();
    }
}

void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// Damaged copies of each fixture: every one must fail, none may crash (the tests run under ASan).
TEST_F(ImageFixtures, TruncatedCorruptAndLyingFilesFail) {
    for (const FixtureCase& k : kFixtures) {
        SCOPED_TRACE(k.file);
        Bytes good = Fixture(k);
        ASSERT_GT(good.size(), 40u);
        std::vector<std::pair<std::string, Bytes>> bad;
        bad.push_back({"empty", Bytes(good.begin(), good.begin() + 2)});
        bad.push_back({"header only", Bytes(good.begin(), good.begin() + 30)});
        bad.push_back({"half", Bytes(good.begin(), good.begin() + good.size() / 2)});
        bad.push_back({"all but 3 bytes", Bytes(good.begin(), good.end() - 3)});
        Bytes lying = good;
        if (k.fileFormat == D3DXIFF_BMP && lying[14] != 12) {
            Put32(lying, 18, 16384);  // claims 16384 x 16384 pixels with a few bytes of data
            Put32(lying, 22, 16384);
            bad.push_back({"huge size", lying});
            lying = good;
            Put32(lying, 18, 0x7FFFFFFF);  // width whose row size overflows
            bad.push_back({"overflowing width", lying});
        } else if (k.fileFormat == D3DXIFF_BMP) {
            Put16(lying, 18, 0xFFFF);
            Put16(lying, 20, 0xFFFF);
            bad.push_back({"huge core size", lying});
        } else if (k.fileFormat == D3DXIFF_DDS) {
            Put32(lying, 12, 16384);
            Put32(lying, 16, 16384);
            bad.push_back({"huge size", lying});
            lying = good;
            Put32(lying, 28, 0xFFFFFFFF);  // an absurd mip count, and a width the data does not hold
            Put32(lying, 12, 7000);
            bad.push_back({"wider than its data", lying});
        } else if (k.fileFormat == D3DXIFF_PNG) {
            lying[16] ^= 0x40;  // width changed without fixing the header's checksum
            bad.push_back({"bad checksum", lying});
        } else if (k.fileFormat == D3DXIFF_JPG) {
            // The frame header's height and width: 4000 x 4000 from a few hundred bytes of data.
            for (size_t i = 2; i + 8 < lying.size(); ++i) {
                if (lying[i] == 0xFF && (lying[i + 1] == 0xC0 || lying[i + 1] == 0xC2)) {
                    lying[i + 5] = 0x0F;
                    lying[i + 6] = 0xA0;
                    lying[i + 7] = 0x0F;
                    lying[i + 8] = 0xA0;
                    break;
                }
            }
            bad.push_back({"huge frame", lying});
            lying = good;
            for (size_t i = 2; i + 1 < lying.size(); ++i) {
                if (lying[i] == 0xFF && lying[i + 1] == 0xC4) {  // a Huffman table made nonsense
                    std::memset(&lying[i + 4], 0xFF, 17);
                    break;
                }
            }
            bad.push_back({"bad huffman table", lying});
        }
        for (const auto& [what, bytes] : bad) {
            DecodedImage image;
            EXPECT_TRUE(FAILED(DecodeImage(bytes.data(), bytes.size(), &image))) << what;
            EXPECT_TRUE(image.levels.empty()) << what;
        }
    }
}

TEST_F(ImageFixtures, PaletteIndexOutOfRangeFails) {
    Bytes bytes = Fixture(Named("pal8.bmp"));  // 8-bit indices
    ASSERT_EQ(bytes[28], 8);
    Put32(bytes, 46, 1);  // only one palette entry, while the pixels use more
    DecodedImage image;
    EXPECT_EQ(DecodeImage(bytes.data(), bytes.size(), &image), D3DXERR_INVALIDDATA);
    // The decoder itself leaves nothing behind either, although it fails after its first row.
    EXPECT_EQ(DecodeBmp(bytes.data(), bytes.size(), &image), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(image.levels.empty());
}

// Random damage anywhere in each file: any result is allowed but a crash, a leak or a read
// outside the data (checked by the sanitizers).
TEST_F(ImageFixtures, RandomDamageNeverCrashes) {
    std::mt19937 random(1234);
    for (const FixtureCase& k : kFixtures) {
        SCOPED_TRACE(k.file);
        Bytes good = Fixture(k);
        for (int round = 0; round < 150; ++round) {
            Bytes bytes = good;
            int changes = 1 + int(random() % 4);
            for (int c = 0; c < changes; ++c) bytes[random() % bytes.size()] = uint8_t(random());
            if (round % 5 == 0) bytes.resize(random() % bytes.size() + 1);
            DecodedImage image;
            HRESULT hr = DecodeImage(bytes.data(), bytes.size(), &image);
            if (SUCCEEDED(hr)) {
                ASSERT_FALSE(image.levels.empty());
                EXPECT_EQ(image.levels[0].bits.size(),
                          FormatSize(image.levels[0].format, image.levels[0].width, image.levels[0].height));
            }
        }
    }
}

TEST(ImageCodec, UnknownContentIsInvalidWhateverTheName) {
    const char* texts[] = {"", "B", "GIF89a......", "P6\n1 1\n255\n\xFF\xFF\xFF", "DDS"};
    for (const char* t : texts) {
        DecodedImage image;
        EXPECT_EQ(DecodeImage(reinterpret_cast<const uint8_t*>(t), std::strlen(t), &image), D3DXERR_INVALIDDATA) << t;
    }
    DecodedImage image;
    EXPECT_EQ(DecodeImageFile("/nonexistent/pelmo/material", &image), D3DERR_NOTAVAILABLE);
}

// A hand-made RLE4 bitmap (ImageMagick does not write them): 4 x 2 pixels with a run, an
// absolute run and an end-of-line, bottom-up.
TEST(ImageCodec, Rle4Bitmap) {
    Bytes b(14 + 40 + 16 * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, 40);
    Put32(b, 18, 4);
    Put32(b, 22, 2);
    Put16(b, 26, 1);
    Put16(b, 28, 4);
    Put32(b, 30, 2);  // BI_RLE4
    for (uint32_t i = 0; i < 16; ++i) Put32(b, 54 + i * 4, i * 0x111111u);
    Put32(b, 10, uint32_t(b.size()));
    const uint8_t data[] = {
        4, 0x12,              // bottom row: 1 2 1 2
        0, 0,                 // end of line
        0, 4,    0x34, 0x56,  // top row, absolute: 3 4 5 6
        0, 1,                 // end of bitmap
    };
    b.insert(b.end(), data, data + sizeof data);
    DecodedImage image;
    ASSERT_EQ(DecodeImage(b.data(), b.size(), &image), S_OK);
    ArgbImage argb = ToArgb(image.levels[0]);
    const uint32_t expected[8] = {3, 4, 5, 6, 1, 2, 1, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(argb.pixels[i], 0xFF000000u | expected[i] * 0x111111u) << i;

    // The same stream without its end-of-bitmap mark is truncated.
    b.resize(b.size() - 2);
    EXPECT_EQ(DecodeImage(b.data(), b.size(), &image), D3DXERR_INVALIDDATA);
}

// Hand-made uncompressed 16-bit DDS files (ImageMagick writes only 24- and 32-bit ones).
TEST(ImageCodec, SixteenBitDdsKeepsItsFormat) {
    struct Case {
        uint32_t flags, r, g, b, a;
        D3DFORMAT format;
    } cases[] = {
        {0x40, 0xF800, 0x07E0, 0x001F, 0, D3DFMT_R5G6B5},
        {0x41, 0x7C00, 0x03E0, 0x001F, 0x8000, D3DFMT_A1R5G5B5},
        {0x41, 0x0F00, 0x00F0, 0x000F, 0xF000, D3DFMT_A4R4G4B4},
        {0x41, 0x000F, 0x00F0, 0x0F00, 0xF000, D3DFMT_A8R8G8B8},  // A4B4G4R4: decoded through the masks
    };
    for (const Case& k : cases) {
        Bytes b(128 + 4 * 2 * 2, 0);
        std::memcpy(&b[0], "DDS ", 4);
        Put32(b, 4, 124);
        Put32(b, 8, 0x1007);
        Put32(b, 12, 2);  // height
        Put32(b, 16, 4);  // width
        Put32(b, 76, 32);
        Put32(b, 80, k.flags);
        Put32(b, 88, 16);
        Put32(b, 92, k.r);
        Put32(b, 96, k.g);
        Put32(b, 100, k.b);
        Put32(b, 104, k.a);
        for (int i = 0; i < 8; ++i) Put16(b, 128 + i * 2, uint16_t(0xFFFF));
        DecodedImage image;
        ASSERT_EQ(DecodeImage(b.data(), b.size(), &image), S_OK);
        EXPECT_EQ(image.Format(), k.format);
        ArgbImage argb = ToArgb(image.levels[0]);
        EXPECT_EQ(argb.pixels[7], 0xFFFFFFFFu);
    }
}

}  // namespace

namespace {

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBig32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// A PNG chunk with its length and checksum; `length` may lie about the data that follows.
void PngChunk(Bytes& png, const char* type, const Bytes& data, uint32_t length) {
    PutBig32(png, length);
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, Crc32(&png[start], png.size() - start));
}

Bytes PngHeader(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig32(ihdr, width);
    PutBig32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
    PngChunk(png, "IHDR", ihdr, 13);
    return png;
}

}  // namespace

// Images the device can hold decode, whatever their number of pixels; only a side over 16384 is
// refused before anything is read.
TEST_F(ImageFixtures, BigValidImagesDecode) {
    Bytes rows(size_t(8192) * (1 + 8192), 0x80);  // grey 128, each row after its filter byte 0
    for (size_t y = 0; y < 8192; ++y) rows[y * (1 + 8192)] = 0;
    uLongf packedSize = compressBound(uLong(rows.size()));
    Bytes packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 9), Z_OK);
    packed.resize(packedSize);
    rows = {};
    Bytes bytes = PngHeader(8192, 8192);
    PngChunk(bytes, "IDAT", packed, uint32_t(packed.size()));
    PngChunk(bytes, "IEND", {}, 0);
    DecodedImage image;
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &image), S_OK);
    EXPECT_EQ(image.Width(), 8192u);
    EXPECT_EQ(image.Height(), 8192u);
    EXPECT_EQ(image.levels[0].bits[4 * 8191 * 8192 + 1], 0x80);
    image.levels.clear();

    // 16385 pixels wide: more than any texture.
    Bytes wide = PngHeader(16385, 1);
    PngChunk(wide, "IEND", {}, 0);
    EXPECT_EQ(DecodeImage(wide.data(), wide.size(), &image), D3DXERR_INVALIDDATA);
}

namespace {

// An 8-bit RGB (3) or RGBA (4) PNG of the given pixels, each row under the filter (y + shift) % 5
// (none, sub, up, average, Paeth, filtered here by the book), its image data in chunks of `piece`
// bytes, a text chunk before them. `damage` changes the filtered rows before they are compressed.
Bytes FilteredPng(uint32_t w, uint32_t h, int channels, const Bytes& pixels, int shift, size_t piece,
                  const std::function<void(Bytes&)>& damage = nullptr) {
    const size_t row = size_t(w) * channels;
    Bytes filtered;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t filter = uint8_t((y + shift) % 5);
        filtered.push_back(filter);
        for (size_t i = 0; i < row; ++i) {
            const int x = pixels[y * row + i], a = i >= size_t(channels) ? pixels[y * row + i - channels] : 0;
            const int b = y > 0 ? pixels[(y - 1) * row + i] : 0;
            const int c = y > 0 && i >= size_t(channels) ? pixels[(y - 1) * row + i - channels] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            filtered.push_back(uint8_t(x - predicted[filter]));
        }
    }
    if (damage) damage(filtered);
    uLongf packedSize = compressBound(uLong(filtered.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), 6), Z_OK);
    packed.resize(packedSize);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig32(ihdr, w);
    PutBig32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
    PngChunk(png, "IHDR", ihdr, 13);
    const char note[] = "Comment\0made by the test";
    PngChunk(png, "tEXt", Bytes(note, note + sizeof note - 1), uint32_t(sizeof note - 1));
    for (size_t at = 0; at < packed.size(); at += piece) {
        Bytes part(packed.begin() + long(at), packed.begin() + long(std::min(packed.size(), at + piece)));
        PngChunk(png, "IDAT", part, uint32_t(part.size()));
    }
    PngChunk(png, "IEND", {}, 0);
    return png;
}

}  // namespace

// 8-bit RGB and RGBA files take a route of their own past libpng (libdeflate inflating, the filters
// undone here): every filter, rows of one pixel and more, image data in one chunk or many, and a
// texture's level as the target all give the file's pixels; damaged image data fails as in libpng.
TEST(ImageCodec, RgbAndRgbaPngsDecodeThroughEveryFilter) {
    std::mt19937 random(99);
    struct Case {
        uint32_t w, h;
        int channels;
        size_t piece;
    } cases[] = {{1, 7, 3, 1 << 20}, {13, 11, 3, 7}, {13, 11, 4, 1 << 20}, {64, 9, 3, 100}, {5, 5, 4, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << "x" << k.channels << " in chunks of " << k.piece);
        Bytes pixels(size_t(k.w) * k.h * k.channels);
        for (uint8_t& b : pixels) b = uint8_t(random());
        for (int shift = 0; shift < 5; ++shift) {
            Bytes png = FilteredPng(k.w, k.h, k.channels, pixels, shift, k.piece);
            DecodedImage image;
            ASSERT_EQ(DecodeImage(png.data(), png.size(), &image), S_OK);
            ASSERT_EQ(image.Format(), k.channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
            const ImageLevel& level = image.levels[0];
            for (uint32_t y = 0; y < k.h; ++y)
                for (uint32_t x = 0; x < k.w; ++x) {
                    const uint8_t* in = &pixels[(size_t(y) * k.w + x) * k.channels];
                    const uint8_t* got = &level.bits[size_t(y) * level.pitch + x * 4];
                    const uint8_t want[4] = {in[2], in[1], in[0], uint8_t(k.channels == 4 ? in[3] : 0xFF)};
                    ASSERT_EQ(std::memcmp(got, want, 4), 0) << "pixel " << x << ", " << y;
                }
        }
    }
    // Damaged image data with right checksums: a filter that does not exist, a row too few, a row
    // too many, deflate data cut short.
    Bytes pixels(13 * 11 * 3, 0x5A);
    const std::pair<const char*, std::function<void(Bytes&)>> damages[] = {
        {"filter 5", [](Bytes& rows) { rows[40] = 5; }},
        {"a row too few", [](Bytes& rows) { rows.erase(rows.end() - 40, rows.end()); }},
        {"a row too many", [](Bytes& rows) { rows.insert(rows.end(), 40, 0); }},
    };
    for (const auto& [what, damage] : damages) {
        Bytes png = FilteredPng(13, 11, 3, pixels, 0, 1 << 20, damage);
        DecodedImage image;
        EXPECT_EQ(DecodeImage(png.data(), png.size(), &image), D3DXERR_INVALIDDATA) << what;
        EXPECT_TRUE(image.levels.empty()) << what;
    }
    Bytes cut = FilteredPng(13, 11, 3, pixels, 0, 1 << 20);
    const char* idatType = "IDAT";
    const size_t idat = size_t(std::search(cut.begin(), cut.end(), idatType, idatType + 4) - cut.begin()) - 4;
    ASSERT_LT(idat, cut.size());
    const uint32_t length = uint32_t(cut[idat]) << 24 | cut[idat + 1] << 16 | cut[idat + 2] << 8 | cut[idat + 3];
    Bytes shorter(cut.begin(), cut.begin() + long(idat));
    PngChunk(shorter, "IDAT", Bytes(cut.begin() + long(idat) + 8, cut.begin() + long(idat) + 8 + length / 2),
             length / 2);
    PngChunk(shorter, "IEND", {}, 0);
    DecodedImage image;
    EXPECT_EQ(DecodeImage(shorter.data(), shorter.size(), &image), D3DXERR_INVALIDDATA) << "deflate cut short";
}

// Sizes claimed by headers are checked against what the data can decode to, and a chunk length
// of 2 GB in a 41-byte file is an error at once (with every PNG fixture still decoding, above).
TEST_F(ImageFixtures, HeadersClaimingMoreThanTheDataHoldsFail) {
    Bytes text = PngHeader(16, 16);  // then a text chunk's length and type, and the file ends
    PutBig32(text, 0x7FFFFFFF);
    text.insert(text.end(), {'t', 'E', 'X', 't'});
    ASSERT_EQ(text.size(), 41u);
    DecodedImage image;
    EXPECT_EQ(DecodeImage(text.data(), text.size(), &image), D3DXERR_INVALIDDATA);

    // 16384 x 16384 grey from 100 bytes of image data: deflate cannot inflate that far.
    Bytes huge = PngHeader(16384, 16384);
    PngChunk(huge, "IDAT", Bytes(100, 0), 100);
    PngChunk(huge, "IEND", {}, 0);
    EXPECT_EQ(DecodeImage(huge.data(), huge.size(), &image), D3DXERR_INVALIDDATA);

    // An RLE bitmap whose few runs would be stretched over 4096 x 4096 pixels.
    Bytes rle = Fixture(Named("rle8.bmp"));
    ASSERT_EQ(rle[30], 1) << "not RLE8";
    Put32(rle, 18, 4096);
    Put32(rle, 22, 4096);
    EXPECT_EQ(DecodeImage(rle.data(), rle.size(), &image), D3DXERR_INVALIDDATA);
}

namespace {

// A 16 x 16 grey JPEG written by libjpeg: arithmetic-coded, or progressive with the given scans.
std::vector<uint8_t> GreyJpeg(bool arithmetic, const std::vector<jpeg_scan_info>& scans = {}) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (!scans.empty()) {
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(16, 0x40);
    while (info.next_scanline < 16) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace

// Arithmetic coding codes long runs of zeros in a small fraction of a bit each, so no size check
// can bound what such a file decodes to; the libjpeg of the original's time did not read it either.
TEST(ImageCodec, ArithmeticCodedJpegIsRefused) {
    for (const bool arithmetic : {false, true}) {
        std::vector<uint8_t> file = GreyJpeg(arithmetic);
        DecodedImage image;
        EXPECT_EQ(DecodeImage(file.data(), file.size(), &image), arithmetic ? D3DXERR_INVALIDDATA : S_OK) << arithmetic;
    }
}

// Every scan of a progressive file passes over the image again, so a file of many small scans
// costs time out of all proportion to its size: past 500 scans the decode stops. Each coefficient
// sent one bit at a time (eleven successive-approximation scans each) makes 704 scans; the same
// coefficients in one band each make 64, which decode.
TEST(ImageCodec, ProgressiveJpegOfTooManyScansIsRefused) {
    for (const bool bitByBit : {false, true}) {
        std::vector<jpeg_scan_info> scans;
        const int top = bitByBit ? 10 : 0;
        for (int k = 0; k < 64; ++k)
            for (int al = top; al >= 0; --al) scans.push_back({1, {0}, k, k, al == top ? 0 : al + 1, al});
        std::vector<uint8_t> file = GreyJpeg(false, scans);
        DecodedImage image;
        EXPECT_EQ(DecodeImage(file.data(), file.size(), &image), bitByBit ? D3DXERR_INVALIDDATA : S_OK)
            << scans.size() << " scans";
    }
}
