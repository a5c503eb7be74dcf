// LoadTexture's two routes: the library's loader, and the ".dds" route through a 256 x 256 copy.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "render/texture_loader.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

// What one LoadTexture call left behind. Size, level count and format describe level 0 and keep
// their defaults when no texture came back, so check result first.
struct Loaded {
    HRESULT result;
    UINT levels = 0, width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::string> calls;
};

// Runs LoadTexture on a fresh recording device, so calls holds this load alone and calls[0] is its
// first device call.
Loaded Load(const fs::path& path) {
    RecordingDevice* device = new RecordingDevice();
    IDirect3DTexture8* texture = nullptr;
    Loaded out;
    out.result = LoadTexture(device, path.string().c_str(), &texture);
    if (texture) {
        out.levels = texture->GetLevelCount();
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        out.width = desc.Width;
        out.height = desc.Height;
        out.format = desc.Format;
        texture->Release();
    }
    // The log belongs to the device and has to be copied before the device is released.
    out.calls = device->calls;
    device->Release();
    return out;
}

TEST(LoadTexture, RouteDependsOnDdsAnywhereInThePath) {
    TempDir dir;
    fs::create_directories(dir.path() / "maps.dds");
    WriteFile(dir.path() / "wall.jpg", BmpBytes(16, 8, 0x102030));
    WriteFile(dir.path() / "wall.DDS", BmpBytes(16, 8, 0x102030));
    WriteFile(dir.path() / "maps.dds" / "wall.bmp", BmpBytes(16, 8, 0x102030));
    // One image larger and one smaller than the 256 x 256 copy: both must come back at their
    // file's size, not the copy's.
    WriteFile(dir.path() / "big.dds", DdsBytes(512, 512, 0xFF336699));
    WriteFile(dir.path() / "small.dds", DdsBytes(8, 4, 0xFF336699));
    // A full mip chain for 16 x 8 has 5 levels (16, 8, 4, 2 and 1 wide), while the copy route
    // gives a single level.
    struct Case {
        const char* file;
        bool throughCopy;
        UINT levels, width, height;
    } cases[] = {
        {"wall.jpg", false, 5, 16, 8},          // bitmap content under a .jpg name: the file loader, mip levels
        {"wall.DDS", false, 5, 16, 8},          // upper case: not the .dds route
        {"maps.dds/wall.bmp", true, 1, 16, 8},  // ".dds" in a directory name
        {"big.dds", true, 1, 512, 512},        {"small.dds", true, 1, 8, 4},
    };
    for (const Case& c : cases) {
        Loaded loaded = Load(dir.path() / c.file);
        ASSERT_EQ(loaded.result, S_OK) << c.file;
        EXPECT_EQ(loaded.levels, c.levels) << c.file;
        EXPECT_EQ(loaded.width, c.width) << c.file;
        EXPECT_EQ(loaded.height, c.height) << c.file;
        // The copy route shows itself by its first device call, the creation of the 256 x 256
        // surface; rfind with position 0 is a prefix test.
        bool copied = !loaded.calls.empty() && loaded.calls[0].rfind("CreateImageSurface(256, 256", 0) == 0;
        EXPECT_EQ(copied, c.throughCopy) << c.file << ": " << (loaded.calls.empty() ? "" : loaded.calls[0]);
    }
    EXPECT_EQ(Load(dir.path() / "big.dds").format, D3DFMT_A8R8G8B8);
}

TEST(LoadTexture, MissingFiles) {
    TempDir dir;
    // The .dds route reports exactly E_FAIL; for the other route any failure code will do, and a
    // failing HRESULT is negative.
    EXPECT_EQ(Load(dir.path() / "absent.dds").result, E_FAIL);
    HRESULT other = Load(dir.path() / "absent.bmp").result;
    EXPECT_LT(other, 0);
}

