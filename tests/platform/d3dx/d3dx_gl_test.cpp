// D3DX meshes and file textures drawn by the OpenGL device in a headless context, judged by pixels,
// on every backend.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <vector>

#include "platform/api/d3dx8.h"
#include "platform/testing/gl_error_log.h"
#include "platform/testing/headless_device.h"
#include "tests/platform/image/image_test_support.h"

namespace {

constexpr UINT W = 64, H = 48;
constexpr DWORD kSceneFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct SceneVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
    float u, v;
};

// Keeps every shared object loaded so far loaded until the process ends: the software OpenGL
// driver keeps caches for the life of the process, which the leak checker would otherwise report
// once SDL unloads the driver.
void PinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// On each backend: the compatibility device, the shader device on core and on ES.
class GlMeshTest : public ::testing::TestWithParam<GlProfile> {
protected:
    void SetUp() override {
        h = CreateHeadlessDevice(W, H, D3DDEVTYPE_HAL, GetParam());
        if (!h->ok()) GTEST_SKIP() << "no OpenGL " << GlProfileName(GetParam()) << " device: " << h->error;
        PinLoadedLibraries();
        d = h->device;
        StartGlErrorLog();
        // Identity transforms: positions are clip coordinates (x right, y up, depth 0..1).
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        d->SetTransform(D3DTS_WORLD, &identity);
        d->SetTransform(D3DTS_VIEW, &identity);
        d->SetTransform(D3DTS_PROJECTION, &identity);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    // Releases the mesh; no call the device made was refused by its context.
    void TearDown() override {
        if (mesh) mesh->Release();
        EXPECT_EQ(GlErrorReport(), "");  // nothing where the context has no debug output
    }

    // A quad from x0 to x1 across the whole height as two clockwise faces, u and v spanning 0..1.
    static void Quad(std::vector<SceneVertex>& v, float x0, float x1, D3DCOLOR colour) {
        SceneVertex bl{x0, -1, 0.5f, 0, 0, -1, colour, 0, 1}, tl{x0, 1, 0.5f, 0, 0, -1, colour, 0, 0},
            br{x1, -1, 0.5f, 0, 0, -1, colour, 1, 1}, tr{x1, 1, 0.5f, 0, 0, -1, colour, 1, 0};
        for (const SceneVertex& c : {bl, tl, br, br, tl, tr}) v.push_back(c);
    }

    void BuildMesh(const std::vector<SceneVertex>& v, const std::vector<DWORD>& attributes) {
        const DWORD faces = DWORD(attributes.size());
        ASSERT_EQ(D3DXCreateMeshFVF(faces, faces * 3, D3DXMESH_MANAGED, kSceneFvf, d, &mesh), S_OK);
        BYTE* p = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(0, &p), S_OK);
        std::memcpy(p, v.data(), v.size() * sizeof(SceneVertex));
        mesh->UnlockVertexBuffer();
        ASSERT_EQ(mesh->LockIndexBuffer(0, &p), S_OK);
        for (uint16_t i = 0; i < faces * 3; ++i) std::memcpy(p + i * 2, &i, 2);
        mesh->UnlockIndexBuffer();
        DWORD* a = nullptr;
        ASSERT_EQ(mesh->LockAttributeBuffer(0, &a), S_OK);
        std::memcpy(a, attributes.data(), faces * 4);
        mesh->UnlockAttributeBuffer();
    }

    uint32_t At(const std::vector<uint32_t>& pixels, UINT x, UINT y) { return pixels.at(size_t(y) * W + x); }

    std::unique_ptr<HeadlessDevice> h;
    IDirect3DDevice8* d = nullptr;
    ID3DXMesh* mesh = nullptr;
};

