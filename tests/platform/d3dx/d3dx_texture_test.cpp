// D3DX texture and surface loading on the recording device: formats kept or converted, full mip
// chains made with a box filter, scaling with filters, format conversion including DXT.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/d3dx8.h"
#include "platform/api/texture_prefetch.h"
#include "platform/device/surface_format.h"
#include "platform/image/image_codec.h"
#include "platform/image/image_pixels.h"
#include "platform/recording/recording_device.h"
#include "tests/platform/files/file_test_support.h"
#include "tests/platform/image/image_test_support.h"

using namespace image_test;

namespace {

// Byte k of an A8R8G8B8 value: 0 is blue, 1 green, 2 red and 3 alpha.
uint32_t ChannelOf(uint32_t c, int k) { return (c >> (8 * k)) & 0xFF; }

// The distance between two colours is that of their worst channel. The channels are made signed
// before subtracting, since an unsigned difference below zero would wrap round to a huge number.
int LargestDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int k = 0; k < 4; ++k) largest = std::max(largest, std::abs(int(ChannelOf(a, k)) - int(ChannelOf(b, k))));
    return largest;
}

// The mean of each channel, as one colour.
uint32_t Mean(const ArgbImage& image) {
    // Rounds to nearest by adding half the pixel count before dividing, so a sum of 7 over 2
    // pixels gives 4. The image must hold at least one pixel, or the division would be by zero.
    uint32_t mean = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t sum = 0;
        for (uint32_t c : image.pixels) sum += ChannelOf(c, k);
        mean |= uint32_t((sum + image.pixels.size() / 2) / image.pixels.size()) << (8 * k);
    }
    return mean;
}

// The pixels are taken row by row from the top, and the caller must pass w * h of them; the count
// is not checked here.
ArgbImage Image(UINT w, UINT h, std::vector<uint32_t> pixels) {
    ArgbImage image;
    image.width = w;
    image.height = h;
    image.pixels = std::move(pixels);
    return image;
}

