// The web build's own image code, run natively against the native build's: the stb_image JPEG and
// PNG decoders against libjpeg and libpng on ImageMagick's files, and our S3TC block coder against
// libsquish (decoding identical, encoding close to its cluster fit).
#include <gtest/gtest.h>

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/device/dxt_blocks.h"
#include "platform/image/decoded_image.h"
#include "platform/image/image_pixels.h"
#include "tests/platform/image/image_test_support.h"

// image_stb_web.cpp, compiled into this test under these names.
HRESULT WebDecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out);
HRESULT WebDecodePng(const uint8_t* data, size_t size, DecodedImage* out);

namespace {

using namespace image_test;

// One fixture and how to make it. MakeFixture writes the picture named by source through convert
// with options, and the result stays in the work directory under file. Both decoder tests create a
// missing fixture themselves, so they can run alone or in either order.
struct WebCase {
    const char* file;
    const char* source;
    const char* options;
    int tolerance;  // largest channel difference from the native decoder
};

// The native decoders' fixtures of image_codec_test: PNG is lossless and decodes the same but for
// 16-bit channels (stb cuts them to 8 bits, libpng rounds); JPEG decoders differ in their
// rounding.
const WebCase kWebCases[] = {
    {"photo.jpg", "many", "-quality 95 JPG:", 3},
    {"grey.jpg", "many", "-colorspace gray -quality 90 JPG:", 3},
    {"progressive.jpg", "many", "-interlace JPEG -quality 90 JPG:", 3},
    {"rgba.png", "alpha", "PNG32:", 0},
    {"rgb.png", "many", "-alpha off PNG24:", 0},
    {"palette.png", "few", "-alpha off PNG8:", 0},
    {"palette_trns.png", "alpha", "PNG8:", 0},
    {"grey.png", "many", "-colorspace gray -type grayscale PNG:", 0},
    {"deep.png", "alpha", "-depth 16 PNG64:", 1},
    {"grey_alpha.png", "alpha", "-colorspace gray -type grayscalealpha PNG:", 0},
    {"bilevel.png", "few", "-alpha off -type bilevel PNG:", 0},
    {"interlaced.png", "many", "-interlace PNG -alpha off PNG24:", 0},
};

// Runs each fixture through both decoders and compares the raw bytes of level 0. Format and
// dimensions are asserted first, because a byte-by-byte difference only means something when both
// sides have the same layout.
TEST(WebDecoders, DecodeLikeTheNativeDecoders) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    for (const WebCase& k : kWebCases) {
        SCOPED_TRACE(k.file);
        if (!std::filesystem::exists(PathOf(k.file))) {
            ASSERT_TRUE(MakeFixture(k.source, k.options, k.file));
        }
        Bytes bytes = ReadBytes(PathOf(k.file));
        // A JPEG file starts with the marker byte 0xFF and a PNG with 0x89, so the first byte
        // picks the decoder pair. The size check keeps the index valid when the file could not be
        // read.
        const bool jpeg = bytes.size() > 2 && bytes[0] == 0xFF;
        DecodedImage native, web;
        ASSERT_EQ((jpeg ? DecodeJpeg : DecodePng)(bytes.data(), bytes.size(), &native), S_OK);
        ASSERT_EQ((jpeg ? WebDecodeJpeg : WebDecodePng)(bytes.data(), bytes.size(), &web), S_OK);
        EXPECT_EQ(web.fileFormat, native.fileFormat);
        ASSERT_EQ(web.Format(), native.Format());
        ASSERT_EQ(web.Width(), native.Width());
        ASSERT_EQ(web.Height(), native.Height());
        ASSERT_EQ(web.levels.size(), 1u);
        const std::vector<uint8_t>& a = native.levels[0].bits;
        const std::vector<uint8_t>& b = web.levels[0].bits;
        // The loop below indexes b with positions of a, so unequal sizes must end the test here.
        ASSERT_EQ(a.size(), b.size());
        int largest = 0;
        for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(largest, k.tolerance);
    }
}

