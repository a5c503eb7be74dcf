// The recording device, the memory resources it hands out, and the null device made of it.
#include <gtest/gtest.h>

#include "platform/api/null_device.h"
#include "platform/device/surface_format.h"
#include "platform/recording/recording_device.h"

// Checks buffer arithmetic first, then device behaviour. The first two tests pin down the mip
// chain, the row pitch, the address a partial lock returns and the byte sizes of block-compressed
// formats. The third drives a RecordingDevice, which writes its calls as text into `calls` and can
// be told through `failCreate` and `failBufferLocks` to refuse work. The last uses the device from
// CreateNullDevice through the plain IDirect3DDevice8 interface. No test passes a device or
// resource on to another, so each can run alone.
TEST(MemoryResources, TextureLevelsFormChainAndLockRectsAddressTheirPixels) {
    RecordingDevice device;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(256, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    EXPECT_EQ(texture->GetLevelCount(), 9u);  // 256x64 down to 1x1
    D3DSURFACE_DESC desc;
    // Asking for 0 levels gave the full chain. Width halves eight times from 256 to 1, while
    // height reaches 1 at level 6 and stays there instead of falling to 0.
    ASSERT_EQ(texture->GetLevelDesc(8, &desc), S_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);

    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), S_OK);
    EXPECT_EQ(whole.Pitch, 1024);
    EXPECT_EQ(texture->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(texture->UnlockRect(0), S_OK);
    RECT rect{3, 2, 10, 5};
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), S_OK);
    // The rectangle starts at column 3, row 2, so its first pixel lies 2 * 1024 + 3 * 4 = 2060
    // bytes in. The subtraction needs the level to keep its storage address between the two locks.
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * 1024 + 3 * 4);
    texture->UnlockRect(0);
    // The right edge is exclusive, so 257 reaches one column past the level. The level is unlocked
    // by now, which leaves the rectangle as the only reason to refuse.
    RECT outside{0, 0, 257, 1};
    EXPECT_EQ(texture->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

// Partial blocks round up: 5x5 in DXT1 takes 2x2 blocks of 8 bytes, hence pitch 16 and size 32,
// and a 1x1 DXT3 image still fills one 16-byte block. An unknown format yields 0 for both.
TEST(MemoryResources, FormatSizesCountDxtInBlocks) {
    struct Case {
        D3DFORMAT format;
        UINT width, height, pitch, size;
    } cases[] = {
        {D3DFMT_DXT1, 5, 5, 16, 32},  {D3DFMT_DXT5, 4, 4, 16, 16},    {D3DFMT_DXT3, 1, 1, 16, 16},
        {D3DFMT_R5G6B5, 3, 2, 6, 12}, {D3DFMT_X8R8G8B8, 2, 2, 8, 16}, {D3DFMT_UNKNOWN, 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPitch(c.format, c.width), c.pitch) << c.format;
        EXPECT_EQ(FormatSize(c.format, c.width, c.height), c.size) << c.format;
    }
}

TEST(RecordingDevice, LogsCallsWithNamesAndRefusesWhatTestsAskFor) {
    RecordingDevice device;
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    device.BeginScene();
    device.SetStreamSource(0, vb, 28);
    device.SetVertexShader(0x144);
    device.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    EXPECT_EQ(device.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    // A strip of two triangles uses four vertices, and 112 bytes at stride 28 hold exactly four.
    // Starting at vertex 1 would need bytes up to 140.
    EXPECT_EQ(device.DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);  // past the buffer
    device.SetTexture(0, nullptr);
    device.EndScene();
    // The whole log is compared, so an extra or reordered call fails too. The refused draw is
    // logged like the accepted one.
    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                "CreateVertexBuffer(112, 8, 0x144, 1) -> vb#1",
                                "BeginScene()",
                                "SetStreamSource(0, vb#1, 28)",
                                "SetVertexShader(0x144)",
                                "SetRenderState(D3DRS_AMBIENT, 0xffffffff)",
                                "DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)",
                                "DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2)",
                                "SetTexture(0, null)",
                                "EndScene()",
                            }));
    vb->Release();

    // The hook gets the name of the creating method, so the vertex buffer below can still be
    // created.
    device.failCreate = [](const std::string& what) { return what == "CreateTexture"; };
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), E_OUTOFMEMORY);
    EXPECT_EQ(texture, nullptr);
    device.failBufferLocks = true;
    ASSERT_EQ(device.CreateVertexBuffer(28, 0, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    vb->Release();
}

// The tools' device without a display (null_device.h): the back buffer asked for, resources as on
// any device, and bad arguments refused with nothing handed out.
TEST(NullDevice, HasTheBackBufferAskedForAndRefusesBadArguments) {
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(CreateNullDevice(320, 200, &device), S_OK);
    ASSERT_NE(device, nullptr);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(back->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 200u);
    back->Release();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    texture->Release();

    struct Case {
        UINT width, height;
        bool out;
    } cases[] = {{0, 200, true}, {320, 0, true}, {320, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.out ? "" : ", no out argument"));
        // Starting from a live pointer proves that a refusal clears the out argument. The copy
        // holds no reference of its own, so overwriting it loses nothing.
        IDirect3DDevice8* refused = device;  // overwritten with null
        EXPECT_EQ(CreateNullDevice(c.width, c.height, c.out ? &refused : nullptr), D3DERR_INVALIDCALL);
        if (c.out) {
            EXPECT_EQ(refused, nullptr);
        }
    }
    // A count of zero requires the back buffer and the texture to have been released above.
    EXPECT_EQ(device->Release(), 0u);
}