// Each colour is written in a format and read back. What the format cannot hold comes back as a
// fixed value: missing alpha reads as 255, A8 loses its colour to black, and one-bit alpha turns
// 0x80 into 0xFF.
TEST(PixelFormats, RoundTripThroughEveryColourFormat) {
    // Values each format holds exactly: pure channels and, where there is alpha, 0 or 255.
    struct Case {
        D3DFORMAT format;
        uint32_t in, out;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80FF0000, 0x80FF0000}, {D3DFMT_X8R8G8B8, 0x8012FF34, 0xFF12FF34},
        {D3DFMT_R8G8B8, 0x00123456, 0xFF123456},   {D3DFMT_R5G6B5, 0x00FF00FF, 0xFFFF00FF},
        {D3DFMT_X1R5G5B5, 0x0000FF00, 0xFF00FF00}, {D3DFMT_A1R5G5B5, 0x00FFFFFF, 0x00FFFFFF},
        {D3DFMT_A1R5G5B5, 0x80FF0000, 0xFFFF0000}, {D3DFMT_A4R4G4B4, 0x88FF0011, 0x88FF0011},
        {D3DFMT_X4R4G4B4, 0x0000FF00, 0xFF00FF00}, {D3DFMT_A8, 0x7F123456, 0x7F000000},
        {D3DFMT_L8, 0x00FFFFFF, 0xFFFFFFFF},       {D3DFMT_L8, 0x00808080, 0xFF808080},
        {D3DFMT_A8L8, 0x40202020, 0x40202020},     {D3DFMT_DXT1, 0xFF00FF00, 0xFF00FF00},
        {D3DFMT_DXT1, 0x00000000, 0x00000000},     {D3DFMT_DXT3, 0x88FF0000, 0x88FF0000},
        {D3DFMT_DXT5, 0x40FFFFFF, 0x40FFFFFF},     {D3DFMT_DXT2, 0xFF0000FF, 0xFF0000FF},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "format " << k.format << " pixel " << std::hex << k.in);
        // At 5 x 3 neither side is a multiple of four, so the DXT formats have to deal with blocks
        // that are partly outside the image: two blocks across and one down.
        ArgbImage image = Image(5, 3, std::vector<uint32_t>(15, k.in));
        std::vector<BYTE> bits(FormatSize(k.format, 5, 3));
        ASSERT_EQ(WriteArgb(image, k.format, bits.data(), FormatPitch(k.format, 5), nullptr), S_OK);
        ArgbImage back;
        ASSERT_EQ(ReadArgb(bits.data(), FormatPitch(k.format, 5), k.format, 5, 3, nullptr, &back), S_OK);
        for (uint32_t c : back.pixels) EXPECT_EQ(c, k.out);
    }
    ArgbImage one = Image(1, 1, {0});
    BYTE byte;
    // D16 holds depth and not colour, so there is nothing to convert an image into.
    EXPECT_EQ(WriteArgb(one, D3DFMT_D16, &byte, 2, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(WriteArgb(one, D3DFMT_P8, &byte, 1, nullptr), D3DERR_INVALIDCALL);  // P8 needs a palette
}

TEST(PixelFormats, PalettedSurfacesUseThePalette) {
    // Entries not set here are zero, that is transparent black. The fourth byte of an entry is
    // used as its alpha, so 128 comes back as 0x80.
    PALETTEENTRY palette[256] = {};
    palette[1] = {255, 0, 0, 255};
    palette[2] = {0, 0, 255, 128};
    // Neither colour is in the palette, so each has to find its closest entry: 0xF0 red goes to
    // entry 1 and half-transparent 0xF0 blue to entry 2. Reading back then gives the entries' own
    // 0xFF.
    ArgbImage image = Image(2, 1, {0xFFF00000, 0x800000F0});
    BYTE bits[2];
    ASSERT_EQ(WriteArgb(image, D3DFMT_P8, bits, 2, palette), S_OK);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[1], 2);
    ArgbImage back;
    ASSERT_EQ(ReadArgb(bits, 2, D3DFMT_P8, 2, 1, palette, &back), S_OK);
    EXPECT_EQ(back.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(back.pixels[1], 0x800000FFu);
}

TEST(Resampling, FiltersAsDocumented) {
    // Three pixels are opaque and one is transparent, and blue, green and red are each full in one
    // pixel. The average of four is therefore 3 * 255 / 4 = 191 (0xBF) for alpha and 255 / 4,
    // rounded to 64 (0x40), for each colour.
    ArgbImage square = Image(2, 2, {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0x00FF0000});
    struct Case {
        const char* what;
        UINT w, h;
        DWORD filter;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"box to 1x1 averages", 1, 1, D3DX_FILTER_BOX, {0xBF404040}},
        {"default to 1x1 averages", 1, 1, D3DX_DEFAULT, {0xBF404040}},
        {"point to 1x1 takes the nearest", 1, 1, D3DX_FILTER_POINT, {0x00FF0000}},
        {"none copies and leaves the rest transparent black", 3, 1, D3DX_FILTER_NONE, {0xFF000000, 0xFF0000FF, 0}},
        {"same size is unchanged", 2, 2, D3DX_FILTER_LINEAR, square.pixels},
        {"linear 2x1 to 4x1 interpolates", 4, 1, D3DX_FILTER_LINEAR, {0xFF000000, 0xFF000040, 0xFF0000BF, 0xFF0000FF}},
    };
    for (const auto& k : cases) {
        // The case that widens to four uses the top row alone, black and blue. The new pixel
        // centres fall at -0.25, 0.25, 0.75 and 1.25 in source pixels; the outer two are held at
        // the edge, and the inner two take a quarter and three quarters of the blue, 0x40 and
        // 0xBF.
        ArgbImage source = k.w == 4 ? CropArgb(square, RECT{0, 0, 2, 1}) : square;
        ArgbImage out;
        ASSERT_EQ(ResampleArgb(source, k.w, k.h, k.filter, &out), S_OK) << k.what;
        ASSERT_EQ(out.pixels.size(), k.expected.size()) << k.what;
        for (size_t i = 0; i < out.pixels.size(); ++i)
            EXPECT_LE(LargestDifference(out.pixels[i], k.expected[i]), 1) << k.what << ", pixel " << i;
    }
    // Shrinking by a whole factor averages each covered block, rounded to nearest, channel by channel.
    struct Shrink {
        // The pairs cover halving in both directions, across alone, down alone, and shrinking to a
        // third.
        UINT fromW, fromH, toW, toH;
    } shrinks[] = {{6, 4, 3, 2}, {6, 1, 3, 1}, {1, 4, 1, 2}, {6, 4, 3, 4}, {9, 6, 3, 2}};
    // A fixed seed gives the same pixels on each run, so a failure can be repeated. The unsigned
    // arithmetic is meant to wrap.
    uint32_t seed = 99;
    for (const Shrink& k : shrinks) {
        std::vector<uint32_t> pixels(k.fromW * k.fromH);
        for (uint32_t& c : pixels) c = seed = seed * 1664525u + 1013904223u;
        ArgbImage source = Image(k.fromW, k.fromH, pixels), out;
        ASSERT_EQ(ResampleArgb(source, k.toW, k.toH, D3DX_FILTER_BOX, &out), S_OK);
        const UINT fx = k.fromW / k.toW, fy = k.fromH / k.toH;
        for (UINT y = 0; y < k.toH; ++y) {
            for (UINT x = 0; x < k.toW; ++x) {
                uint32_t expected = 0;
                for (int channel = 0; channel < 4; ++channel) {
                    uint32_t sum = 0;
                    for (UINT sy = 0; sy < fy; ++sy)
                        for (UINT sx = 0; sx < fx; ++sx)
                            sum += ChannelOf(pixels[(y * fy + sy) * k.fromW + x * fx + sx], channel);
                    // Half the divisor is added before dividing, which rounds to nearest: for four
                    // pixels with a sum of 10, (10 + 2) / 4 = 3.
                    expected |= ((sum + fx * fy / 2) / (fx * fy)) << (8 * channel);
                }
                // Averages over two or four pixels must match exactly; those over nine may be off
                // by one step.
                EXPECT_LE(LargestDifference(out.pixels[y * k.toW + x], expected), (fx * fy == 9) ? 1 : 0)
                    << k.fromW << "x" << k.fromH << " pixel " << x << "," << y;
            }
        }
    }

    // Enlarging a flat image keeps it flat with every filter.
    ArgbImage flat = Image(3, 2, std::vector<uint32_t>(6, 0x80402010));
    // Going from 3 x 2 to 17 x 9 is no whole factor in either direction, so the filter weights
    // differ from pixel to pixel. If they did not add up to one, the flat colour would shift.
    for (DWORD filter : {D3DX_FILTER_POINT, D3DX_FILTER_LINEAR, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX}) {
        ArgbImage out;
        ASSERT_EQ(ResampleArgb(flat, 17, 9, filter, &out), S_OK);
        for (uint32_t c : out.pixels) EXPECT_EQ(c, 0x80402010u);
    }
}

// Supplies a recording device, image files made on demand and helpers that turn levels and
// surfaces into plain ARGB for comparison. Textures and surfaces are not tracked here: each test
// releases what it receives before TearDown gives the device back.
class TextureTest : public ::testing::Test {
protected:
    void TearDown() override { device->Release(); }

