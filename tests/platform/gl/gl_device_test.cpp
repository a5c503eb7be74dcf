// The OpenGL device in a headless context, judged by its pixels: screen quads, blending, textures
// and their formats, depth and culling as Direct3D has them, resets, the front buffer. Every case
// runs on each backend (the compatibility device, the shader device on core and on ES), with every
// optional feature the context has and again without them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_state.h"
#include "platform/gl/gl_window.h"
#include "platform/testing/gl_error_log.h"
#include "platform/testing/gl_state_query.h"
#include "platform/testing/headless_device.h"
#include "tests/platform/gl/loaded_gl_drivers.h"

namespace {

// The hard-coded pixel positions in the tests, and At's row stride, depend on this size. Changing
// it moves the projected triangles as well as the expected pixels.
constexpr UINT W = 64, H = 48;

// One vertex of format 0x144: a transformed position with rhw (0x004), a diffuse colour (0x040)
// and one texture coordinate pair (0x100). The members must stay in this order, because the quads
// are copied into the vertex buffer byte for byte.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float tu, tv;
};
// Four floats, one colour and two floats: 16 + 4 + 8 bytes. This is also the stride given to
// SetStreamSource, so padding would shift the vertices after the first.
static_assert(sizeof(ScreenVertex) == 28);

// One vertex of format 0x152: an untransformed position (0x002), a normal (0x010), a diffuse
// colour (0x040) and one texture coordinate pair (0x100). It goes through the world, view and
// projection matrices, unlike ScreenVertex.
struct SceneVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
    float tu, tv;
};
static_assert(sizeof(SceneVertex) == 36);

// The stage and render states the demo sets after every reset.
void SetDemoStates(IDirect3DDevice8* d) {
    // Stage 0 multiplies the texture by the current colour, which in the first stage is the
    // vertex's diffuse colour. Tests that need another operation or filter must set it after this
    // call, or it is overwritten here.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Triangles that run counter-clockwise on screen are dropped, so the geometry in these tests
    // is listed clockwise unless a test wants it culled.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
}

// A screen quad (0x144, triangle strip) from (x0, y0) to (x1, y1) in pixels.
void DrawQuad(IDirect3DDevice8* d, float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0) {
    // The helper makes a new buffer for its four vertices, draws and releases it, so a call leaves
    // no buffer behind. The caller must have begun a scene, and the texture, blend and depth
    // states are used as the caller left them.
    IDirect3DVertexBuffer8* vb = nullptr;
    // A fatal assertion in a void helper returns from the helper alone. The calling test goes on
    // and then fails on its pixels too.
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), S_OK);
    // The order is top left, top right, bottom left, bottom right. The first strip triangle is
    // therefore clockwise on screen and passes the counter-clockwise culling that is in force both
    // by default and in the demo states.
    ScreenVertex v[4] = {{x0, y0, z, 1, colour, 0, 0},
                         {x1, y0, z, 1, colour, 1, 0},
                         {x0, y1, z, 1, colour, 0, 1},
                         {x1, y1, z, 1, colour, 1, 1}};
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    d->SetStreamSource(0, vb, sizeof(ScreenVertex));
    d->SetVertexShader(0x144);
    // Two strip primitives use four vertices, exactly what the buffer holds.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    // The stream is unbound before the release, so the device is not left pointing at a buffer
    // this helper has given up. A later draw has to set its own stream.
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// Creates a managed texture and fills level 0 from bits, which must hold the whole level in the
// texture's own format. With more levels the smaller ones stay unwritten. The caller owns the
// returned reference and has to test for null. Failures are reported with EXPECT because the fatal
// assertions cannot be used in a function that returns a value.
IDirect3DTexture8* MakeTexture(IDirect3DDevice8* d, UINT w, UINT h, D3DFORMAT format, const void* bits,
                               UINT levels = 1) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(d->CreateTexture(w, h, levels, 0, format, D3DPOOL_MANAGED, &t), S_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), S_OK);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    // The level is copied in one piece, which takes its rows or blocks to be packed without
    // padding. For the 4 x 4 test textures, Size is 64 bytes at 32 bits a pixel, 32 at 16 bits, 8
    // for DXT1 and 16 for DXT3 and DXT5.
    std::memcpy(r.pBits, bits, desc.Size);
    t->UnlockRect(0);
    return t;
}

// Shifts 0, 8, 16 and 24 give blue, green, red and alpha. Channel(0xFF204080, 8) is 0x40.
int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// A device on a hidden window that uses none of the optional features (no clip control: depth
// folded into the projection; no S3TC: DXT decompressed; no sampler objects: filters set on
// each bound texture; no BGRA read-back: RGBA read and turned), so that every fallback draws and
// reads the same pixels.
std::unique_ptr<HeadlessDevice> CreateFallbackDevice(UINT width, UINT height, GlProfile profile) {
    // The window, the video flag and the error text are stored in h as soon as they are known. An
    // early return therefore hands back an object that knows what was started, and the caller
    // finds the failure through ok().
    auto h = std::make_unique<HeadlessDevice>();
    // The hint must come before the video subsystem starts, since that is when SDL picks its
    // driver. At default priority a driver named in the environment still wins.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return h;
    h->videoStarted = true;
    // SDL reads the OpenGL attributes when it creates the window, so they have to be set before
    // it.
    GlSetWindowAttributes(profile);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return h;
    // The handle type is used as a carrier: it holds the SDL_Window pointer, not a window handle
    // of the system.
    h->window = reinterpret_cast<HWND>(window);
    std::unique_ptr<GlContext> context = CreateWindowGlContext(window, &h->error, profile);
    if (!context) return h;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.EnableAutoDepthStencil = TRUE;
    params.Windowed = TRUE;
    GlCaps without;  // every optional feature false
    // The caps passed here replace detection, which is what turns the fallbacks on. A failed
    // creation resets the pointer to null so that no half-made device is mistaken for a usable
    // one.
    if (FAILED(CreateGlDevice(std::move(context), params, &h->device, &without))) h->device = nullptr;
    h->width = width;
    h->height = height;
    return h;
}