TEST_P(GlMeshTest, DrawSubsetDrawsOnlyItsFaces) {
    // Left half red (subset 0), right half green (subset 1); faces interleaved: 0, 0, 1, 1 reordered.
    std::vector<SceneVertex> v;
    Quad(v, -1, 0, 0xFFFF0000u);
    Quad(v, 0, 1, 0xFF00FF00u);
    std::vector<SceneVertex> interleaved = {v[0], v[1], v[2], v[6], v[7], v[8], v[3], v[4], v[5], v[9], v[10], v[11]};
    BuildMesh(interleaved, {0, 1, 0, 1});
    d->SetTexture(0, nullptr);
    d->BeginScene();
    ASSERT_EQ(mesh->DrawSubset(1), S_OK);
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    for (UINT y : {2u, H / 2, H - 3}) {
        EXPECT_EQ(At(pixels, 5, y), 0xFF000000u) << y;
        EXPECT_EQ(At(pixels, W - 5, y), 0xFF00FF00u) << y;
    }
    d->BeginScene();
    ASSERT_EQ(mesh->DrawSubset(0), S_OK);
    ASSERT_EQ(mesh->DrawSubset(9), S_OK);  // no faces
    d->EndScene();
    pixels = ReadBackBuffer(d);
    EXPECT_EQ(At(pixels, 5, H / 2), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, W - 5, H / 2), 0xFF00FF00u);
}

TEST_P(GlMeshTest, TextureFromAFileShowsItsTexelsTopRowFirst) {
    using namespace image_test;
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    ASSERT_TRUE(MakeFixture("few", "-alpha off -type truecolor BMP3:", "gl_few.bmp"));
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(d, PathOf("gl_few.bmp").c_str(), &texture), S_OK);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    std::vector<SceneVertex> v;
    Quad(v, -1, 1, 0xFFFFFFFFu);
    BuildMesh(v, {4, 4});
    d->SetTexture(0, texture);
    d->BeginScene();
    ASSERT_EQ(mesh->DrawSubset(4), S_OK);
    d->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer(d);
    // The 7 x 5 source: texel (i, j) is pure colour (i + 2 j) mod 6.
    const uint32_t pure[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFF00u};
    for (UINT j = 0; j < 5; ++j) {
        for (UINT i = 0; i < 7; ++i) {
            UINT x = UINT((i + 0.5f) * W / 7), y = UINT((j + 0.5f) * H / 5);
            EXPECT_EQ(At(pixels, x, y), pure[(i + 2 * j) % 6]) << "texel " << i << "," << j;
        }
    }
    d->SetTexture(0, nullptr);
    texture->Release();
}

TEST_P(GlMeshTest, FileTexturesKeepTheirFormatsOnTheOpenGLDevice) {
    using namespace image_test;
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed: no fixtures";
    struct Case {
        const char* file;
        const char* source;
        const char* options;
        D3DFORMAT format;
    } cases[] = {
        {"gl_565.bmp", "few", "-alpha off -define bmp:subtype=RGB565 BMP:", D3DFMT_R5G6B5},
        {"gl_4444.bmp", "alpha", "-define bmp:subtype=ARGB4444 BMP:", D3DFMT_A4R4G4B4},
        {"gl_rgba.png", "alpha", "PNG32:", D3DFMT_A8R8G8B8},
        {"gl_photo.jpg", "many", "JPG:", D3DFMT_X8R8G8B8},
        {"gl_dxt1.dds", "square", "-alpha off -define dds:compression=dxt1 DDS:", D3DFMT_DXT1},
        {"gl_dxt5.dds", "square", "-define dds:compression=dxt5 -define dds:mipmaps=0 DDS:", D3DFMT_DXT5},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(MakeFixture(k.source, k.options, k.file)) << k.file;
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileA(d, PathOf(k.file).c_str(), &texture), S_OK) << k.file;
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, k.format) << k.file;
        texture->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, GlMeshTest,
                         ::testing::Values(GlProfile::Compatibility, GlProfile::Core, GlProfile::Es),
                         [](const auto& info) { return std::string(GlProfileName(info.param)); });

}  // namespace
