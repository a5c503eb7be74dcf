// The tools' capture interface (frame_capture.h) on the OpenGL device: the render size asked for is
// the one drawn at, and the reader gives each presented frame as the device presented it, in the
// byte order the header promises; other devices offer neither.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/api/frame_capture.h"
#include "platform/api/null_device.h"
#include "platform/gl/gl_device.h"
#include "platform/testing/headless_device.h"

namespace {

constexpr UINT W = 40, H = 30;

// The frame last presented at the render size, as bytes B, G, R, A (ARGB words in memory).
std::vector<uint8_t> Presented(IDirect3DDevice8* d, UINT* width, UINT* height) {
    std::vector<uint32_t> argb;
    if (!GlReadPresentedFrame(d, &argb, width, height)) return {};
    std::vector<uint8_t> bytes(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        uint32_t p = argb[i];
        uint8_t bgra[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
        std::memcpy(&bytes[i * 4], bgra, 4);
    }
    return bytes;
}

TEST(FrameCapture, FramesComeAtTheRenderSizeAsPresented) {
    struct Case {
        UINT width, height, samples;  // asked for
        UINT drawnWidth, drawnHeight;
    } cases[] = {{0, 0, 0, W, H}, {2 * W, H, 0, 2 * W, H}, {W, 3 * H, 0, W, 3 * H}, {2 * W, 2 * H, 4, 2 * W, 2 * H}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.samples) +
                     " samples");
        auto h = CreateHeadlessDevice(W, H);
        if (!h->ok()) GTEST_SKIP() << "no OpenGL device: " << h->error;
        IDirect3DDevice8* d = h->device;
        ASSERT_EQ(SetDeviceRenderSize(d, c.width, c.height, c.samples), S_OK);
        auto reader = CreatePresentedFrameReader(d, 2);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->Depth(), 2u);
        std::vector<std::vector<uint8_t>> expected;
        for (int i = 0; i < 2; ++i) {
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u + 0x00402010u * DWORD(i), 1.0f, 0);
            D3DRECT rect{LONG(3 + 5 * i), 2, 17, LONG(9 + 4 * i)};
            d->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF8000u ^ DWORD(i * 0x305070), 1.0f, 0);
            d->Present(nullptr, nullptr, nullptr, nullptr);
            UINT width = 0, height = 0;
            expected.push_back(Presented(d, &width, &height));
            EXPECT_EQ(width, c.drawnWidth);
            EXPECT_EQ(height, c.drawnHeight);
            ASSERT_TRUE(reader->Queue());
            EXPECT_EQ(reader->Queued(), size_t(i + 1));
        }
        EXPECT_FALSE(reader->Queue()) << "the ring is full";
        std::vector<uint8_t> out(size_t(c.drawnWidth) * c.drawnHeight * 4);
        for (int i = 0; i < 2; ++i) {
            UINT width = 0, height = 0;
            reader->FrontSize(&width, &height);
            EXPECT_EQ(width, c.drawnWidth);
            EXPECT_EQ(height, c.drawnHeight);
            ASSERT_TRUE(reader->Take(out.data(), out.size(), 0));
            EXPECT_TRUE(out == expected[size_t(i)]) << "frame " << i;
        }
        EXPECT_NE(expected[0], expected[1]);
        EXPECT_EQ(reader->Queued(), 0u);
        EXPECT_FALSE(reader->Take(out.data(), out.size(), 0)) << "nothing queued";
        reader.reset();  // before the device, whose buffers it holds
    }
}

TEST(FrameCapture, OtherDevicesOfferNeitherRenderSizeNorReader) {
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(CreateNullDevice(W, H, &other), S_OK);
    for (IDirect3DDevice8* d : {other, static_cast<IDirect3DDevice8*>(nullptr)}) {
        SCOPED_TRACE(d ? "the null device" : "no device");
        EXPECT_EQ(SetDeviceRenderSize(d, 2 * W, 2 * H, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(CreatePresentedFrameReader(d, 3), nullptr);
    }
    other->Release();
}

}  // namespace