// A backend, with every feature the context has or with the fallbacks.
struct Variant {
    GlProfile profile;
    bool fallbacks;
};
// Three profiles, each with and without the optional features, so a test of either fixture is run
// six times.
const Variant kVariants[] = {
    {GlProfile::Compatibility, false}, {GlProfile::Compatibility, true}, {GlProfile::Core, false},
    {GlProfile::Core, true},           {GlProfile::Es, false},           {GlProfile::Es, true}};
// The result becomes the suffix of the test name. GoogleTest accepts only letters, digits and
// underscores there and wants the names unique, hence the two different endings for one profile.
std::string VariantName(const ::testing::TestParamInfo<Variant>& info) {
    return std::string(GlProfileName(info.param.profile)) + (info.param.fallbacks ? "_Fallbacks" : "_AllFeatures");
}

// Gives each test a new device of its variant, so states, textures and scenes left behind by one
// test cannot reach the next.
class GlDeviceTest : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        const Variant& v = GetParam();
        // Both functions return an object even on failure, so h can be asked for ok() and its
        // error without a null test.
        h = v.fallbacks ? CreateFallbackDevice(W, H, v.profile) : CreateHeadlessDevice(W, H, D3DDEVTYPE_HAL, v.profile);
        // The skip returns from SetUp here and leaves d null. The test body does not run then, but
        // a derived SetUp carries on and has to look at d itself.
        if (!h->ok()) GTEST_SKIP() << "no OpenGL " << GlProfileName(v.profile) << " device: " << h->error;
        d = h->device;
        // The log starts once a device, and with it a context, exists. TearDown reads it back.
        StartGlErrorLog();
    }
    // No call the device made was refused by its context (an enum or function its API lacks).
    void TearDown() override {
        // GoogleTest calls TearDown even after a skipped SetUp, so this line must also cope with a
        // run that has no device. In a normal run h is still alive here, because the fixture's
        // members are destroyed later.
        EXPECT_EQ(GlErrorReport(), "");  // nothing where the context has no debug output
    }
    // Tells the tests whether lighting, fog, alpha test and texture environment exist as OpenGL
    // states that can be queried.
    bool FixedFunction() const { return GetParam().profile == GlProfile::Compatibility; }
    // Rows are stored top first with a stride of W, so (10, 5) is element 5 * 64 + 10 = 330. The
    // helper does not fit a back buffer of another width. A position past the end throws instead
    // of reading foreign memory.
    uint32_t At(const std::vector<uint32_t>& pixels, UINT x, UINT y) { return pixels.at(size_t(y) * W + x); }
    // Owns the device and its window. d is a borrowed pointer into it and is not released by the
    // tests.
    std::unique_ptr<HeadlessDevice> h;
    IDirect3DDevice8* d = nullptr;
};

TEST_P(GlDeviceTest, ClearShowsItsColourAndPresentKeepsTheFrameAsFrontBuffer) {
    EXPECT_EQ(d->TestCooperativeLevel(), S_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0), S_OK);
    // The rectangle covers columns 10 to 19 and rows 5 to 7. OpenGL counts rows from the bottom,
    // so a clear without the flip would land in rows 40 to 42 and fail the checks below.
    D3DRECT rect{10, 5, 20, 8};
    ASSERT_EQ(d->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), S_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    ASSERT_EQ(pixels.size(), size_t(W) * H);
    EXPECT_EQ(At(pixels, 0, 0), 0xFF336699u);
    EXPECT_EQ(At(pixels, 10, 5), 0xFF00FF00u);  // rectangles are top-down, right and bottom exclusive
    EXPECT_EQ(At(pixels, 19, 7), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 20, 7), 0xFF336699u);
    EXPECT_EQ(At(pixels, 19, 8), 0xFF336699u);

    // Present has to come before the black clear: the front buffer must keep the frame as it was
    // at this point, while the back buffer is overwritten.
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);  // the next frame does not touch the front
    IDirect3DSurface8* front = nullptr;
    ASSERT_EQ(d->CreateImageSurface(W, H, D3DFMT_A8R8G8B8, &front), S_OK);
    ASSERT_EQ(d->GetFrontBuffer(front), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    // Row 5 is found through Pitch and not through W, because a locked surface may pad its rows.
    const auto* row5 = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + 5 * locked.Pitch);
    // Setting the alpha bits on the value read leaves colour as the thing compared, so the top
    // byte of the front buffer copy does not matter.
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0] | 0xFF000000u, 0xFF336699u);
    EXPECT_EQ(row5[10] | 0xFF000000u, 0xFF00FF00u);
    front->UnlockRect();
    front->Release();

    IDirect3DSurface8* wrongSize = nullptr;
    // The target surface must have the size of the screen. Half the width is refused rather than
    // cropped or stretched.
    ASSERT_EQ(d->CreateImageSurface(W / 2, H, D3DFMT_A8R8G8B8, &wrongSize), S_OK);
    EXPECT_EQ(d->GetFrontBuffer(wrongSize), D3DERR_INVALIDCALL);
    wrongSize->Release();
}

TEST_P(GlDeviceTest, HalfAlphaWhiteOverBlackReadsHalfGrey) {
    SetDemoStates(d);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(d->BeginScene(), S_OK);
    d->SetTexture(0, nullptr);
    // Blending comes after SetDemoStates, which switches it off, and before the quad, which uses
    // the states in force when it is drawn.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawQuad(d, 0, 0, float(W), float(H), 0x7FFFFFFFu);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(d->EndScene(), S_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    // The whole screen is covered: corners included.
    for (auto [x, y] : {std::pair{0u, 0u}, {W - 1, 0u}, {0u, H - 1}, {W - 1, H - 1}, {W / 2, H / 2}})
        for (int shift : {0, 8, 16}) {
            // White at alpha 0x7F over black gives 255 * 127 / 255 = 127. One step more is
            // accepted for rounding in the blend.
            int c = Channel(At(pixels, x, y), shift);
            EXPECT_TRUE(c == 127 || c == 128) << "pixel " << x << "," << y << " channel " << shift << ": " << c;
        }
}