    // An image fixture written by convert, or a skip.
    std::string Fixture(const char* file, const char* source, const char* options) {
        // An empty path tells the caller that convert is not installed.
        if (!HaveConvert()) return {};
        std::string path = PathOf(file);
        // A file that exists is used as it is, whatever the options say. Tests share fixtures by
        // name, so one name must go with one source and one set of options; changing them needs a
        // new name or the removal of the old file.
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(MakeFixture(source, options, file)) << file;
        }
        return path;
    }

    // Decodes one level by the size, format and pitch that the texture itself reports. No palette
    // is passed, so it does not serve P8 textures. The checks are EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    static ArgbImage LevelArgb(IDirect3DTexture8* texture, UINT level) {
        D3DSURFACE_DESC desc;
        EXPECT_EQ(texture->GetLevelDesc(level, &desc), S_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), S_OK);
        ArgbImage image;
        EXPECT_EQ(ReadArgb(static_cast<BYTE*>(locked.pBits), UINT(locked.Pitch), desc.Format, desc.Width, desc.Height,
                           nullptr, &image),
                  S_OK);
        texture->UnlockRect(level);
        return image;
    }

    // Does for a surface what LevelArgb does for a level of a texture; the read-only lock is given
    // back before the image is returned.
    static ArgbImage SurfaceArgb(IDirect3DSurface8* surface) {
        D3DSURFACE_DESC desc;
        EXPECT_EQ(surface->GetDesc(&desc), S_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        ArgbImage image;
        EXPECT_EQ(ReadArgb(static_cast<BYTE*>(locked.pBits), UINT(locked.Pitch), desc.Format, desc.Width, desc.Height,
                           nullptr, &image),
                  S_OK);
        surface->UnlockRect();
        return image;
    }

    // Creates an image surface and, when pixels are given, converts them to the surface's format.
    // Without pixels the contents stay as the device made them. The caller owns the returned
    // reference.
    IDirect3DSurface8* Surface(UINT w, UINT h, D3DFORMAT format, const std::vector<uint32_t>& pixels = {}) {
        IDirect3DSurface8* surface = nullptr;
        EXPECT_EQ(device->CreateImageSurface(w, h, format, &surface), S_OK);
        if (!pixels.empty()) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
            EXPECT_EQ(
                WriteArgb(Image(w, h, pixels), format, static_cast<BYTE*>(locked.pBits), UINT(locked.Pitch), nullptr),
                S_OK);
            surface->UnlockRect();
        }
        return surface;
    }

    RecordingDevice* device = new RecordingDevice();
};

TEST_F(TextureTest, FromFileKeepsTheFilesSizeAndFormatWithAFullMipChain) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    struct Case {
        const char* file;
        const char* source;
        const char* options;
        D3DFORMAT format;
        // The level count follows from halving the larger side, rounding down, until it reaches 1:
        // 20 x 12 goes 20, 10, 5, 2, 1 and has five levels, 7 x 5 goes 7, 3, 1 and has three.
        UINT width, height, levels;
    } cases[] = {
        {"tex_pal8.bmp", "many", "-alpha off -type palette BMP3:", D3DFMT_X8R8G8B8, 20, 12, 5},
        {"tex_rgb24.bmp", "few", "-alpha off -type truecolor BMP3:", D3DFMT_X8R8G8B8, 7, 5, 3},
        {"tex_rgb565.bmp", "few", "-alpha off -define bmp:subtype=RGB565 BMP:", D3DFMT_R5G6B5, 7, 5, 3},
        {"tex_photo.jpg", "many", "-quality 95 JPG:", D3DFMT_X8R8G8B8, 20, 12, 5},
        {"tex_rgba.png", "alpha", "PNG32:", D3DFMT_A8R8G8B8, 7, 5, 3},
        {"tex_rgb.png", "many", "-alpha off PNG24:", D3DFMT_X8R8G8B8, 20, 12, 5},
        {"tex_dxt1.dds", "square", "-alpha off -define dds:compression=dxt1 DDS:", D3DFMT_DXT1, 8, 8, 4},
        {"tex_dxt5.dds", "square", "-define dds:compression=dxt5 DDS:", D3DFMT_DXT5, 8, 8, 4},
        {"tex_dxt5_single.dds", "square", "-define dds:compression=dxt5 -define dds:mipmaps=0 DDS:", D3DFMT_DXT5, 8, 8,
         4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        std::string path = Fixture(k.file, k.source, k.options);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), S_OK);
        // The log line is rebuilt from the table: width, height, levels, usage 0, format in
        // hexadecimal, and pool 1, which is D3DPOOL_MANAGED. It shows that the texture is asked
        // for with the file's own size and format, with no rounding to a power of two.
        EXPECT_EQ(
            device->CallsStartingWith("CreateTexture").back(),
            "CreateTexture(" + std::to_string(k.width) + ", " + std::to_string(k.height) + ", " +
                std::to_string(k.levels) + ", 0, 0x" +
                [&] {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "%x", unsigned(k.format));
                    return std::string(hex);
                }() +
                ", 1) -> " + device->NameOf(texture));
        ASSERT_EQ(texture->GetLevelCount(), k.levels);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(k.levels - 1, &desc), S_OK);
        EXPECT_EQ(desc.Width, 1u);
        EXPECT_EQ(desc.Height, 1u);
        EXPECT_EQ(desc.Format, k.format);

        // Level 0 is the decoded file. Every level below is the box average of the one above: pixel
        // by pixel for plain formats; in the mean for DXT, whose blocks cannot hold every gradient.
        DecodedImage decoded;
        ASSERT_EQ(DecodeImageFile(path.c_str(), &decoded), S_OK);
        ArgbImage fileLevel;
        const ImageLevel& top = decoded.levels[0];
        ASSERT_EQ(ReadArgb(top.bits.data(), top.pitch, top.format, top.width, top.height, nullptr, &fileLevel), S_OK);
        EXPECT_EQ(LevelArgb(texture, 0).pixels, fileLevel.pixels);
        // Starts after the levels that the file itself holds, since those need not be box
        // averages. With one level in the file and four in the texture, levels 1 to 3 are checked;
        // with all four in the file, the loop does not run.
        for (UINT level = UINT(decoded.levels.size()); level < k.levels; ++level) {
            // The expected level is computed from the texture's own level above and not from level
            // 0, so rounding errors of earlier levels do not add up here.
            ArgbImage above = LevelArgb(texture, level - 1), here = LevelArgb(texture, level), expected;
            ASSERT_EQ(ResampleArgb(above, here.width, here.height, D3DX_FILTER_BOX, &expected), S_OK);
            if (IsCompressedFormat(k.format)) {
                EXPECT_LE(LargestDifference(Mean(here), Mean(expected)), 8) << "level " << level;
                continue;
            }
            int largest = 0;
            for (size_t i = 0; i < here.pixels.size(); ++i)
                largest = std::max(largest, LargestDifference(here.pixels[i], expected.pixels[i]));
            // R5G6B5 stores red and blue in 31 steps of about 8, so a converted average may be
            // that far from the exact one; the 32-bit formats get one step for rounding.
            EXPECT_LE(largest, k.format == D3DFMT_R5G6B5 ? 8 : 1) << "level " << level;
        }
        texture->Release();
    }
}