TEST(LoadTexture, DdsRouteKeepsTheImageThroughTheCopy) {
    TempDir dir;
    // A single colour over the whole image survives scaling from 64 to 256 and back, so the texels
    // can be compared exactly.
    WriteFile(dir.path() / "flat.dds", DdsBytes(64, 64, 0xFF336699));
    RecordingDevice* device = new RecordingDevice();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(LoadTexture(device, (dir.path() / "flat.dds").string().c_str(), &texture), S_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    const uint32_t* texels = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(texels[0], 0xFF336699u);
    // Pitch is in bytes and may exceed the row's own width, so it is divided by 4 to step in
    // texels; this is the last texel, (63, 63).
    EXPECT_EQ(texels[63 * (locked.Pitch / 4) + 63], 0xFF336699u);
    texture->UnlockRect(0);
    texture->Release();
    device->Release();
}

// A DDS file of DXT blocks (four-character code "DXT1" or "DXT5"), one level.
std::string DxtDdsBytes(uint32_t width, uint32_t height, const char* fourCc, const std::string& blocks) {
    // The magic is followed by a header of 124 bytes, that is 31 values of 4 bytes: 5 + 13 up to
    // the pixel format, 8 in it and 5 after it. The blocks thus start at byte 128, and adding or
    // dropping a value would shift them.
    std::string s = "DDS ";
    Put32(s, 124);
    Put32(s, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    Put32(s, height);
    Put32(s, width);
    Put32(s, uint32_t(blocks.size()));
    for (int i = 0; i < 13; ++i) Put32(s, 0);  // depth, mip count, reserved
    Put32(s, 32);
    Put32(s, 0x4);  // four-character code
    s.append(fourCc, 4);
    // Bit count and the four colour masks, which carry no meaning when a four-character code is
    // given.
    for (int i = 0; i < 5; ++i) Put32(s, 0);
    Put32(s, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(s, 0);
    return s + blocks;
}

// A DXT texture of the copy's own size comes back with its file's blocks exactly (not compressed
// again, which would change them); one of another size is copied through the square and compressed.
TEST(LoadTexture, DdsRouteGivesBackTheFilesBlocksAtTheCopysSize) {
    TempDir dir;
    // The fixed seed gives the same blocks on every run.
    std::mt19937 random(5);
    for (const char* fourCc : {"DXT1", "DXT5"}) {
        // A block covers 4 x 4 texels in 8 bytes for DXT1 and 16 for DXT5, so 256 x 256 texels
        // take 64 x 64 blocks: 32768 or 65536 bytes.
        size_t blockBytes = std::string(fourCc) == "DXT1" ? 8 : 16;
        std::string blocks(64 * 64 * blockBytes, '\0');
        for (char& c : blocks) c = char(random());
        WriteFile(dir.path() / "blocks.dds", DxtDdsBytes(256, 256, fourCc, blocks));
        RecordingDevice* device = new RecordingDevice();
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(LoadTexture(device, (dir.path() / "blocks.dds").string().c_str(), &texture), S_OK) << fourCc;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, std::string(fourCc) == "DXT1" ? D3DFMT_DXT1 : D3DFMT_DXT5);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
        bool same = true;
        // A locked DXT level is laid out in rows of blocks, 256 / 4 = 64 of them. They are
        // compared one by one since Pitch may be wider than the 64 blocks of a row.
        for (UINT row = 0; row < 64; ++row)
            same = same && std::memcmp(static_cast<const char*>(locked.pBits) + size_t(row) * locked.Pitch,
                                       blocks.data() + row * 64 * blockBytes, 64 * blockBytes) == 0;
        EXPECT_TRUE(same) << fourCc;
        texture->UnlockRect(0);
        texture->Release();
        device->Release();
    }
    // 64 x 64 texels are 16 x 16 blocks of 8 bytes. Compressing again may change the blocks, so
    // only result, width and format are checked here.
    std::string small(16 * 16 * 8, '\x5a');
    WriteFile(dir.path() / "small.dds", DxtDdsBytes(64, 64, "DXT1", small));
    Loaded loaded = Load(dir.path() / "small.dds");
    EXPECT_EQ(loaded.result, S_OK);
    EXPECT_EQ(loaded.width, 64u);
    EXPECT_EQ(loaded.format, D3DFMT_DXT1);
}

}  // namespace