// With no texture bound the stage passes the vertex colour and alpha on, whatever its colour op.
TEST_P(GlDeviceTest, UntexturedQuadShowsItsVertexColourForEveryColourOperation) {
    // Clear colours and diffuse colours are black or white, so one expected number serves red,
    // green and blue. For diffuse 0x80000000 over white it is 255 * (1 - 128 / 255) = 127.
    struct Case {
        DWORD colourOp;
        D3DCOLOR clear, diffuse;
        int expected;  // each channel, within 1
    };
    const Case cases[] = {
        {D3DTOP_MODULATE, 0xFFFFFFFFu, 0xFF000000u, 0},  // black fade at full opacity
        {D3DTOP_SELECTARG1, 0xFFFFFFFFu, 0xFF000000u, 0},
        {D3DTOP_MODULATE, 0xFF000000u, 0xFFFFFFFFu, 255},  // white flash
        {D3DTOP_SELECTARG1, 0xFF000000u, 0xFFFFFFFFu, 255},
        {D3DTOP_SELECTARG1, 0xFFFFFFFFu, 0x80000000u, 127},  // black at half opacity over white
        {D3DTOP_MODULATE, 0xFF000000u, 0x00FFFFFFu, 0},      // alpha 0 shows nothing
    };
    SetDemoStates(d);
    for (const Case& c : cases) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.clear, 1.0f, 0);
        d->BeginScene();
        d->SetTexture(0, nullptr);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // SELECTARG1 selects the texture argument, though no texture is bound. It is the case that
        // shows whether the device falls back to the vertex colour here.
        d->SetTextureStageState(0, D3DTSS_COLOROP, c.colourOp);
        // The quad is drawn as an overlay: it is still depth-tested, and passes at depth 0, but
        // leaves the depth buffer alone.
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        DrawQuad(d, 0, 0, float(W), float(H), c.diffuse);
        // The three states changed for the draw are put back, so the next case starts from the
        // demo states again. The clear at its start also needs no leftover of this one.
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->EndScene();
        uint32_t p = At(ReadBackBuffer(d), W / 3, H / 3);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(p, shift), c.expected, 1)
                << "op " << c.colourOp << " diffuse " << std::hex << c.diffuse << " got " << p;
    }
}

TEST_P(GlDeviceTest, TexturedQuadShowsTheTexelsTopRowFirst) {
    // 4 x 2 texels: row 0 red, green, blue, white; row 1 black, grey, yellow, cyan (A8R8G8B8).
    const uint32_t texels[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                0xFF000000, 0xFF808080, 0xFFFFFF00, 0xFF00FFFF};
    IDirect3DTexture8* t = MakeTexture(d, 4, 2, D3DFMT_A8R8G8B8, texels);
    ASSERT_NE(t, nullptr);
    SetDemoStates(d);
    // Point filters replace the linear ones just set. With linear filtering neighbouring texels
    // would mix and the exact comparisons below could not hold.
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    // The quad is white, and modulating by white changes nothing, so both operations must give the
    // same pixels.
    for (DWORD op : {DWORD(D3DTOP_MODULATE), DWORD(D3DTOP_SELECTARG1)}) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        d->SetTexture(0, t);
        d->SetTextureStageState(0, D3DTSS_COLOROP, op);
        // Each texel covers 8 x 8 pixels of the quad at (8, 8)-(40, 24).
        DrawQuad(d, 8, 8, 40, 24, 0xFFFFFFFFu);
        d->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer(d);
        for (int i = 0; i < 8; ++i) {
            // Samples the middle of a texel's 8 x 8 block, where a half-pixel shift in rasterising
            // cannot reach the next texel. Texel 6, yellow, is at column 2, row 1: x = 8 + 16 + 4
            // = 28 and y = 8 + 8 + 4 = 20.
            UINT x = 8 + UINT(i % 4) * 8 + 4, y = 8 + UINT(i / 4) * 8 + 4;
            uint32_t p = At(pixels, x, y);
            for (int shift : {0, 8, 16})
                EXPECT_EQ(Channel(p, shift), Channel(texels[i], shift))
                    << "texel " << i << " op " << op << " got " << std::hex << p;
        }
        // The two pixels touch the quad's corners from outside. The quad includes its left and top
        // edges and excludes its right and bottom ones, so column 40 and row 24 are already
        // background.
        EXPECT_EQ(At(pixels, 7, 7), 0xFF000000u);  // outside the quad
        EXPECT_EQ(At(pixels, 40, 24), 0xFF000000u);
    }
    // The texture is unbound before its last reference held here is given up.
    d->SetTexture(0, nullptr);
    t->Release();
}

