// The OpenGL device drawing into a render target larger than its back buffer, with and without
// multisampling: its callers still see the back buffer's size, the picture is the same one drawn
// finer, and the back buffer's own size draws exactly what a device without the setting draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"
#include "platform/gl/gl_device.h"
#include "platform/recording/recording_device.h"
#include "platform/testing/headless_device.h"

namespace {

// Each test opens a headless 64 x 48 device, sets a render size on it and reads back what was
// drawn. DrawOnDevice is the common path: the setting, DrawFrame, the back buffer, Present, then
// the front buffer, so two of its results differ only by the setting. The first two tests compare
// such results with those of a device left alone; the last two drive a device directly and look at
// Reset and refusals. GlReadPresentedFrame gives the presented picture at its render size, while
// ReadBackBuffer and ReadFront give W x H.
constexpr UINT W = 64, H = 48;

// 28 bytes, in the order that the format code 0x144 passed along with it describes. A member added
// or moved here without a matching code would shift the ones after it.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float tu, tv;
};

// 36 bytes, drawn with format 0x152. Unlike the screen vertices these go through the three
// transforms DrawFrame sets.
struct SceneVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
    float tu, tv;
};

// Draws from a vertex buffer made for this one call. count is the number of vertices copied and
// primitives the number drawn, so the two must agree: 4 vertices make 2 strip triangles, 3 make 1
// list triangle. A failed ASSERT leaves only this helper; DrawFrame goes on with its next step.
template <typename Vertex>
void DrawList(IDirect3DDevice8* d, DWORD fvf, D3DPRIMITIVETYPE type, const Vertex* v, UINT count, UINT primitives) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(count * sizeof(Vertex), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), S_OK);
    std::memcpy(p, v, count * sizeof(Vertex));
    vb->Unlock();
    d->SetStreamSource(0, vb, sizeof(Vertex));
    d->SetVertexShader(fvf);
    EXPECT_EQ(d->DrawPrimitive(type, 0, primitives), S_OK);
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// One frame with every kind of drawing the demo does: a cleared rectangle, a textured screen quad
// (a 4 x 4 checker with linear filtering), a half-transparent quad and a perspective triangle.
void DrawFrame(IDirect3DDevice8* d, IDirect3DTexture8* checker) {
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DXMATRIX world, view, projection;
    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A 90 degree view at distance 5 + 1 = 6: the triangle's top at y = 2 lands 24 * 2 / 6 = 8
    // pixels above the middle, and its lower corners at x = 2 and -2 land 8 pixels to either side.
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, float(W) / float(H), 1.0f, 100.0f);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);

    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
    D3DRECT rect{40, 30, 60, 44};
    // Only the colour is cleared in the rectangle; the depth of 1.0 from the full clear stays.
    d->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    d->BeginScene();
    const ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                  {24, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                  {0, 24, 0, 1, 0xFFFFFFFFu, 0, 1},
                                  {24, 24, 0, 1, 0xFFFFFFFFu, 1, 1}};
    d->SetTexture(0, checker);
    DrawList(d, 0x144, D3DPT_TRIANGLESTRIP, quad, 4, 2);
    // With no texture bound the veil and the triangle show their vertex colour, so their texture
    // coordinates can stay 0.
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha 0x80 is 128/255, so over the background's red of 0x20 the veil gives about 128 + 32 *
    // 127/255 = 144.
    const ScreenVertex veil[4] = {{30, 0, 0, 1, 0x80FFFFFFu, 0, 0},
                                  {64, 0, 0, 1, 0x80FFFFFFu, 0, 0},
                                  {30, 20, 0, 1, 0x80FFFFFFu, 0, 0},
                                  {64, 20, 0, 1, 0x80FFFFFFu, 0, 0}};
    DrawList(d, 0x144, D3DPT_TRIANGLESTRIP, veil, 4, 2);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Top, right, left is clockwise on the screen, the winding that Direct3D's default culling
    // keeps.
    const SceneVertex triangle[3] = {{0, 2, 1, 0, 0, -1, 0xFFFF0000u, 0, 0},
                                     {2, -1, 1, 0, 0, -1, 0xFFFF0000u, 0, 0},
                                     {-2, -1, 1, 0, 0, -1, 0xFFFF0000u, 0, 0}};
    DrawList(d, 0x152, D3DPT_TRIANGLELIST, triangle, 3, 1);
    d->EndScene();
}

// Texels are blue where x + y is even, so (0, 0) is blue, and orange where it is odd. The caller
// owns the texture; null comes back after a recorded failure.
IDirect3DTexture8* MakeChecker(IDirect3DDevice8* d) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), S_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] =
                (x + y) % 2 ? 0xFFFFC000u : 0xFF0000C0u;
    t->UnlockRect(0);
    return t;
}