// Every level's bytes and the texture's creation, as a text.
std::string TextureBytes(IDirect3DTexture8* texture) {
    // Flattens a texture into one string so that two textures can be compared with a single test.
    // Size and format go in front of each level's bytes, so a difference in either shows even when
    // the bytes agree.
    std::string bytes;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        texture->GetLevelDesc(level, &desc);
        bytes +=
            std::to_string(desc.Width) + "x" + std::to_string(desc.Height) + " " + std::to_string(desc.Format) + ":";
        if (SUCCEEDED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) {
            // The pitch of a compressed level covers a row of 4 x 4 blocks, so there are fewer
            // rows than pixel lines: a height of 8 gives 2, and heights of 2 and 1 still give 1.
            const UINT rows = IsCompressedFormat(desc.Format) ? (desc.Height + 3) / 4 : desc.Height;
            bytes.append(static_cast<const char*>(locked.pBits), size_t(locked.Pitch) * rows);
            texture->UnlockRect(level);
        }
    }
    return bytes;
}

// A file decoded ahead (on another thread) makes the texture the file makes, level for level; a
// file replaced after it was decoded ahead is read anew; one that cannot be decoded ahead says
// nothing until the texture is made.
TEST_F(TextureTest, FilesDecodedAheadMakeTheSameTextures) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    struct Case {
        const char* file;
        const char* source;
        const char* options;
    } cases[] = {
        {"tex_pal8.bmp", "many", "-alpha off -type palette BMP3:"},
        {"tex_rgb24.bmp", "few", "-alpha off -type truecolor BMP3:"},
        {"tex_rgb565.bmp", "few", "-alpha off -define bmp:subtype=RGB565 BMP:"},
        {"tex_photo.jpg", "many", "-quality 95 JPG:"},
        {"tex_rgba.png", "alpha", "PNG32:"},
        {"tex_rgb.png", "many", "-alpha off PNG24:"},
        {"tex_dxt5.dds", "square", "-define dds:compression=dxt5 DDS:"},
    };
    // Makes the texture, keeps its bytes and releases it at once, so the runs can be compared
    // without holding textures. If the creation fails it reports that and returns an empty string.
    auto made = [&](const std::string& path) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), S_OK) << path;
        std::string bytes = texture ? TextureBytes(texture) : std::string();
        if (texture) texture->Release();
        return bytes;
    };
    for (const auto& k : cases) {
        std::string path = Fixture(k.file, k.source, k.options);
        // Made before anything is decoded ahead, so this is the plain result that the later two
        // must equal.
        std::string usual = made(path);
        // Joined at once: the work is done on another thread, but it has finished before the
        // texture is made, so the test does not depend on timing. It also keeps the captured path
        // valid for as long as the thread needs it.
        std::thread([&] { PrefetchTextureFile(path.c_str()); }).join();
        EXPECT_EQ(made(path), usual) << k.file;
        EXPECT_EQ(made(path), usual) << k.file << ", its decoded image taken again";
    }
    // Replaced after it was decoded ahead: the new file's texture.
    std::string first = Fixture("tex_rgb.png", "many", "-alpha off PNG24:");
    std::string other = Fixture("tex_rgba.png", "alpha", "PNG32:");
    // A copy under its own name, so that replacing it leaves the shared fixtures alone.
    std::string copy = PathOf("tex_prefetched.png");
    std::filesystem::copy_file(first, copy, std::filesystem::copy_options::overwrite_existing);
    PrefetchTextureFile(copy.c_str());
    // Removed first because copy_file without the overwrite option fails when the target exists.
    std::filesystem::remove(copy);
    std::filesystem::copy_file(other, copy);
    // The two files differ in size, 20 x 12 against 7 x 5, and in format, so using the image
    // decoded earlier would give clearly different bytes.
    EXPECT_EQ(made(copy), made(other));
    DropPrefetchedTextureFiles();
    // Missing, or no image: nothing said ahead; the texture's own call says it.
    std::string missing = PathOf("tex_missing.png"), notImage = PathOf("tex_not_an_image.png");
    {
        std::ofstream out(notImage);
        out << "not an image";
    }
    // The error output is caught in two parts: the first, around the calls that decode ahead, must
    // be empty; the second must name both files.
    testing::internal::CaptureStderr();
    PrefetchTextureFile(missing.c_str());
    PrefetchTextureFile(notImage.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    IDirect3DTexture8* texture = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_NE(D3DXCreateTextureFromFileA(device, missing.c_str(), &texture), S_OK);
    EXPECT_NE(D3DXCreateTextureFromFileA(device, notImage.c_str(), &texture), S_OK);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot read " + missing), std::string::npos) << said;
    EXPECT_NE(said.find("cannot read " + notImage + ": not an image"), std::string::npos) << said;
    DropPrefetchedTextureFiles();
}

