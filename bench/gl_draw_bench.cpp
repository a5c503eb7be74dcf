// Drawing 20 000 textured triangles at 640 x 480 on the headless OpenGL device: one frame is
// Clear, BeginScene, the draw, EndScene, Present and GetFrontBuffer (which waits for the pixels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"
#include "platform/testing/headless_device.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;
// Vertices number 101 per side, and the highest index, 10200, fits the 16-bit index type.
constexpr UINT kGrid = 100;  // 100 x 100 quads: 20 000 triangles, 10 201 vertices

// The field order and the 36-byte size must stay in step with the vertex format 0x152 given to the
// buffers, the mesh and the draw call. The size also serves as the stream stride.
struct SceneVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
    float tu, tv;
};

// A wavy grid facing the camera, in the mesh's vertex and index layout.
void BuildGrid(std::vector<SceneVertex>* vertices, std::vector<uint16_t>* indices) {
    // Both bounds are inclusive because 100 quads need 101 vertices along a side.
    for (UINT j = 0; j <= kGrid; ++j)
        for (UINT i = 0; i <= kGrid; ++i) {
            float u = float(i) / kGrid, v = float(j) / kGrid;
            float z = 0.3f * std::sin(u * 12.0f) * std::cos(v * 9.0f);
            // x runs from -4 to 4, y from 3 down to -3, and the normal points towards the camera
            // at negative z. Texture coordinates reach 4, so the checkerboard repeats four times
            // each way.
            vertices->push_back({u * 8 - 4, 3 - v * 6, z, 0, 0, -1, 0xFFFFFFFFu, u * 4, v * 4});
        }
    for (UINT j = 0; j < kGrid; ++j)
        for (UINT i = 0; i < kGrid; ++i) {
            // Rows are 101 vertices long, so the first quad is 0, 1, 101 and 101, 1, 102.
            auto at = [](UINT x, UINT y) { return uint16_t(y * (kGrid + 1) + x); };
            // Clockwise as seen from the camera, so that none is culled.
            uint16_t quad[6] = {at(i, j), at(i + 1, j), at(i, j + 1), at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)};
            indices->insert(indices->end(), quad, quad + 6);
        }
}

// Owns the headless device, the texture and the read-back surface; d is borrowed from headless.
// The destructor's body runs before headless is destroyed, so the releases happen while the device
// still exists.
struct Scene {
    std::unique_ptr<HeadlessDevice> headless;
    IDirect3DDevice8* d = nullptr;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* front = nullptr;

    // May stop half way: the pointers not yet set stay null, and the destructor skips them.
    bool Init() {
        headless = CreateHeadlessDevice(kWidth, kHeight);
        if (!headless->ok()) return false;
        d = headless->device;
        // Zero levels asks for the full mip chain, nine levels from 256 down to 1, and the loop
        // below fills each one.
        if (FAILED(D3DXCreateTexture(d, 256, 256, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture))) return false;
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT r;
            texture->GetLevelDesc(level, &desc);
            texture->LockRect(level, &r, nullptr, 0);
            // Rows are stepped by Pitch in bytes, since a locked row may be longer than its
            // pixels. Squares are 8 texels wide at every level, so levels of 8 x 8 and smaller
            // come out in one colour.
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] =
                        ((x / 8 + y / 8) & 1) ? 0xFFE0C080u : 0xFF204060u;
            texture->UnlockRect(level);
        }
        // GetFrontBuffer copies into this surface, so it has the size of the screen and the 32-bit
        // format that call requires.
        if (FAILED(d->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &front))) return false;
        D3DXMATRIX world, view, projection;
        D3DXMatrixIdentity(&world);
        D3DXVECTOR3 eye{0, 0, -6}, at{0, 0, 0}, up{0, 1, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        // A vertical field of 60 degrees seen from 6 units away shows about 3.46 units up and down
        // and 4.6 to each side. The 8 x 6 grid therefore fits, even where its waves come 0.3
        // nearer.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3, float(kWidth) / kHeight, 1.0f, 100.0f);
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        d->SetTexture(0, texture);
        return true;
    }
    ~Scene() {
        // Unbinding first drops the device's own reference to the texture, so the Release below
        // can free it.
        if (d) d->SetTexture(0, nullptr);
        if (front) front->Release();
        if (texture) texture->Release();
    }
    template <typename DrawFn>
    bool Frame(DrawFn draw) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        // A failed draw is remembered instead of returned at once, so that EndScene still matches
        // BeginScene and the frame is presented.
        bool ok = draw();
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        // Reading the pixels back puts the rendering itself inside the timing, not just the
        // submission of commands. It is skipped when the draw failed.
        return ok && SUCCEEDED(d->GetFrontBuffer(front));
    }
};

