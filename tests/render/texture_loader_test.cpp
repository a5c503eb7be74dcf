// LoadTexture's two routes: the library's loader, and the ".dds" route through a 256 x 256 copy.
#include <gtest/gtest.h>

#include "tests/scene/scene_fixture.h"
#include "render/texture_loader.h"

namespace {

using namespace scene_test;

struct Loaded {
    HRESULT result;
    UINT levels = 0, width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::string> calls;
};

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
    WriteFile(dir.path() / "big.dds", DdsBytes(512, 512, 0xFF336699));
    WriteFile(dir.path() / "small.dds", DdsBytes(8, 4, 0xFF336699));
    struct Case {
        const char* file;
        bool throughCopy;
        UINT levels, width, height;
    } cases[] = {
        {"wall.jpg", false, 5, 16, 8},          // bitmap content under a .jpg name: the file loader, mip levels
        {"wall.DDS", false, 5, 16, 8},          // upper case: not the .dds route
        {"maps.dds/wall.bmp", true, 1, 16, 8},  // ".dds" in a directory name
        {"big.dds", true, 1, 512, 512},
        {"small.dds", true, 1, 8, 4},
    };
    for (const Case& c : cases) {
        Loaded loaded = Load(dir.path() / c.file);
        ASSERT_EQ(loaded.result, S_OK) << c.file;
        EXPECT_EQ(loaded.levels, c.levels) << c.file;
        EXPECT_EQ(loaded.width, c.width) << c.file;
        EXPECT_EQ(loaded.height, c.height) << c.file;
        bool copied = !loaded.calls.empty() && loaded.calls[0].rfind("CreateImageSurface(256, 256", 0) == 0;
        EXPECT_EQ(copied, c.throughCopy) << c.file << ": " << (loaded.calls.empty() ? "" : loaded.calls[0]);
    }
    EXPECT_EQ(Load(dir.path() / "big.dds").format, D3DFMT_A8R8G8B8);
}

TEST(LoadTexture, MissingFiles) {
    TempDir dir;
    EXPECT_EQ(Load(dir.path() / "absent.dds").result, E_FAIL);
    HRESULT other = Load(dir.path() / "absent.bmp").result;
    EXPECT_LT(other, 0);
}

TEST(LoadTexture, DdsRouteKeepsTheImageThroughTheCopy) {
    TempDir dir;
    WriteFile(dir.path() / "flat.dds", DdsBytes(64, 64, 0xFF336699));
    RecordingDevice* device = new RecordingDevice();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(LoadTexture(device, (dir.path() / "flat.dds").string().c_str(), &texture), S_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    const uint32_t* texels = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(texels[0], 0xFF336699u);
    EXPECT_EQ(texels[63 * (locked.Pitch / 4) + 63], 0xFF336699u);
    texture->UnlockRect(0);
    texture->Release();
    device->Release();
}

}  // namespace