// Each decoder must answer D3DXERR_INVALIDDATA for a cut-off file, for the other format's file and
// for no data.
TEST(WebDecoders, DamagedFilesFail) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    for (const char* file : {"photo.jpg", "rgb.png"}) {
        SCOPED_TRACE(file);
        // The result is dereferenced without comparing it to the end, so each name in the list
        // above must also be in kWebCases.
        const WebCase* k = std::find_if(std::begin(kWebCases), std::end(kWebCases),
                                        [&](const WebCase& c) { return std::string(c.file) == file; });
        if (!std::filesystem::exists(PathOf(file))) {
            ASSERT_TRUE(MakeFixture(k->source, k->options, file));
        }
        Bytes bytes = ReadBytes(PathOf(file));
        auto decode = bytes[0] == 0xFF ? WebDecodeJpeg : WebDecodePng;
        DecodedImage image;
        // For the PNG, 20 bytes hold the 8-byte signature, the length and type of the IHDR chunk
        // and the 4-byte width, so the data stops before the height.
        EXPECT_EQ(decode(bytes.data(), 20, &image), D3DXERR_INVALIDDATA);
        EXPECT_TRUE(image.levels.empty());
        // The other format's signature, or none at all.
        auto other = bytes[0] == 0xFF ? WebDecodePng : WebDecodeJpeg;
        EXPECT_EQ(other(bytes.data(), bytes.size(), &image), D3DXERR_INVALIDDATA);
        EXPECT_EQ(decode(nullptr, 0, &image), D3DXERR_INVALIDDATA);
    }
}

// ---- S3TC blocks ----------------------------------------------------------------------------------

struct KindCase {
    DxtKind kind;
    int squishFlags;
    // Encoded size of one 4x4 block: DXT1 has just the 8-byte colour part, the other two kinds put
    // 8 bytes of alpha before it.
    int bytes;
};
const KindCase kKinds[] = {
    {DxtKind::Dxt1, squish::kDxt1, 8}, {DxtKind::Dxt3, squish::kDxt3, 16}, {DxtKind::Dxt5, squish::kDxt5, 16}};

// Any bit pattern is a valid S3TC block, so random bytes serve as input. The fixed seed makes a
// reported block number reproducible.
TEST(DxtBlocks, DecodeExactlyAsLibsquish) {
    std::mt19937 random(7);
    for (const KindCase& k : kKinds) {
        for (int n = 0; n < 20000; ++n) {
            uint8_t block[16];
            for (int i = 0; i < k.bytes; ++i) block[i] = uint8_t(random());
            // In a DXT1 block, bytes 0-1 and 2-3 are the two endpoint colours. When the first is
            // not greater than the second, the block has three colours plus transparent black;
            // random bytes would give the equal case only about once in 65536 blocks.
            if (n % 4 == 0) std::copy(block, block + 2, block + 2);  // equal endpoints
            uint8_t ours[64], theirs[64];
            DecodeDxtBlock(block, k.kind, ours);
            squish::Decompress(theirs, block, k.squishFlags);
            ASSERT_TRUE(std::equal(ours, ours + 64, theirs)) << int(k.kind) << " block " << n;
        }
    }
}

// DXT2 and DXT4 are the premultiplied-alpha variants of DXT3 and DXT5. Their block layout is the
// same, so they share a kind.
TEST(DxtBlocks, KindOfEveryFormat) {
    EXPECT_EQ(DxtKindOf(D3DFMT_DXT1), DxtKind::Dxt1);
    EXPECT_EQ(DxtKindOf(D3DFMT_DXT2), DxtKind::Dxt3);
    EXPECT_EQ(DxtKindOf(D3DFMT_DXT3), DxtKind::Dxt3);
    EXPECT_EQ(DxtKindOf(D3DFMT_DXT4), DxtKind::Dxt5);
    EXPECT_EQ(DxtKindOf(D3DFMT_DXT5), DxtKind::Dxt5);
}

// Squared error of a block's decoding over the pixels in mask (colour, and alpha unless DXT1).
double BlockError(const uint8_t* rgba, const uint8_t* decoded, int mask, DxtKind kind) {
    double error = 0;
    for (int i = 0; i < 16; ++i) {
        // Bit i of the mask stands for pixel i, counted row by row. Pixels outside the image add
        // no error, whatever the encoder made of them.
        if (!(mask >> i & 1)) continue;
        for (int c = 0; c < (kind == DxtKind::Dxt1 ? 3 : 4); ++c) {
            double d = double(rgba[4 * i + c]) - double(decoded[4 * i + c]);
            error += d * d;
        }
    }
    return error;
}

// Blocks as textures have them: smooth ramps with noise, two-colour edges, flat colour, and random.
void MakeBlock(std::mt19937& random, int style, uint8_t rgba[64]) {
    std::uniform_int_distribution<int> byte(0, 255), noise(-6, 6);
    int a[4], b[4];
    for (int c = 0; c < 4; ++c) a[c] = byte(random), b[c] = byte(random);
    for (int i = 0; i < 16; ++i) {
        int x = i % 4, y = i / 4;
        for (int c = 0; c < 4; ++c) {
            int v = 0;
            // x + y runs from 0 at the top left to 6 at the bottom right, so the ramp goes exactly
            // from a to b. With a = 10 and b = 70, a pixel with x + y = 3 gets 40 before the
            // noise.
            if (style == 0) v = a[c] + (b[c] - a[c]) * (x + y) / 6 + noise(random);
            // A diagonal edge: the ten pixels with x + y below 4 take a, the other six take b.
            if (style == 1) v = (x + y < 4) ? a[c] : b[c];
            if (style == 2) v = a[c];
            if (style == 3) v = byte(random);
            // Noise can leave the byte range, and without the clamp 261 would wrap to 5.
            rgba[4 * i + c] = uint8_t(std::clamp(v, 0, 255));
        }
    }
}