// One solid colour in each texture format, drawn with the texture's colour selected and blended by
// its alpha: formats without alpha (X8R8G8B8 and X1R5G5B5 with their unused bits clear among them)
// are opaque.
TEST_P(GlDeviceTest, EveryTextureFormatShowsItsColour) {
    struct Case {
        D3DFORMAT format;
        // Stored low byte first, as many bytes as the format has. 0xF800 becomes 00 F8, which is
        // full red in R5G6B5. The DXT cases leave this 0 and build their block from expected.
        uint32_t pixel;  // one pixel's bits (uncompressed formats)
        uint32_t expected;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0xFF204080u, 0xFF204080u},
        {D3DFMT_X8R8G8B8, 0x00204080u, 0xFF204080u},
        {D3DFMT_R5G6B5, 0xF800u, 0xFFFF0000u},
        {D3DFMT_R5G6B5, 0x07E0u, 0xFF00FF00u},
        {D3DFMT_X1R5G5B5, 0x001Fu, 0xFF0000FFu},
        {D3DFMT_X1R5G5B5, 0x7C00u, 0xFFFF0000u},
        {D3DFMT_A1R5G5B5, 0xFC00u, 0xFFFF0000u},
        {D3DFMT_A4R4G4B4, 0xF0F0u, 0xFF00FF00u},
        {D3DFMT_DXT1, 0, 0xFFFF0000u},
        {D3DFMT_DXT3, 0, 0xFF00FF00u},
        {D3DFMT_DXT5, 0, 0xFF0000FFu},
    };
    SetDemoStates(d);
    for (const Case& c : cases) {
        std::vector<uint8_t> bits;
        // A DXT texture has no single pixel value, so a 4 x 4 image of the expected colour is
        // compressed. It is one block, the smallest unit these formats store.
        if (c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5) {
            uint8_t rgba[4 * 4 * 4];
            for (int i = 0; i < 16; ++i) {
                // Squish takes its input as red, green, blue, alpha bytes, so the channels are
                // picked out of the ARGB value one by one rather than copied as a word.
                rgba[i * 4 + 0] = uint8_t(c.expected >> 16), rgba[i * 4 + 1] = uint8_t(c.expected >> 8);
                rgba[i * 4 + 2] = uint8_t(c.expected), rgba[i * 4 + 3] = 255;
            }
            int flags = c.format == D3DFMT_DXT1   ? squish::kDxt1
                        : c.format == D3DFMT_DXT3 ? squish::kDxt3
                                                  : squish::kDxt5;
            // The buffer must have its full size before compression, because squish writes through
            // the raw pointer.
            bits.resize(size_t(squish::GetStorageRequirements(4, 4, flags)));
            squish::CompressImage(rgba, 4, 4, bits.data(), flags);
        } else {
            size_t size = (c.format == D3DFMT_A8R8G8B8 || c.format == D3DFMT_X8R8G8B8) ? 4 : 2;
            for (int i = 0; i < 16; ++i)
                for (size_t b = 0; b < size; ++b) bits.push_back(uint8_t(c.pixel >> (8 * b)));
        }
        IDirect3DTexture8* t = MakeTexture(d, 4, 4, c.format, bits.data());
        ASSERT_NE(t, nullptr);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        d->SetTexture(0, t);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        // Alpha must come from the texture alone, as the blend factor is taken from it. A format
        // that wrongly gave alpha 0, such as X8R8G8B8 with its top byte clear, would then show the
        // black background.
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawQuad(d, 0, 0, float(W), float(H), 0xFFFFFFFFu);
        d->EndScene();
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // Texture and blending are undone inside the loop, so the next case can create and bind
        // its own texture with nothing of this one left.
        d->SetTexture(0, nullptr);
        t->Release();
        uint32_t p = At(ReadBackBuffer(d), W / 2, H / 2);
        // A tolerance of 9 is slightly more than one step of a 5-bit channel, 255 / 31 or about
        // 8.2.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(p, shift), Channel(c.expected, shift), 9)
                << "format " << c.format << " got " << std::hex << p;
    }
}

TEST_P(GlDeviceTest, FullMipChainIsCreatedAndSampledWhenMinified) {
    IDirect3DTexture8* t = nullptr;
    // A level count of 0 asks for the full chain.
    ASSERT_EQ(d->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1 makes seven levels.
    ASSERT_EQ(t->GetLevelCount(), 7u);  // 64x16 down to 1x1
    D3DSURFACE_DESC desc;
    // At level 6 the height would be 16 >> 6 = 0. Sizes stop at 1, so the last level is 1 x 1, and
    // narrower levels such as 2 x 1 come before it.
    ASSERT_EQ(t->GetLevelDesc(6, &desc), S_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    ASSERT_EQ(t->GetLevelDesc(2, &desc), S_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 4u);
    // Level 0 red, every smaller level green: a quad at an eighth of the size shows green.
    for (UINT level = 0; level < 7; ++level) {
        // The size has to be asked for again per level, since both loops below run over the
        // level's own width and height.
        t->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT r;
        ASSERT_EQ(t->LockRect(level, &r, nullptr, 0), S_OK);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] =
                    level == 0 ? 0xFFFF0000u : 0xFF00FF00u;
        t->UnlockRect(level);
    }
    SetDemoStates(d);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    d->SetTexture(0, t);
    // 64 x 16 texels on 8 x 2 pixels is a reduction by 8, which selects level 3. Mip filtering
    // between neighbouring levels cannot spoil the result, as levels 2 to 4 are green as well.
    DrawQuad(d, 0, 0, 8, 2, 0xFFFFFFFFu);
    // Rows 10 to 25 keep this quad clear of the first one. One texel falls on one pixel, so it
    // stays on the red level.
    DrawQuad(d, 0, 10, 64, 26, 0xFFFFFFFFu);  // full size: level 0
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    EXPECT_EQ(At(pixels, 4, 1), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 32, 18), 0xFFFF0000u);
    d->SetTexture(0, nullptr);
    t->Release();
}

TEST_P(GlDeviceTest, ManagedTextureSurvivesResetToANewSize) {
    const uint32_t texel = 0xFF0080FFu;
    // A managed texture made before the reset. It is not filled again later, so the pixels at the
    // end prove that its contents came through.
    IDirect3DTexture8* t = MakeTexture(d, 1, 1, D3DFMT_X8R8G8B8, &texel);
    ASSERT_NE(t, nullptr);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 16;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24X8;
    params.Windowed = TRUE;
    // The new size differs from the old in both directions, so a back buffer left at its former
    // size shows in the description and in the number of pixels read.
    ASSERT_EQ(d->Reset(&params), S_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    // GetBackBuffer hands out a reference, which has to be returned even though the surface
    // belongs to the device.
    back->Release();
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // Reset returns the states to Direct3D's defaults.
    DWORD lighting = 0;
    d->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(TRUE));

    // The reset has dropped the earlier states, so they and the texture binding are set afresh
    // before drawing.
    SetDemoStates(d);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    d->SetTexture(0, t);
    DrawQuad(d, 0, 0, 32, 16, 0xFFFFFFFFu);
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    ASSERT_EQ(pixels.size(), 32u * 16u);
    // The index uses the new width of 32: 16 * 8 + 31 = 159 is row 4, column 31, the right edge.
    // At cannot be used here because it counts in rows of W.
    EXPECT_EQ(pixels[16 * 8 + 31], texel);
    d->SetTexture(0, nullptr);
    t->Release();
}