// Copies the front buffer into rows without padding, because the surface's pitch may be larger
// than width * 4. An empty result means that a step failed.
std::vector<uint32_t> ReadFront(IDirect3DDevice8* d, UINT width, UINT height) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface8* s = nullptr;
    if (FAILED(d->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &s))) return pixels;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(d->GetFrontBuffer(s)) && SUCCEEDED(s->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        pixels.resize(size_t(width) * height);
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                        width * 4);
        // With alpha forced to 0xFF, comparing whole pixels compares the colours alone.
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        s->UnlockRect();
    }
    s->Release();
    return pixels;
}

// Draws the frame on a new W x H device after setRenderSize, presents it and returns the device
// with the front buffer read at W x H.
struct Drawn {
    // Kept beside the pixels so that a test can still ask the device for its error or its
    // presented frame.
    std::unique_ptr<HeadlessDevice> h;
    std::vector<uint32_t> back, front;
};
template <typename Setup>
Drawn DrawOnDevice(Setup&& setup) {
    Drawn out;
    out.h = CreateHeadlessDevice(W, H);
    if (!out.h->ok()) return out;
    IDirect3DDevice8* d = out.h->device;
    // The setting comes before the first draw, so the whole frame goes into the target it asks
    // for.
    setup(d);
    IDirect3DTexture8* checker = MakeChecker(d);
    DrawFrame(d, checker);
    // Read before Present, since Direct3D need not keep the back buffer's contents afterwards.
    out.back = ReadBackBuffer(d);
    d->Present(nullptr, nullptr, nullptr, nullptr);
    out.front = ReadFront(d, W, H);
    if (checker) checker->Release();
    return out;
}

int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }

// Averages over red, green and blue and leaves alpha out. a must not be empty and b must be at
// least as long. A W x H picture has 3072 * 3 = 9216 values, so a result below 3.0 means a total
// difference below 27648.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) sum += std::abs(Channel(a[i], shift) - Channel(b[i], shift));
    return sum / (3.0 * double(a.size()));
}

TEST(GlRenderSize, TheBackBuffersOwnSizeDrawsExactlyWhatNoSettingDraws) {
    Drawn plain = DrawOnDevice([](IDirect3DDevice8*) {});
    if (!plain.h->ok()) GTEST_SKIP() << plain.h->error;
    // Size 0 asks for 0 x 0 and size 1 for 64 x 48 outright; both have to end at the back buffer's
    // size.
    for (UINT size : {0u, 1u}) {
        SCOPED_TRACE(size);
        Drawn same =
            DrawOnDevice([&](IDirect3DDevice8* d) { EXPECT_EQ(GlSetRenderSize(d, size * W, size * H, 0), S_OK); });
        ASSERT_EQ(same.back.size(), size_t(W) * H);
        EXPECT_EQ(same.back, plain.back);
        EXPECT_EQ(same.front, plain.front);
        std::vector<uint32_t> presented;
        UINT width = 0, height = 0;
        ASSERT_TRUE(GlReadPresentedFrame(same.h->device, &presented, &width, &height));
        EXPECT_EQ(width, W);
        EXPECT_EQ(height, H);
        EXPECT_EQ(presented, plain.front);
    }
}

TEST(GlRenderSize, TwiceTheSizeWithMultisamplingIsTheSamePictureFiner) {
    Drawn plain = DrawOnDevice([](IDirect3DDevice8*) {});
    if (!plain.h->ok()) GTEST_SKIP() << plain.h->error;
    for (UINT samples : {0u, 4u}) {
        SCOPED_TRACE(samples);
        Drawn fine =
            DrawOnDevice([&](IDirect3DDevice8* d) { EXPECT_EQ(GlSetRenderSize(d, 2 * W, 2 * H, samples), S_OK); });
        // The callers see W x H: the back buffer and the front buffer at that size.
        ASSERT_EQ(fine.back.size(), size_t(W) * H);
        ASSERT_EQ(fine.front.size(), size_t(W) * H);
        std::vector<uint32_t> presented;
        UINT width = 0, height = 0;
        ASSERT_TRUE(GlReadPresentedFrame(fine.h->device, &presented, &width, &height));
        ASSERT_EQ(width, 2 * W);
        ASSERT_EQ(height, 2 * H);
        ASSERT_EQ(presented.size(), size_t(4) * W * H);
        auto at = [&](UINT x, UINT y) { return presented[size_t(y) * width + x]; };
        // The cleared rectangle (40, 30)-(60, 44) covers (80, 60)-(120, 88), right and bottom exclusive.
        EXPECT_EQ(at(80, 60), 0xFF00FF00u);
        // (119, 87) is the last pixel inside, from 2 * 60 - 1 and 2 * 44 - 1. The three checks
        // after it step just over the right, bottom and left edges.
        EXPECT_EQ(at(119, 87), 0xFF00FF00u);
        EXPECT_EQ(at(120, 87), 0xFF203040u);
        EXPECT_EQ(at(119, 88), 0xFF203040u);
        EXPECT_EQ(at(79, 60), 0xFF203040u);
        // The screen quad (0, 0)-(24, 24) covers (0, 0)-(48, 48); the checker's first texel is blue.
        EXPECT_GT(Channel(at(6, 6), 0), 150);
        // A texel is 24 / 4 * 2 = 12 pixels wide, so the first one's centre lies at 6. The pixel
        // centre 6.5 takes about 92% blue and 8% orange, which gives a blue near 177 and a red
        // near 20.
        EXPECT_LT(Channel(at(6, 6), 16), 60);
        EXPECT_NE(at(47, 47), 0xFF203040u);
        EXPECT_EQ(at(49, 49), 0xFF203040u);
        // The same picture: scaled down it is close to the one drawn at W x H (edges differ by a
        // fraction of a pixel, interiors not at all).
        EXPECT_LT(MeanDifference(fine.front, plain.front), 3.0);
        // (50, 37) lies at least 7 pixels inside the rectangle and (50, 10) at least 10 inside the
        // veil, so no edge is mixed into either.
        EXPECT_EQ(fine.front[size_t(37) * W + 50], plain.front[size_t(37) * W + 50]);  // the green rectangle
        EXPECT_EQ(fine.front[size_t(10) * W + 50], plain.front[size_t(10) * W + 50]);  // the veil
    }
}