TEST_F(TextureTest, DdsMipLevelsStoredInTheFileAreCopied) {
    std::string path = Fixture("tex_argb.dds", "square", "-define dds:compression=none DDS:");
    if (path.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    Bytes file = ReadBytes(path);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    // A DDS file starts with a four-byte mark and a header of 124 bytes, and its levels follow
    // from the largest to the smallest without gaps. With four bytes per pixel the 8 x 8 level
    // takes 256 bytes, so the next one would start at 384.
    size_t at = 128;
    for (UINT level = 0; level < 4; ++level) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), S_OK);
        // Compares raw bytes, not decoded colours, so a level that was filtered again instead of
        // copied would not pass unless it came out identical.
        EXPECT_EQ(std::memcmp(locked.pBits, &file[at], desc.Size), 0) << "level " << level;
        texture->UnlockRect(level);
        at += desc.Size;
    }
    texture->Release();
}

TEST_F(TextureTest, FailuresFromFilesAndTheDevice) {
    // Not null at the start, so the check after the failed call proves that the function clears
    // the pointer.
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, "/nonexistent/pelmo.bmp", &texture), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(texture, nullptr);
    std::string junk = PathOf("junk.bmp");
    // Starts with the BMP mark but ends after five bytes. The file can be read, so the error is
    // D3DXERR_INVALIDDATA and not the D3DERR_NOTAVAILABLE of a missing file.
    WriteBytes(junk, Bytes{'B', 'M', 1, 2, 3});
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, junk.c_str(), &texture), D3DXERR_INVALIDDATA);
    D3DXIMAGE_INFO info;
    EXPECT_EQ(D3DXGetImageInfoFromFileA(junk.c_str(), &info), D3DXERR_INVALIDDATA);

    std::string path = Fixture("tex_rgb24.bmp", "few", "-alpha off -type truecolor BMP3:");
    // The cases below need real image files, so they are left out when convert is not installed;
    // the checks above have already run by then.
    if (path.empty()) return;
    // Files whose header is sound but whose pixels break off: the texture made for them as their
    // decode began is let go again (the leak checker sees it if not).
    for (const char* name : {"tex_photo.jpg", "tex_rgba.png"}) {
        SCOPED_TRACE(name);
        // The name is compared as a std::string because comparing two char pointers would compare
        // addresses and not text.
        std::string whole = name == std::string("tex_photo.jpg") ? Fixture(name, "many", "-quality 95 JPG:")
                                                                 : Fixture(name, "alpha", "PNG32:");
        Bytes bytes = ReadBytes(whole);
        // Three quarters of the file keep the header whole and lose the end of the pixel data, so
        // the decoder can begin but not finish.
        bytes.resize(bytes.size() * 3 / 4);
        std::string cut = PathOf(std::string("cut_") + name);
        WriteBytes(cut, bytes);
        texture = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(D3DXCreateTextureFromFileA(device, cut.c_str(), &texture), D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture, nullptr);
    }
    // Set last, because the hook stays in force for the rest of the test and the cases above must
    // be able to create textures.
    device->failCreate = [](const std::string& what) { return what == "CreateTexture"; };
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), E_OUTOFMEMORY);
    EXPECT_EQ(texture, nullptr);
}

// Image files are opened as the original's file system would: a FIFO or a folder is a missing file
// (and the open does not wait for a writer), a name in another letter case finds the file.
TEST_F(TextureTest, FifoIsAMissingFileAndOtherLetterCasesAreFound) {
    const std::string fifo = PathOf("fifo.bmp");
    // Clears away a FIFO left by an earlier run, since one cannot be made where the name is taken.
    std::filesystem::remove(fifo);
    ASSERT_TRUE(file_test::MakeFifo(fifo));
    // Tried first under a time limit, because opening a FIFO for reading normally waits for a
    // writer and would hang the run. The function passed in returns 0 for the expected error and 1
    // for another result, which keeps both apart from the -1 for blocking.
    EXPECT_EQ(file_test::ExitCodeWithin(10,
                                        [&] {
                                            Bytes bytes;
                                            return ReadWholeFile(fifo.c_str(), &bytes) == D3DERR_NOTAVAILABLE ? 0 : 1;
                                        }),
              0)
        << "-1: opening the FIFO blocked";
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, fifo.c_str(), &texture), D3DERR_NOTAVAILABLE);
    // A folder can be opened like a file on some systems and fails only when read, so it gets a
    // check of its own. An existing folder from an earlier run is no error here.
    std::filesystem::create_directories(PathOf("folder.bmp"));
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, PathOf("folder.bmp").c_str(), &texture), D3DERR_NOTAVAILABLE);

    std::string path = Fixture("Upper_Case.BMP", "few", "-alpha off -type truecolor BMP3:");
    if (path.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    // The file on disk is Upper_Case.BMP, so both the name and the extension differ in case from
    // what is asked for. The surface loader below is tried with yet another spelling.
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, PathOf("upper_case.bmp").c_str(), &texture), S_OK);
    texture->Release();
    IDirect3DSurface8* surface = Surface(7, 5, D3DFMT_A8R8G8B8);
    EXPECT_EQ(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, PathOf("UPPER_CASE.bmp").c_str(), nullptr,
                                       D3DX_DEFAULT, 0, nullptr),
              S_OK);
    surface->Release();
}