// Draws a triangle of the 0x152 format through a left-handed camera at (0, 0, -5) looking at the origin.
class GlSceneTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // The skip in the base class ends only the base's SetUp. Without this test the lines below
        // would call through a null device.
        if (!d) return;
        SetDemoStates(d);
        D3DXMATRIX world, view, projection;
        // With an identity world matrix the coordinates in the tests are world coordinates as
        // written.
        D3DXMatrixIdentity(&world);
        D3DXVECTOR3 eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        // The vertical field of view is 90 degrees, so at distance 5 the half height is 5 units
        // over 24 pixels: 4.8 pixels per unit. The aspect ratio matches the back buffer, which
        // gives x the same scale: 6.67 units over 32 pixels.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, float(W) / float(H), 1.0f, 100.0f);
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        // The picture starts black with depth at 1, so a test can draw at once and needs its own
        // clear only between pictures.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    // Copies the vertices into a buffer of their own and draws them as separate triangles. The
    // count should be a multiple of three, as the division by 3 drops a remainder. The caller
    // opens and closes the scene.
    void Draw(const SceneVertex* v, UINT count) {
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(count * sizeof(SceneVertex), D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED, &vb),
                  S_OK);
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), S_OK);
        std::memcpy(p, v, count * sizeof(SceneVertex));
        vb->Unlock();
        d->SetStreamSource(0, vb, sizeof(SceneVertex));
        d->SetVertexShader(0x152);
        EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, count / 3), S_OK);
        vb->Release();
    }
};

TEST_P(GlSceneTest, ClockwiseTriangleIsDrawnUprightAndItsMirrorImageIsCulled) {
    // Seen from the camera: top (0, 2), right (2, -1), left (-2, -1): clockwise on screen.
    const SceneVertex clockwise[3] = {{0, 2, 0, 0, 0, -1, 0xFFFF0000u, 0, 0},
                                      {2, -1, 0, 0, 0, -1, 0xFFFF0000u, 0, 0},
                                      {-2, -1, 0, 0, 0, -1, 0xFFFF0000u, 0, 0}};
    // Swapping the last two vertices covers the same area with the opposite winding, so culling
    // alone can make a difference.
    const SceneVertex mirrored[3] = {clockwise[0], clockwise[2], clockwise[1]};
    d->BeginScene();
    Draw(clockwise, 3);
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    EXPECT_EQ(At(pixels, W / 2, H / 2), 0xFFFF0000u);
    // Upright: the apex is above the centre (y up in the world is up on screen), the base below.
    // 4.8 pixels per unit at the triangle's distance: the apex is 9.6 pixels above the centre.
    EXPECT_EQ(At(pixels, W / 2, H / 2 - 6), 0xFFFF0000u);
    // 11 pixels up is 2.3 units, above the apex at 2. Together with the pixel 6 below the centre,
    // which lies under the base at 4.8 pixels, this tells an upright triangle from one drawn
    // upside down.
    EXPECT_EQ(At(pixels, W / 2, H / 2 - 11), 0xFF000000u);
    EXPECT_EQ(At(pixels, W / 2 - 12, H / 2 - 6), 0xFF000000u);
    EXPECT_EQ(At(pixels, W / 2 - 5, H / 2 + 3), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, W / 2, H / 2 + 6), 0xFF000000u);

    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    Draw(mirrored, 3);
    d->EndScene();
    EXPECT_EQ(At(ReadBackBuffer(d), W / 2, H / 2), 0xFF000000u);

    // D3DCULL_CW culls the other one; D3DCULL_NONE draws both.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // No clear is needed first: the culled draw left the picture black and the depth untouched, so
    // red here can only come from this draw.
    d->BeginScene();
    Draw(mirrored, 3);
    d->EndScene();
    EXPECT_EQ(At(ReadBackBuffer(d), W / 2, H / 2), 0xFFFF0000u);
}

TEST_P(GlSceneTest, PositiveXIsOnTheRightInTheLeftHandedSpace) {
    // The corners are clockwise on screen so that culling keeps the triangle.
    const SceneVertex right[3] = {{1, 1, 0, 0, 0, -1, 0xFF00FF00u, 0, 0},
                                  {3, -1, 0, 0, 0, -1, 0xFF00FF00u, 0, 0},
                                  {1, -1, 0, 0, 0, -1, 0xFF00FF00u, 0, 0}};
    d->BeginScene();
    Draw(right, 3);
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    // Ten pixels right and two down is about (2.1, -0.4), inside the triangle. The mirrored
    // position must stay black, or x would point to the left.
    EXPECT_EQ(At(pixels, W / 2 + 10, H / 2 + 2), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, W / 2 - 10, H / 2 + 2), 0xFF000000u);
}

TEST_P(GlSceneTest, NearerSurfaceWinsWhateverTheOrderWithLessEqual) {
    auto quad = [](float z, D3DCOLOR c, SceneVertex* v) {
        // Two triangles that share the diagonal from bottom left to top right, both clockwise.
        // They reach 3 units from the centre, 14.4 pixels in the z = 0 plane, so the sampled pixel
        // is well inside.
        const float xy[6][2] = {{-3, 3}, {3, 3}, {-3, -3}, {-3, -3}, {3, 3}, {3, -3}};
        for (int i = 0; i < 6; ++i) v[i] = {xy[i][0], xy[i][1], z, 0, 0, -1, c, 0, 0};
    };
    SceneVertex nearQuad[6], farQuad[6];
    quad(0, 0xFF0000FFu, nearQuad);
    // z = 2 is 7 units from the camera, z = 0 is 5. With planes at 1 and 100 the depths are about
    // 0.866 and 0.808, so blue is nearer.
    quad(2, 0xFFFF0000u, farQuad);
    for (bool nearFirst : {true, false}) {
        // Depth must be cleared with the colour. Otherwise the values of the first order would
        // decide the second.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        Draw(nearFirst ? nearQuad : farQuad, 6);
        Draw(nearFirst ? farQuad : nearQuad, 6);
        d->EndScene();
        EXPECT_EQ(At(ReadBackBuffer(d), W / 2, H / 2), 0xFF0000FFu) << "near first: " << nearFirst;
    }
    // A screen quad at depth 0 passes LESSEQUAL over the scene.
    d->BeginScene();
    // The depth buffer still holds the scene's 0.808 at the centre. Depth 0 is the near end of
    // Direct3D's range of 0 to 1 and passes in front of it.
    DrawQuad(d, 0, 0, float(W), float(H), 0xFF00FF00u, 0.0f);
    d->EndScene();
    EXPECT_EQ(At(ReadBackBuffer(d), W / 2, H / 2), 0xFF00FF00u);
}