TEST(GlRenderSize, TheSettingStaysThroughResetAndZeroReturnsToTheBackBuffer) {
    auto h = CreateHeadlessDevice(W, H);
    if (!h->ok()) GTEST_SKIP() << h->error;
    IDirect3DDevice8* d = h->device;
    ASSERT_EQ(GlSetRenderSize(d, 3 * W, 3 * H, 0), S_OK);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = W;
    params.BackBufferHeight = H;
    params.EnableAutoDepthStencil = TRUE;
    params.Windowed = TRUE;
    // The back buffer keeps its size through this Reset, so a presented width of 3 * 64 = 192 can
    // come only from the setting made before.
    ASSERT_EQ(d->Reset(&params), S_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233u, 1.0f, 0);
    d->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint32_t> presented;
    UINT width = 0, height = 0;
    ASSERT_TRUE(GlReadPresentedFrame(d, &presented, &width, &height));
    EXPECT_EQ(width, 3 * W);
    EXPECT_EQ(height, 3 * H);
    EXPECT_EQ(presented.at(0), 0xFF112233u);
    EXPECT_EQ(ReadFront(d, W, H).at(0), 0xFF112233u);

    ASSERT_EQ(GlSetRenderSize(d, 0, 0, 0), S_OK);
    // A new frame has to be presented before the size read below can change. Its contents do not
    // matter here.
    d->Present(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(GlReadPresentedFrame(d, &presented, &width, &height));
    EXPECT_EQ(width, W);
    EXPECT_EQ(height, H);
}

TEST(GlRenderSize, SizesTheContextCannotMakeAreRefusedAndTheTargetBeforeStays) {
    auto h = CreateHeadlessDevice(W, H);
    if (!h->ok()) GTEST_SKIP() << h->error;
    IDirect3DDevice8* d = h->device;
    ASSERT_EQ(GlSetRenderSize(d, 2 * W, 2 * H, 0), S_OK);
    // Two zeros stand for the back buffer's size; a single zero is refused.
    EXPECT_EQ(GlSetRenderSize(d, 0, H, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(GlSetRenderSize(d, W, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(GlSetRenderSize(d, 1u << 20, 1u << 19, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(GlSetRenderSize(d, W, H, 100000), D3DERR_INVALIDCALL);
    // Between BeginScene and EndScene even a size that is otherwise fine is refused, so the target
    // does not change in the middle of a scene.
    d->BeginScene();
    EXPECT_EQ(GlSetRenderSize(d, W, H, 0), D3DERR_INVALIDCALL);
    d->EndScene();
    EXPECT_EQ(GlSetRenderSize(nullptr, W, H, 0), D3DERR_INVALIDCALL);
    // A device of another implementation: GlSetRenderSize has to answer it with an error and
    // GlReadPresentedFrame with false.
    RecordingDirect3D recording;
    IDirect3DDevice8* other = nullptr;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = W;
    params.BackBufferHeight = H;
    params.Windowed = TRUE;
    ASSERT_EQ(recording.CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &other),
              S_OK);
    EXPECT_EQ(GlSetRenderSize(other, W, H, 0), D3DERR_INVALIDCALL);
    std::vector<uint32_t> pixels;
    UINT width = 0, height = 0;
    EXPECT_FALSE(GlReadPresentedFrame(other, &pixels, &width, &height));
    other->Release();

    // Still drawing at twice the size.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0);
    d->Present(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(GlReadPresentedFrame(d, &pixels, &width, &height));
    EXPECT_EQ(width, 2 * W);
    // The last pixel of the last row shows that the clear reached the far corner of the larger
    // target.
    EXPECT_EQ(pixels.at(pixels.size() - 1), 0xFF445566u);
}

}  // namespace