// A file larger than the device's largest texture is scaled down to it, each side on its own,
// with a full mip chain below.
TEST_F(TextureTest, FilesLargerThanTheDeviceTakesAreScaledDown) {
    std::string path = Fixture("tex_many.bmp", "many", "-alpha off -type truecolor BMP3:");  // 20 x 12
    if (path.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    // Set before the texture is made, because the loader has to see these limits when it picks the
    // size. 20 x 12 then becomes 16 x 8, which does not keep the proportions: 20:12 turns into
    // 2:1.
    device->caps.MaxTextureWidth = 16;
    device->caps.MaxTextureHeight = 8;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), S_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), S_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    // The levels are counted from the reduced size: 16, 8, 4, 2, 1.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    DecodedImage decoded;
    ASSERT_EQ(DecodeImageFile(path.c_str(), &decoded), S_OK);
    const ImageLevel& top = decoded.levels[0];
    ArgbImage file, expected;
    ASSERT_EQ(ReadArgb(top.bits.data(), top.pitch, top.format, top.width, top.height, nullptr, &file), S_OK);
    // The expected level is the decoded file reduced with the box filter in a single step, and the
    // texture must match it exactly.
    ASSERT_EQ(ResampleArgb(file, 16, 8, D3DX_FILTER_BOX, &expected), S_OK);
    EXPECT_EQ(LevelArgb(texture, 0).pixels, expected.pixels);
    texture->Release();

    // With limits above both sides the file keeps its 20 x 12, so nothing is rounded to a power of
    // two.
    device->caps.MaxTextureWidth = 32;
    device->caps.MaxTextureHeight = 32;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), S_OK);
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), S_OK);
    EXPECT_EQ(desc.Width, 20u);
    EXPECT_EQ(desc.Height, 12u);
    texture->Release();
}

TEST_F(TextureTest, ImageInfoFromFile) {
    std::string path = Fixture("tex_dxt1.dds", "square", "-alpha off -define dds:compression=dxt1 DDS:");
    if (path.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    D3DXIMAGE_INFO info{};
    // The header fields come from the file: the level count is the one stored in it, and a flat
    // image reports a depth of 1.
    ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), S_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.Height, 8u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 4u);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
}

TEST_F(TextureTest, CreateTextureLevelsAndDefaults) {
    struct Case {
        UINT w, h, levels;
        D3DFORMAT format;
        UINT expectedW, expectedH, expectedLevels;
        D3DFORMAT expectedFormat;
    } cases[] = {
        {512, 512, D3DX_DEFAULT, D3DFMT_A8R8G8B8, 512, 512, 10, D3DFMT_A8R8G8B8},
        {300, 20, 0, D3DFMT_R5G6B5, 300, 20, 9, D3DFMT_R5G6B5},
        {64, 64, 1, D3DFMT_DXT1, 64, 64, 1, D3DFMT_DXT1},
        {16, 16, 40, D3DFMT_UNKNOWN, 16, 16, 5, D3DFMT_A8R8G8B8},
        {D3DX_DEFAULT, 0, 1, D3DFMT_X8R8G8B8, 256, 256, 1, D3DFMT_X8R8G8B8},
    };
    for (const auto& k : cases) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device, k.w, k.h, k.levels, 0, k.format, D3DPOOL_MANAGED, &texture), S_OK);
        EXPECT_EQ(texture->GetLevelCount(), k.expectedLevels);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, k.expectedW);
        EXPECT_EQ(desc.Height, k.expectedH);
        EXPECT_EQ(desc.Format, k.expectedFormat);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        texture->Release();
    }
    IDirect3DTexture8* texture = nullptr;
    // A size given outright is refused when it is too large, while a file of that kind would be
    // scaled down.
    EXPECT_EQ(D3DXCreateTexture(device, 20000, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
}

TEST_F(TextureTest, SurfaceToSurfaceScalesAndConverts) {
    // 2x2 -> 1x1 R5G6B5 with the box filter: the average, in 5-6-5.
    IDirect3DSurface8* source = Surface(2, 2, D3DFMT_A8R8G8B8, {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF});
    IDirect3DSurface8* small = Surface(1, 1, D3DFMT_R5G6B5);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_BOX, 0), S_OK);
    // Half red and half blue average to 0x80 each. Five bits store 128 as step 16 of 31, which
    // reads back as 132, hence the tolerance of 4.
    EXPECT_LE(LargestDifference(SurfaceArgb(small).pixels[0], 0xFF800080), 4);

    // Source and destination rectangles; pixels outside the destination rectangle stay as they were.
    IDirect3DSurface8* wide = Surface(4, 1, D3DFMT_X8R8G8B8, {0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444});
    // The right and bottom edges of a RECT lie outside it, so the first rectangle is the single
    // pixel (1, 1) and the second covers pixels 2 and 3 of the row.
    RECT from{1, 1, 2, 2}, to{2, 0, 4, 1};  // the blue pixel, spread over two pixels
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(wide, nullptr, &to, source, nullptr, &from, D3DX_FILTER_POINT, 0), S_OK);
    EXPECT_EQ(SurfaceArgb(wide).pixels, (std::vector<uint32_t>{0xFF111111, 0xFF222222, 0xFF0000FF, 0xFF0000FF}));

    // The colour key turns matching source pixels transparent black.
    IDirect3DSurface8* keyed = Surface(2, 2, D3DFMT_A8R8G8B8);
    // The key is a full ARGB value, alpha included, and here it matches the two red pixels. The
    // other calls pass 0, which means no key.
    ASSERT_EQ(
        D3DXLoadSurfaceFromSurface(keyed, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0xFFFF0000),
        S_OK);
    EXPECT_EQ(SurfaceArgb(keyed).pixels, (std::vector<uint32_t>{0, 0, 0xFF0000FF, 0xFF0000FF}));

    // One surface as source and destination.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(keyed, nullptr, nullptr, keyed, nullptr, nullptr, D3DX_FILTER_NONE, 0), S_OK);

    // Bad rectangles and formats fail without touching anything.
    RECT outside{0, 0, 3, 3};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(keyed, nullptr, nullptr, source, nullptr, &outside, D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(keyed, nullptr, &outside, source, nullptr, nullptr, D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    IDirect3DSurface8* depth = nullptr;
    // The check is left out when the device does not offer depth image surfaces.
    if (SUCCEEDED(device->CreateImageSurface(2, 2, D3DFMT_D16, &depth))) {
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(depth, nullptr, nullptr, source, nullptr, nullptr, D3DX_DEFAULT, 0),
                  D3DERR_INVALIDCALL);
        depth->Release();
    }
    for (IDirect3DSurface8* s : {source, small, wide, keyed}) s->Release();
}