TEST_P(GlSceneTest, IndexedDrawsWithBothIndexSizesAndABaseVertex) {
    // Two unused vertices, then the clockwise triangle.
    const SceneVertex v[5] = {{},
                              {},
                              {0, 2, 0, 0, 0, -1, 0xFFFFFF00u, 0, 0},
                              {2, -1, 0, 0, 0, -1, 0xFFFFFF00u, 0, 0},
                              {-2, -1, 0, 0, 0, -1, 0xFFFFFF00u, 0, 0}};
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(sizeof v, 0, 0x152, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* p;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        // The width of one index in bytes, used for the buffer size, the write position and the
        // number of bytes copied.
        UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(4 * size, 0, format, D3DPOOL_MANAGED, &ib), S_OK);
        ib->Lock(0, 0, &p, 0);
        const uint32_t indices[4] = {7, 0, 1, 2};  // the first index is never drawn
        // Copying the first bytes of a 32-bit value gives the right 16-bit index because the low
        // bytes come first in memory and the values are small.
        for (int i = 0; i < 4; ++i) std::memcpy(p + i * size, &indices[i], size);
        ib->Unlock();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        d->SetStreamSource(0, vb, sizeof(SceneVertex));
        d->SetVertexShader(0x152);
        // Direct3D 8 takes the base vertex here, not in the draw call. It is added to each index:
        // 0, 1, 2 become vertices 2, 3, 4.
        d->SetIndices(ib, 2);
        // The draw starts at index 1, passing over the 7, and uses one triangle.
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 1, 1), S_OK);
        // Index 7 + base 2 lies past the buffer: refused, nothing read.
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);
        // Starting at 2, a triangle needs indices 2, 3 and 4, but the buffer ends at 3.
        EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 2, 1), D3DERR_INVALIDCALL);  // past the end
        d->EndScene();
        // Read after the refused draws as well, so they must not have disturbed the triangle drawn
        // before them.
        EXPECT_EQ(At(ReadBackBuffer(d), W / 2, H / 2), 0xFFFFFF00u) << "format " << format;
        // The index buffer is unbound before its release, and the next round binds one with the
        // other index size.
        d->SetIndices(nullptr, 0);
        ib->Release();
    }
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// With Direct3D's default states (lighting on, no lights) screen vertices still show their colour,
// and a texture changed while bound is drawn with its new texels.
TEST_P(GlDeviceTest, ScreenVerticesAreNotLitAndBoundTexturesFollowTheirChanges) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    // No demo states are set here on purpose. If the lighting that is on by default touched screen
    // vertices, this colour would come out changed.
    DrawQuad(d, 0, 0, float(W), float(H), 0xFF20C040u);
    d->EndScene();
    EXPECT_EQ(At(ReadBackBuffer(d), 1, 1), 0xFF20C040u);

    uint32_t texel = 0xFFFF0000u;
    IDirect3DTexture8* t = MakeTexture(d, 1, 1, D3DFMT_A8R8G8B8, &texel);
    ASSERT_NE(t, nullptr);
    // The texture is bound once, ahead of the loop, and not set again. A device that looked for
    // changes only in SetTexture would draw the old texel.
    d->SetTexture(0, t);
    // The first round writes the colour the texture already has and draws it. The second changes
    // it to blue after it has been used, which is the case that matters.
    for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
        D3DLOCKED_RECT r;
        ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), S_OK);
        std::memcpy(r.pBits, &colour, 4);
        t->UnlockRect(0);
        d->BeginScene();
        DrawQuad(d, 0, 0, float(W), float(H), 0xFFFFFFFFu);
        d->EndScene();
        EXPECT_EQ(At(ReadBackBuffer(d), 1, 1), colour);
    }
    d->SetTexture(0, nullptr);
    t->Release();
}

