// The pixel-pack ring that reads presented frames back a few frames late: every frame comes out
// in order and equal to what GetFrontBuffer gave right after its Present, whatever was drawn since.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/gl/gl_frame_reader.h"
#include "platform/testing/headless_device.h"

namespace {

constexpr UINT W = 40, H = 30;

// GetFrontBuffer's pixels in memory order B, G, R, A, rows top to bottom, tightly packed.
std::vector<uint8_t> FrontBuffer(IDirect3DDevice8* d) {
    std::vector<uint8_t> bytes;
    IDirect3DSurface8* s = nullptr;
    if (FAILED(d->CreateImageSurface(W, H, D3DFMT_A8R8G8B8, &s))) return bytes;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(d->GetFrontBuffer(s)) && SUCCEEDED(s->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        bytes.resize(size_t(W) * H * 4);
        for (UINT y = 0; y < H; ++y)
            std::memcpy(&bytes[size_t(y) * W * 4], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, W * 4);
        s->UnlockRect();
    }
    s->Release();
    return bytes;
}

// Frame i: a background and a rectangle that moves, so that rows and frames all differ.
void DrawFrame(IDirect3DDevice8* d, int i) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u + 0x00050301u * DWORD(i), 1.0f, 0);
    D3DRECT rect{LONG(2 + i), LONG(1 + 2 * i), LONG(12 + i), LONG(4 + 2 * i)};
    d->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF8000u ^ DWORD(i * 0x111111), 1.0f, 0);
    d->Present(nullptr, nullptr, nullptr, nullptr);
}

TEST(GlFrameReader, GivesEveryFrameInOrderAsTheFrontBufferWas) {
    auto h = CreateHeadlessDevice(W, H);
    if (!h->ok()) GTEST_SKIP() << "no OpenGL device: " << h->error;
    GlFrameReader reader(h->device, 3);
    ASSERT_TRUE(reader.Usable());
    std::vector<std::vector<uint8_t>> expected, taken;
    std::vector<uint8_t> out(size_t(W) * H * 4);
    for (int i = 0; i < 8; ++i) {
        DrawFrame(h->device, i);
        expected.push_back(FrontBuffer(h->device));
        if (reader.Queued() == reader.Depth()) {
            UINT w = 0, hh = 0;
            reader.FrontSize(&w, &hh);
            EXPECT_EQ(w, W);
            EXPECT_EQ(hh, H);
            ASSERT_TRUE(reader.Take(out.data(), out.size()));
            taken.push_back(out);
        }
        ASSERT_TRUE(reader.Queue()) << "frame " << i;
    }
    EXPECT_FALSE(reader.Queue()) << "the ring is full";
    while (reader.Queued() > 0) {
        ASSERT_TRUE(reader.Take(out.data(), out.size()));
        taken.push_back(out);
    }
    ASSERT_EQ(taken.size(), expected.size());
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_TRUE(taken[i] == expected[i]) << "frame " << i;
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_FALSE(reader.Take(out.data(), out.size())) << "nothing queued";
}

// A frame taken into a larger picture (rows pitch bytes apart, from an offset): each row lands where
// it belongs and every byte around the rows keeps its value; a picture one byte short of the last
// row is refused.
TEST(GlFrameReader, PlacesTheRowsAtAPitchAndLeavesTheBytesAroundThem) {
    auto h = CreateHeadlessDevice(W, H);
    if (!h->ok()) GTEST_SKIP() << "no OpenGL device: " << h->error;
    GlFrameReader reader(h->device, 2);
    constexpr size_t kPitch = (W + 7) * 4, kOffset = 2 * kPitch + 3 * 4;  // two rows down, three pixels in
    constexpr uint8_t kAround = 0x5A;
    std::vector<uint8_t> picture(kOffset + kPitch * H, kAround);
    DrawFrame(h->device, 3);
    std::vector<uint8_t> expected = FrontBuffer(h->device);
    ASSERT_TRUE(reader.Queue());
    ASSERT_TRUE(reader.Take(picture.data() + kOffset, picture.size() - kOffset, kPitch));
    for (size_t i = 0; i < picture.size(); ++i) {
        size_t at = i >= kOffset ? i - kOffset : SIZE_MAX, row = at / kPitch, column = at % kPitch;
        if (at != SIZE_MAX && row < H && column < W * 4)
            ASSERT_EQ(picture[i], expected[row * W * 4 + column]) << "row " << row << ", byte " << column;
        else
            ASSERT_EQ(picture[i], kAround) << "byte " << i << " around the rows";
    }
    DrawFrame(h->device, 4);
    ASSERT_TRUE(reader.Queue());
    EXPECT_FALSE(reader.Take(picture.data(), kPitch * (H - 1) + W * 4 - 1, kPitch));
    EXPECT_EQ(reader.Queued(), 0u) << "the frame was dropped";
}

TEST(GlFrameReader, RefusesAShortBufferAndDevicesOfOtherKinds) {
    auto h = CreateHeadlessDevice(W, H);
    if (!h->ok()) GTEST_SKIP() << "no OpenGL device: " << h->error;
    GlFrameReader reader(h->device, 2);
    DrawFrame(h->device, 0);
    ASSERT_TRUE(reader.Queue());
    std::vector<uint8_t> small(size_t(W) * H * 4 - 1);
    EXPECT_FALSE(reader.Take(small.data(), small.size()));
    EXPECT_EQ(reader.Queued(), 0u) << "the frame was dropped";

    GlFrameReader none(nullptr, 2);
    EXPECT_FALSE(none.Usable());
    EXPECT_FALSE(none.Queue());
}

}  // namespace