TEST_F(TextureTest, DxtSurfacesAreCompressedAroundAPartialRectangle) {
    std::vector<uint32_t> red(64, 0xFFFF0000);
    IDirect3DSurface8* dxt = Surface(8, 8, D3DFMT_DXT1, red);
    IDirect3DSurface8* green = Surface(1, 1, D3DFMT_A8R8G8B8, {0xFF00FF00});
    // The rectangle starts inside the last 4 x 4 block, which covers pixels 4 to 7 both ways. Row
    // 4 and column 4 of that block must stay red while the other nine pixels turn green, so the
    // block has to be decoded, changed and compressed again.
    RECT corner{5, 5, 8, 8};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(dxt, nullptr, &corner, green, nullptr, nullptr, D3DX_DEFAULT, 0), S_OK);
    ArgbImage result = SurfaceArgb(dxt);
    // Exact equality is possible because red and green are both pure in 5-6-5 and a DXT1 block can
    // hold two such colours as its end points.
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_EQ(result.pixels[y * 8 + x], x >= 5 && y >= 5 ? 0xFF00FF00u : 0xFFFF0000u) << x << "," << y;
    dxt->Release();
    green->Release();
}

// Large images are compressed in bands of block rows on several threads: every block must land
// in its place. Each 4x4 block is one colour that 5-6-5 holds exactly, so decoding gives it back.
// A tall, thin image made wide passes through floats the other way round (the smaller
// intermediate image) with the same result: each row the area average of the rows it covers.
TEST(Resampling, TallThinImagesScaleLikeAnyOther) {
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < 64; ++y)
        for (int x = 0; x < 2; ++x) pixels.push_back(0xFF000000u | (y * 4) << 16 | (y * 4) << 8 | (y * 4));
    ArgbImage scaled;
    ASSERT_EQ(ResampleArgb(Image(2, 64, pixels), 16, 16, D3DX_FILTER_BOX, &scaled), S_OK);
    ASSERT_EQ(scaled.width, 16u);
    ASSERT_EQ(scaled.height, 16u);
    for (uint32_t y = 0; y < 16; ++y) {
        // For y = 1 the rows 4 to 7 hold 16, 20, 24 and 28, whose mean is 22 = 16 + 6. The mean is
        // a whole number in each row, so no tolerance is needed.
        const uint32_t grey = 16 * y + 6;  // the mean of rows 4y to 4y + 3, grey 4 each
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(scaled.pixels[y * 16 + x], 0xFF000000u | grey << 16 | grey << 8 | grey) << x << "," << y;
    }
}

// A 32-bit level halved straight between locked levels is what reading it, box-filtering and
// writing it back make; other sizes and formats are refused and leave the target as it was.
TEST(Resampling, LevelsHalvedInPlaceMatchTheFilteredImage) {
    struct Case {
        D3DFORMAT format;
        UINT fromW, fromH, toW, toH;
        bool halves;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 6, 4, 3, 2, true},
        {D3DFMT_X8R8G8B8, 6, 4, 3, 2, true},
        {D3DFMT_A8R8G8B8, 6, 1, 3, 1, true},
        {D3DFMT_X8R8G8B8, 1, 4, 1, 2, true},
        {D3DFMT_A8R8G8B8, 2, 1, 1, 1, true},
        {D3DFMT_A8R8G8B8, 5, 4, 2, 2, false},
        {D3DFMT_A8R8G8B8, 4, 4, 4, 4, false},
        {D3DFMT_R5G6B5, 4, 4, 2, 2, false},
        // Rows of four target pixels and more (taken four at a time where the processor can) and a rest.
        {D3DFMT_A8R8G8B8, 22, 6, 11, 3, true},
        {D3DFMT_X8R8G8B8, 16, 8, 8, 4, true},
        {D3DFMT_A8R8G8B8, 18, 1, 9, 1, true},
        {D3DFMT_X8R8G8B8, 9, 6, 9, 3, true},
    };
    uint32_t seed = 7;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.fromW << "x" << k.fromH << " format " << k.format);
        // The space after each row shows whether the pitch is respected; a routine that took the
        // rows as packed would read and write in the wrong places.
        const UINT pitch = k.fromW * 4 + 8, targetPitch = k.toW * 4 + 4;  // rows with room after them
        std::vector<BYTE> source(size_t(pitch) * k.fromH);
        for (BYTE& b : source) b = BYTE((seed = seed * 1664525u + 1013904223u) >> 24);
        // Filled with a known byte so that writes into the space between rows show up, as does a
        // partial write by a refused call.
        std::vector<BYTE> target(size_t(targetPitch) * k.toH, 0xAB);
        const std::vector<BYTE> before = target;
        EXPECT_EQ(
            HalveArgbLevel(source.data(), pitch, k.fromW, k.fromH, k.format, target.data(), targetPitch, k.toW, k.toH),
            k.halves);
        // Refused are an odd width that is not twice the target, equal sizes, and a 16-bit format.
        if (!k.halves) {
            EXPECT_EQ(target, before);
            continue;
        }
        ArgbImage read, filtered;
        ASSERT_EQ(ReadArgb(source.data(), pitch, k.format, k.fromW, k.fromH, nullptr, &read), S_OK);
        ASSERT_EQ(ResampleArgb(read, k.toW, k.toH, D3DX_FILTER_BOX, &filtered), S_OK);
        // Starts as a copy of the untouched target, so the bytes between the rows agree and the
        // whole buffers can be compared.
        std::vector<BYTE> expected = before;
        ASSERT_EQ(WriteArgb(filtered, k.format, expected.data(), targetPitch, nullptr), S_OK);
        EXPECT_EQ(target, expected);
        // The box filter halves exactly with the same routine, so the average is also worked out here
        // on its own: each channel the rounded mean of the pixels it covers.
        const UINT sx = k.fromW / k.toW, sy = k.fromH / k.toH;
        for (UINT y = 0; y < k.toH; ++y)
            for (UINT x = 0; x < k.toW; ++x)
                for (UINT c = 0; c < 4; ++c) {
                    UINT sum = 0;
                    for (UINT j = 0; j < sy; ++j)
                        for (UINT i = 0; i < sx; ++i) sum += source[(y * sy + j) * pitch + (x * sx + i) * 4 + c];
                    const UINT n = sx * sy, mean = (sum + n / 2) / n;
                    // Byte 3 is alpha in memory. X8R8G8B8 has none, and its unused byte must be
                    // written as 0xFF whatever the source held there.
                    const UINT want = c == 3 && k.format == D3DFMT_X8R8G8B8 ? 0xFF : mean;
                    ASSERT_EQ(target[y * targetPitch + x * 4 + c], want) << "pixel " << x << ", " << y << " byte " << c;
                }
    }
}