// Screen vertices drawn as they are (0x144), in a scene.
void DrawScreen(IDirect3DDevice8* d, D3DPRIMITIVETYPE type, std::vector<ScreenVertex> v, UINT primitives) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(UINT(v.size() * sizeof(ScreenVertex)), 0, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), S_OK);
    std::memcpy(p, v.data(), v.size() * sizeof(ScreenVertex));
    vb->Unlock();
    d->SetStreamSource(0, vb, sizeof(ScreenVertex));
    d->SetVertexShader(0x144);
    EXPECT_EQ(d->DrawPrimitive(type, 0, primitives), S_OK);
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// A white quad from x0 to x1 (rows 0 to 8) showing the texture from u = 0 to u1.
void DrawTexturedStrip(IDirect3DDevice8* d, float x0, float x1, float u1) {
    DrawScreen(d, D3DPT_TRIANGLESTRIP,
               {{x0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                {x1, 0, 0, 1, 0xFFFFFFFFu, u1, 0},
                {x0, 8, 0, 1, 0xFFFFFFFFu, 0, 1},
                {x1, 8, 0, 1, 0xFFFFFFFFu, u1, 1}},
               2);
}

// What the states the demo sets (and Direct3D's defaults where it leaves them) do to the pixels,
// beyond what the drawing tests above show: sampling, wrapping, depth, culling, shading and lighting.
// The cases on Direct3D's defaults run first, on the fresh device; each of the others starts from
// the demo's states.
TEST_P(GlDeviceTest, DefaultAndDemoStatesShowInThePixels) {
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    const uint32_t redBlue[4] = {red, blue, red, blue};  // 2 x 1 or 4 x 1 texels
    IDirect3DTexture8* two = MakeTexture(d, 2, 1, D3DFMT_A8R8G8B8, redBlue);
    IDirect3DTexture8* four = MakeTexture(d, 4, 1, D3DFMT_A8R8G8B8, redBlue);
    ASSERT_TRUE(two && four);
    struct Probe {
        UINT x, y;
        uint32_t colour;
        int tolerance;  // per channel
    };
    struct Case {
        const char* what;
        bool demoStates;  // false: Direct3D's defaults
        std::function<void()> draw;
        std::vector<Probe> expected;
    };
    const Case cases[] = {
        {"texels magnified without filtering by default",
         false,
         [&] {
             d->SetTexture(0, two);
             DrawTexturedStrip(d, 0, 64, 1);
         },
         {{31, 4, red, 0}, {32, 4, blue, 0}}},
        {"texels minified without filtering by default",
         false,
         [&] {
             d->SetTexture(0, four);  // 1.67 texels a pixel: pixel 0 lies a third of the way to texel 1
             DrawTexturedStrip(d, 0, 2.4f, 1);
         },
         {{0, 4, red, 0}}},
        {"lit by default: no lights and a black material draw black",
         false,
         [&] {
             d->SetTexture(0, nullptr);
             d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
             const SceneVertex v[3] = {{-1, -1, 0.5f, 0, 0, -1, red, 0, 0},
                                       {-1, 3, 0.5f, 0, 0, -1, red, 0, 0},
                                       {3, -1, 0.5f, 0, 0, -1, red, 0, 0}};
             IDirect3DVertexBuffer8* vb = nullptr;
             ASSERT_EQ(d->CreateVertexBuffer(sizeof v, 0, 0x152, D3DPOOL_MANAGED, &vb), S_OK);
             BYTE* p = nullptr;
             vb->Lock(0, 0, &p, 0);
             std::memcpy(p, v, sizeof v);
             vb->Unlock();
             d->SetStreamSource(0, vb, sizeof(SceneVertex));
             d->SetVertexShader(0x152);  // identity transforms: clip space as it is
             EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), S_OK);
             d->SetStreamSource(0, nullptr, 0);
             vb->Release();
         },
         {{W / 2, H / 2, 0xFF000000u, 1}}},
        {"linear magnification blends neighbouring texels",
         true,
         [&] {
             d->SetTexture(0, two);
             DrawTexturedStrip(d, 0, 64, 1);
         },
         {{16, 4, red, 8}, {32, 4, 0xFF800080u, 12}, {48, 4, blue, 8}}},
        {"textures wrap",
         true,
         [&] {
             d->SetTexture(0, two);
             DrawTexturedStrip(d, 0, 64, 2);
         },
         {{8, 4, red, 12}, {24, 4, blue, 12}, {40, 4, red, 12}, {56, 4, blue, 12}}},
        {"a surface drawn again at its own depth shows (less or equal)",
         true,
         [&] {
             d->SetTexture(0, nullptr);
             DrawQuad(d, 0, 0, 16, 16, 0xFF00FF00u, 0.5f);
             DrawQuad(d, 0, 0, 16, 16, blue, 0.5f);
         },
         {{8, 8, blue, 0}}},
        {"with depth writes off a surface leaves the depth buffer as it was",
         true,
         [&] {
             d->SetTexture(0, nullptr);
             d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
             DrawQuad(d, 0, 0, 16, 16, red, 0.2f);
             d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
             DrawQuad(d, 0, 0, 16, 16, blue, 0.8f);
         },
         {{8, 8, blue, 0}}},
        {"with culling off both windings are drawn",
         true,
         [&] {
             d->SetTexture(0, nullptr);
             d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
             // Counter-clockwise on the screen, which the demo's culling leaves out.
             DrawScreen(d, D3DPT_TRIANGLELIST,
                        {{0, 0, 0, 1, red, 0, 0}, {0, 32, 0, 1, red, 0, 0}, {32, 0, 0, 1, red, 0, 0}}, 1);
         },
         {{4, 4, red, 0}}},
        {"Gouraud shading blends the vertex colours",
         true,
         [&] {
             d->SetTexture(0, nullptr);
             DrawScreen(d, D3DPT_TRIANGLELIST,
                        {{0, 0, 0, 1, red, 0, 0}, {48, 0, 0, 1, 0xFF00FF00u, 0, 0}, {0, 48, 0, 1, blue, 0, 0}}, 1);
         },
         {{16, 16, 0xFF555555u, 12}}},
    };
    for (const Case& c : cases) {
        if (c.demoStates) SetDemoStates(d);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0);
        d->BeginScene();
        c.draw();
        d->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer(d);
        for (const Probe& p : c.expected)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(Channel(At(pixels, p.x, p.y), shift), Channel(p.colour, shift), p.tolerance)
                    << c.what << ": pixel " << p.x << "," << p.y << " is " << std::hex << At(pixels, p.x, p.y);
    }
    d->SetTexture(0, nullptr);
    two->Release();
    four->Release();
}

// Dithering changes no pixel of 8-bit channels, so it is read back from OpenGL: off by Direct3D's
// default, on with the demo's states.
TEST_P(GlDeviceTest, DitherReachesOpenGL) {
    for (bool demo : {false, true}) {
        if (demo) SetDemoStates(d);
        d->BeginScene();
        DrawQuad(d, 0, 0, 8, 8, 0xFFFFFFFFu);
        d->EndScene();
        EXPECT_EQ(QueryGlState().dither, demo);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, GlDeviceTest, ::testing::ValuesIn(kVariants), VariantName);
// The derived fixture is a suite of its own and must be instantiated separately. The tests of the
// base fixture are not repeated for it.
INSTANTIATE_TEST_SUITE_P(Backends, GlSceneTest, ::testing::ValuesIn(kVariants), VariantName);

TEST(GlDirect3D, ReportsHardwareTransformAndClipPlanesAndTheDesktopMode) {
    auto h = CreateHeadlessDevice(8, 8);
    if (!h->ok()) GTEST_SKIP() << h->error;
    D3DCAPS8 caps{};
    ASSERT_EQ(h->d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), S_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // The test asks for at least four planes, so a driver that offers more passes too.
    EXPECT_GE(caps.MaxUserClipPlanes, 4u);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(h->d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), S_OK);
    EXPECT_GE(mode.Width, 640u);
    EXPECT_EQ(h->d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, mode.Format, mode.Format, D3DFMT_D24X8), S_OK);
    // The argument is an SDK version. A number the implementation does not accept gives null
    // instead of an interface.
    EXPECT_EQ(Direct3DCreate8(119), nullptr);
}