void BM_DrawIndexedPrimitive(benchmark::State& state) {
    Scene s;
    if (!s.Init()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    std::vector<SceneVertex> vertices;
    std::vector<uint16_t> indices;
    BuildGrid(&vertices, &indices);
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    // Buffers are created and filled before the timed loop, so the copying into them is not
    // measured.
    s.d->CreateVertexBuffer(UINT(vertices.size() * sizeof(SceneVertex)), D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED,
                            &vb);
    s.d->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    BYTE* p;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(SceneVertex));
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    // Indices take 2 bytes each: 60 000 of them make 120 000 bytes.
    std::memcpy(p, indices.data(), indices.size() * 2);
    ib->Unlock();
    auto draw = [&] {
        // The format, stream and indices are bound again in every frame, so their cost is part of
        // the result.
        s.d->SetVertexShader(0x152);
        s.d->SetStreamSource(0, vb, sizeof(SceneVertex));
        s.d->SetIndices(ib, 0);
        return SUCCEEDED(
            s.d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), 0, UINT(indices.size() / 3)));
    };
    for (auto _ : state)
        if (!s.Frame(draw)) state.SkipWithError("draw failed");
    // This counter kind multiplies by the number of iterations and divides by the time, so the
    // triangles of a single frame are the right value to give.
    state.counters["triangles/s"] =
        benchmark::Counter(double(indices.size() / 3), benchmark::Counter::kIsIterationInvariantRate);
    // The device lets go of both buffers before their last references are released; s, and with it
    // the device, outlives them.
    s.d->SetStreamSource(0, nullptr, 0);
    s.d->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}
BENCHMARK(BM_DrawIndexedPrimitive)->Unit(benchmark::kMillisecond);

// The same grid as an ID3DXMesh with four attribute ids in bands; DrawSubset of each id.
void BM_DrawSubset(benchmark::State& state) {
    Scene s;
    if (!s.Init()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    std::vector<SceneVertex> vertices;
    std::vector<uint16_t> indices;
    BuildGrid(&vertices, &indices);
    UINT faces = UINT(indices.size() / 3);
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(faces, UINT(vertices.size()), D3DXMESH_MANAGED, 0x152, s.d, &mesh))) {
        state.SkipWithError("D3DXCreateMeshFVF failed");
        return;
    }
    BYTE* p;
    mesh->LockVertexBuffer(0, &p);
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(SceneVertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &p);
    std::memcpy(p, indices.data(), indices.size() * 2);
    mesh->UnlockIndexBuffer();
    DWORD* attributes;
    mesh->LockAttributeBuffer(0, &attributes);
    // Integer division cuts the faces into four equal runs: 0 to 4999 get id 0, and face 19999
    // gets 79996 / 20000 = 3. A grid row has 200 triangles, so a band is 25 rows.
    for (UINT f = 0; f < faces; ++f) attributes[f] = f * 4 / faces;
    mesh->UnlockAttributeBuffer();
    auto draw = [&] {
        bool ok = true;
        // After one failure the remaining subsets are not drawn, and the frame reports false.
        for (DWORD id = 0; id < 4; ++id) ok = ok && SUCCEEDED(mesh->DrawSubset(id));
        return ok;
    };
    for (auto _ : state)
        if (!s.Frame(draw)) state.SkipWithError("draw failed");
    state.counters["triangles/s"] = benchmark::Counter(double(faces), benchmark::Counter::kIsIterationInvariantRate);
    // The mesh goes before s, whose destructor takes the device down.
    mesh->Release();
}
BENCHMARK(BM_DrawSubset)->Unit(benchmark::kMillisecond);

// What a frame costs without drawing: Clear, Present and the front-buffer copy (the capture path).
void BM_ClearPresentFrontBuffer(benchmark::State& state) {
    Scene s;
    if (!s.Init()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // The empty draw still passes through BeginScene and EndScene, so subtracting this time from
    // the other two benchmarks leaves roughly the cost of the triangles.
    for (auto _ : state)
        if (!s.Frame([] { return true; })) state.SkipWithError("frame failed");
}
BENCHMARK(BM_ClearPresentFrontBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