TEST(PixelFormats, LargeDxtImagesCompressEveryBlockInPlace) {
    const UINT side = 256;
    ArgbImage image = Image(side, side, std::vector<uint32_t>(side * side));
    // Channels are either 0 or 255, which 5-6-5 keeps exactly. Along the top the blocks run black,
    // white, green, magenta. Red flips between any two blocks side by side or one above the other,
    // so a block that lands one place off is noticed.
    auto blockColour = [](UINT bx, UINT by) {
        uint32_t r = (bx * 7 + by) % 2 ? 0xFF : 0, g = (bx + by * 3) % 3 ? 0xFF : 0, b = (bx ^ by) % 2 ? 0xFF : 0;
        return 0xFF000000u | r << 16 | g << 8 | b;
    };
    for (UINT y = 0; y < side; ++y)
        for (UINT x = 0; x < side; ++x) image.pixels[y * side + x] = blockColour(x / 4, y / 4);
    // The two formats differ in block size, 8 bytes for DXT1 and 16 for DXT5, and so in where each
    // block must be written.
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
        std::vector<BYTE> bits(FormatSize(format, side, side));
        ASSERT_EQ(WriteArgb(image, format, bits.data(), FormatPitch(format, side), nullptr), S_OK);
        ArgbImage back;
        ASSERT_EQ(ReadArgb(bits.data(), FormatPitch(format, side), format, side, side, nullptr, &back), S_OK);
        EXPECT_EQ(back.pixels, image.pixels) << "format " << format;
    }
}

// The route scenes use for DDS textures: file -> 256 x 256 A8R8G8B8 -> the file's size and format.
TEST_F(TextureTest, FileThroughAnArgbSurfaceBackToTheFilesFormat) {
    std::string path = Fixture("tex_dxt1.dds", "square", "-alpha off -define dds:compression=dxt1 DDS:");
    if (path.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    IDirect3DSurface8* big = Surface(256, 256, D3DFMT_A8R8G8B8);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(big, nullptr, nullptr, path.c_str(), nullptr, D3DX_DEFAULT, 0, &info), S_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    // Uses the size and format reported by the load above, so the image goes back to just what the
    // file holds.
    IDirect3DSurface8* back = Surface(info.Width, info.Height, info.Format);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, big, nullptr, nullptr, D3DX_DEFAULT, 0), S_OK);

    DecodedImage decoded;
    ASSERT_EQ(DecodeImageFile(path.c_str(), &decoded), S_OK);
    ArgbImage original;
    const ImageLevel& top = decoded.levels[0];
    ASSERT_EQ(ReadArgb(top.bits.data(), top.pitch, top.format, 8, 8, nullptr, &original), S_OK);
    ArgbImage big8 = SurfaceArgb(big), round = SurfaceArgb(back);
    // Corners of the enlarged image are the file's corners; the round trip stays close to the file.
    EXPECT_EQ(big8.pixels[0], original.pixels[0]);
    // The last pixel of the 256 x 256 image against the last of the 8 x 8 file, index 63.
    EXPECT_EQ(big8.pixels[255 * 256 + 255], original.pixels[63]);
    // The differences are averaged over the 64 pixels, because enlarging, reducing and compressing
    // to DXT1 again may move single pixels further. The division drops the remainder, so a total
    // of up to 1599 passes.
    long total = 0;
    for (size_t i = 0; i < 64; ++i) total += LargestDifference(round.pixels[i], original.pixels[i]);
    EXPECT_LE(total / 64, 24);

    // A source rectangle picks part of the file; a missing file is D3DERR_NOTAVAILABLE.
    RECT quarter{0, 0, 4, 4};
    IDirect3DSurface8* four = Surface(4, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(four, nullptr, nullptr, path.c_str(), &quarter, D3DX_FILTER_NONE, 0, nullptr),
              S_OK);
    // Index 5 in the 4 x 4 surface is pixel (1, 1), which is index 1 * 8 + 1 = 9 in the file's 8 x
    // 8 image. With no filter and equal sizes it must be the same colour.
    EXPECT_EQ(SurfaceArgb(four).pixels[5], original.pixels[9]);
    EXPECT_EQ(D3DXLoadSurfaceFromFileA(four, nullptr, nullptr, "/nonexistent.dds", nullptr, D3DX_DEFAULT, 0, nullptr),
              D3DERR_NOTAVAILABLE);
    for (IDirect3DSurface8* s : {big, back, four}) s->Release();
}

}  // namespace