TEST(GlDirect3D, ReferenceRasterizerIsASoftwareContextThatDrawsAndPresents) {
    auto h = CreateHeadlessDevice(W, H, D3DDEVTYPE_REF);
    if (!h->ok()) GTEST_SKIP() << h->error;
    IDirect3DDevice8* d = h->device;
    SetDemoStates(d);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    DrawQuad(d, 0, 0, 10, 10, 0xFFFF8000u);
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    EXPECT_EQ(pixels.at(5 * W + 5), 0xFFFF8000u);
    // Column 10 is the first one right of the quad, whose right edge is exclusive.
    EXPECT_EQ(pixels.at(5 * W + 10), 0xFF000000u);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST(GlDirect3D, ResourcesOfAnotherDeviceAreRefusedAndOutliveTheirDevice) {
    auto a = CreateHeadlessDevice(8, 8);
    // Two devices are alive at the same time from here on, so each call has to reach the context
    // of its own device.
    auto b = CreateHeadlessDevice(8, 8);
    if (!a->ok() || !b->ok()) GTEST_SKIP() << a->error << b->error;
    const uint32_t texel = 0xFFFFFFFFu;
    IDirect3DTexture8* t = MakeTexture(a->device, 1, 1, D3DFMT_A8R8G8B8, &texel);
    IDirect3DVertexBuffer8* vb = nullptr;
    // 112 bytes are four screen vertices of 28 bytes, the stride used below.
    ASSERT_EQ(a->device->CreateVertexBuffer(112, 0, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    EXPECT_EQ(b->device->SetTexture(0, t), D3DERR_INVALIDCALL);
    EXPECT_EQ(b->device->SetStreamSource(0, vb, 28), D3DERR_INVALIDCALL);
    // The texture is now bound on its own device, so that device is destroyed with the binding
    // still in place.
    EXPECT_EQ(a->device->SetTexture(0, t), S_OK);
    a.reset();  // the device goes first; its resources stay usable as memory and release cleanly
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), S_OK);
    EXPECT_EQ(t->UnlockRect(0), S_OK);
    t->Release();
    vb->Release();
    // The other device is still current and drawing.
    b->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
    // Destroying the first device must not leave the second without a working context, or this
    // clear would not be read back.
    EXPECT_EQ(ReadBackBuffer(b->device).at(0), 0xFF123456u);
}

// Each way to a context (SDL's on an OpenGL window, the EGL software device) leaves the Mesa
// driver it used loaded once the context, its window and SDL's video are gone: memory the driver
// keeps for the process then stays reachable instead of being reported as leaked.
class GlContextDriverTest : public ::testing::TestWithParam<bool> {};  // true: the software context

TEST_P(GlContextDriverTest, StaysLoadedAfterTheContextIsGone) {
    const bool software = GetParam();
    std::set<std::string> whileCurrent;
    std::string error;
    SDL_Window* window = nullptr;
    if (!software) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_DEFAULT);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        GlSetWindowAttributes();
        // As for the fallback device, the attributes are set first. The software route needs
        // neither SDL's video nor a window.
        window = SDL_CreateWindow("", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }
    std::unique_ptr<GlContext> context =
        software ? CreateSoftwareGlContext(nullptr, &error) : CreateWindowGlContext(window, &error);
    // The snapshot must be taken while the context exists, to record the drivers it brought in.
    if (context) whileCurrent = LoadedGlDrivers();
    // Taken down in reverse order of creation: the context, the window it was made on, then SDL's
    // video.
    context.reset();
    if (window) SDL_DestroyWindow(window);
    if (!software) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The skip waits until everything has been taken down, so a run without a context does not
    // leave SDL's video running. An empty set would also make the loop below pass without checking
    // anything.
    if (whileCurrent.empty()) GTEST_SKIP() << "no context with a Mesa driver: " << error;
    std::set<std::string> after = LoadedGlDrivers();
    // Drivers loaded in addition are no failure. The test asks only that none of the recorded ones
    // is gone.
    for (const std::string& driver : whileCurrent) EXPECT_TRUE(after.count(driver)) << driver << " was unloaded";
}

// Bool supplies false and true, which the names show as Window and Software.
INSTANTIATE_TEST_SUITE_P(Contexts, GlContextDriverTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Software" : "Window"; });

// A value set twice reaches OpenGL once: changed behind the cache's back, the second set is
// filtered out; after Invalidate it reaches OpenGL again.
TEST(GlStateCache, RepeatedSetsAreFilteredUntilInvalidated) {
    // The device is here for its current context. The test sets OpenGL directly and does not draw
    // with the device afterwards.
    auto h = CreateHeadlessDevice(8, 8);
    if (!h->ok()) GTEST_SKIP() << h->error;
    GlStateCache cache;
    cache.Enable(GL_BLEND, true);
    cache.DepthFunc(GL_GREATER);
    // These calls bypass the cache, which still believes blending is on and the depth function is
    // GREATER.
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    cache.Enable(GL_BLEND, true);
    cache.DepthFunc(GL_GREATER);
    // OpenGL keeps the values set directly, which shows that the repeated sets were not passed on.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(QueryGlState().depthFunc, unsigned(GL_LESS));
    // After this the cache must take nothing as known. Code that changes OpenGL on its own needs
    // such a call, or later sets of an old value are lost.
    cache.Invalidate();
    cache.Enable(GL_BLEND, true);
    cache.DepthFunc(GL_GREATER);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(QueryGlState().depthFunc, unsigned(GL_GREATER));
}

TEST(GlPresent, BackBufferFitsTheWindowWithItsAspectKept) {
    struct Case {
        // The source size, then the window size. The expected rectangle is x, y, width and height
        // within the window.
        int sw, sh, ww, wh;
        int rect[4];
    };
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {640, 480, 1280, 1024, {0, 32, 1280, 960}},    // bars above and below
        {640, 480, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        int r[4];
        // The smaller of the two scales wins. For 1920 x 1080 they are 3 and 2.25, which gives
        // 1440 x 1080 and (1920 - 1440) / 2 = 240 on either side. A window of size 0 gives an
        // empty rectangle.
        FitRect(c.sw, c.sh, c.ww, c.wh, r);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.rect[i]) << c.ww << "x" << c.wh << " [" << i << "]";
    }
}

}  // namespace
