// The OpenGL device in a headless context: creation, clear, present, reset and the front buffer.
#include <gtest/gtest.h>

#include "platform/d3d8.h"
#include "platform/headless_device.h"

namespace {

TEST(GlDevice, ClearShowsItsColourAndPresentKeepsTheFrameAsFrontBuffer) {
    auto h = CreateHeadlessDevice(64, 48);
    ASSERT_TRUE(h->ok()) << h->error;
    IDirect3DDevice8* d = h->device;
    EXPECT_EQ(d->TestCooperativeLevel(), S_OK);
    // A count of 0 with null rectangles clears the whole target, so the first and last pixels read
    // back must both match.
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0), S_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    EXPECT_EQ(pixels[0], 0xFF336699u);
    EXPECT_EQ(pixels.back(), 0xFF336699u);

    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    IDirect3DSurface8* front = nullptr;
    // Direct3D 8 delivers the front buffer as A8R8G8B8 into a surface the caller supplies, so its
    // pixels compare with the clear colour unconverted.
    ASSERT_EQ(d->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &front), S_OK);
    ASSERT_EQ(d->GetFrontBuffer(front), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    // The first pixel sits at pBits whatever the pitch; a later row would need locked.Pitch.
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], 0xFF336699u);
    front->UnlockRect();
    // Drops the test's own reference while h still holds the device.
    front->Release();
}

}  // namespace