// Errors are summed over 500 blocks for each kind and style, so a single block may come out worse
// than libsquish's as long as the total stays within the limit.
TEST(DxtBlocks, EncodingIsCloseToLibsquishClusterFit) {
    std::mt19937 random(11);
    for (const KindCase& k : kKinds) {
        for (int style = 0; style < 4; ++style) {
            SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " style " << style);
            double ours = 0, theirs = 0;
            for (int n = 0; n < 500; ++n) {
                uint8_t rgba[64];
                MakeBlock(random, style, rgba);
                // MakeBlock gives random alpha, but BlockError ignores alpha for DXT1. Opaque
                // pixels keep this comparison to colour alone; transparency has its own test
                // below.
                if (k.kind == DxtKind::Dxt1)
                    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = 255;
                // 0x0777 sets bits 0-2, 4-6 and 8-10: the left three columns of the top three
                // rows, nine pixels in all.
                const int mask = n % 5 == 0 ? 0x0777 : 0xFFFF;  // a block at the image's corner
                uint8_t block[16], decoded[64];
                EncodeDxtBlock(rgba, mask, k.kind, block);
                DecodeDxtBlock(block, k.kind, decoded);
                // Our error has to be added before libsquish runs, because block and decoded are
                // reused for its result.
                ours += BlockError(rgba, decoded, mask, k.kind);
                squish::CompressMasked(rgba, mask, block, k.squishFlags | squish::kColourClusterFit);
                squish::Decompress(decoded, block, k.squishFlags);
                theirs += BlockError(rgba, decoded, mask, k.kind);
            }
            // Measured: 1.0 to 1.2 times libsquish's error, by style.
            EXPECT_LE(ours, theirs * 1.3) << ours << " against " << theirs;
        }
    }
}

TEST(DxtBlocks, Dxt1KeepsTransparentPixelsTransparent) {
    std::mt19937 random(3);
    for (int n = 0; n < 200; ++n) {
        uint8_t rgba[64];
        MakeBlock(random, n % 4, rgba);
        // DXT1 alpha is either 0 or 255, so only these values can be expected back exactly. Since
        // 7 leaves 1 when divided by 3, each third pixel is transparent, and n shifts the pattern:
        // for n = 1 these are pixels 2, 5, 8, 11 and 14.
        for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = (i * 7 + n) % 3 == 0 ? 0 : 255;
        if (n == 0)
            for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = 0;  // nothing opaque at all
        uint8_t block[8], decoded[64];
        EncodeDxtBlock(rgba, 0xFFFF, DxtKind::Dxt1, block);
        DecodeDxtBlock(block, DxtKind::Dxt1, decoded);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(decoded[4 * i + 3], rgba[4 * i + 3]) << "block " << n << " pixel " << i;
    }
}

// Through the pixel conversions: an image written as DXT5 and read back stays close.
TEST(DxtBlocks, ImagesRoundTripThroughThePixelConversions) {
    ArgbImage image;
    image.width = 37;
    image.height = 21;  // partial blocks at the right and bottom edges
    // The factors keep each channel within a byte at this size, so the shifted parts do not
    // overlap: at x = 36 and y = 20, alpha is 147, red 216, green 240 and blue 224.
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x)
            image.pixels.push_back(uint32_t(255 - x * 3) << 24 | (x * 6) << 16 | (y * 12) << 8 | ((x + y) * 4));
    // Bytes in a row of blocks, with partial blocks rounded up: 37 pixels need 10 blocks of 16
    // bytes, so 160. The 21 rows need 6 block rows, which makes the buffer 960 bytes.
    const UINT pitch = (image.width + 3) / 4 * 16;
    std::vector<BYTE> bits(pitch * ((image.height + 3) / 4));
    ASSERT_EQ(WriteArgb(image, D3DFMT_DXT5, bits.data(), pitch, nullptr), S_OK);
    ArgbImage back;
    ASSERT_EQ(ReadArgb(bits.data(), pitch, D3DFMT_DXT5, image.width, image.height, nullptr, &back), S_OK);
    ASSERT_EQ(back.pixels.size(), image.pixels.size());
    int largest = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest =
                std::max(largest, std::abs(int(image.pixels[i] >> shift & 255) - int(back.pixels[i] >> shift & 255)));
    // DXT5 is lossy, so the limit is on the worst single channel of any pixel, not on an average.
    EXPECT_LE(largest, 16);
}

}  // namespace
