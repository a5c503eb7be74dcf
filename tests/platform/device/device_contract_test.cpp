// The device contract: the same cases on every device backend (the recording device and the
// headless OpenGL device, compatibility, core and ES). Call results for valid and invalid calls (a
// refused create leaves its output null; on OpenGL nothing reaches the context that it refuses),
// what Reset restores and what it keeps, resource lifetimes and ownership. Pixels are the OpenGL
// tests' business.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/recording/recording_device.h"
#include "platform/testing/gl_error_log.h"
#include "platform/testing/headless_device.h"

namespace {

// Runs one set of parameterised cases against the devices in a backend table and expects the same
// results, reference counts and restored states from each. Before a case the fixture asks its
// table entry for a fresh device, so no state passes from one case to the next; a backend that
// yields no device is skipped. Helper functions bind a small quad or an index list, turn the
// outcome of a create call into one comparable HRESULT, and read reference counts. A case releases
// what it created itself, while references held by bindings end when they are unbound, at a Reset
// or with the device. A last test outside the fixture holds devices of different backends side by
// side.
constexpr UINT kWidth = 64, kHeight = 48;

// One device of a backend, owned (one reference) until destroyed.
struct DeviceUnderTest {
    // Null for the recording device; the destructor uses this to tell who releases the device.
    std::unique_ptr<HeadlessDevice> headless;  // the OpenGL device's window and Direct3D object
    // Owned here when headless is null, otherwise borrowed from the headless record. It stays null
    // when no OpenGL device could be made.
    IDirect3DDevice8* device = nullptr;
    // Copied from the headless record so that a skip message can say why there is no device.
    std::string error;

    // Copying is deleted because two copies would both release the one reference.
    DeviceUnderTest() = default;
    DeviceUnderTest(const DeviceUnderTest&) = delete;
    DeviceUnderTest& operator=(const DeviceUnderTest&) = delete;
    ~DeviceUnderTest() {
        // The destructor body runs before the members are destroyed, so headless still answers
        // correctly here.
        if (!headless && device) device->Release();  // the headless record releases its own
    }
};

// One row of the parameter table. The name becomes part of the test name, so it has to keep to
// letters, digits and underscores, as GoogleTest demands.
struct Backend {
    const char* name;
    // Gives a new, independent device at each call; one test calls it a second time to get a
    // foreign device.
    std::function<std::unique_ptr<DeviceUnderTest>()> make;
};

// The new object's first reference passes to the record, which gives it back in its destructor.
std::unique_ptr<DeviceUnderTest> MakeRecording() {
    auto d = std::make_unique<DeviceUnderTest>();
    d->device = new RecordingDevice(kWidth, kHeight);
    return d;
}

// Failure is reported through a null device and the error text, not by a null record, so callers
// test device. Without a profile the choice is left to CreateHeadlessDevice.
std::unique_ptr<DeviceUnderTest> MakeOpenGl(std::optional<GlProfile> profile = std::nullopt) {
    auto d = std::make_unique<DeviceUnderTest>();
    d->headless = CreateHeadlessDevice(kWidth, kHeight, D3DDEVTYPE_HAL, profile);
    d->device = d->headless->device;
    d->error = d->headless->error;
    return d;
}

// The OpenGL device as the program chooses it, and the shader device on core and on ES.
const Backend kBackends[] = {{"Recording", MakeRecording},
                             {"OpenGL", [] { return MakeOpenGl(std::nullopt); }},
                             {"OpenGLCore", [] { return MakeOpenGl(GlProfile::Core); }},
                             {"OpenGLES", [] { return MakeOpenGl(GlProfile::Es); }}};

// Member order follows vertex format 0x144: XYZRHW (0x004), diffuse colour (0x040) and one texture
// coordinate set (0x100).
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
// Four floats, a colour and two floats make 16 + 4 + 8 = 28 bytes. Buffer lengths and strides
// below count on this, some as the plain number 28.
static_assert(sizeof(ScreenVertex) == 28);

// The current reference count, read by a balanced AddRef and Release.
ULONG References(IUnknown* object) {
    // Release returns the count that remains, so the count is unchanged afterwards. A result of 2
    // typically means the test's own reference plus one held by a device binding.
    object->AddRef();
    return object->Release();
}

// A create call's output as the call gets it: not null, and no resource. A refused create must set
// it to null.
template <typename Resource>
Resource* Unset() {
    // The static gives an address that is not null and is the same at each call for one Resource
    // type, so Created can recognise it. It may only be compared, never called through.
    static char notAResource;
    return reinterpret_cast<Resource*>(&notAResource);
}

// What a refused create returns when it left its output as it was (E_UNEXPECTED's value).
constexpr HRESULT kOutputLeftSet = static_cast<HRESULT>(0x8000FFFFu);

// A create call's result: a made resource is released again; a refused create's output is null.
template <typename Resource>
HRESULT Created(HRESULT hr, Resource* made) {
    // The caller passes the output pointer as the create call left it, having started it at Unset.
    // The table can then compare a single HRESULT that covers both the return value and the
    // output.
    if (SUCCEEDED(hr)) {
        // The comparison with Unset keeps Release from being called on the marker, which is no
        // object.
        if (made && made != Unset<Resource>()) made->Release();
        return hr;
    }
    // A refused create that leaves the marker in place yields 0x8000FFFF instead of
    // D3DERR_INVALIDCALL, so its table row fails.
    return made ? kOutputLeftSet : hr;
}

// Compares exactly, without a tolerance: a restored identity consists of 0 and 1, which floats
// hold exactly.
bool IsIdentity(const D3DMATRIX& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

class DeviceContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        under = GetParam().make();
        // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does;
        // logsGlErrors is then still false, so no log is read.
        if (!under->device) GTEST_SKIP() << "no " << GetParam().name << " device: " << under->error;
        d = under->device;
        // Started before the test body, so the calls a case makes are covered by the log.
        if (under->headless) logsGlErrors = StartGlErrorLog();
    }
    // An OpenGL device's context refused none of its calls: a refused call never reaches OpenGL.
    void TearDown() override {
        // One case destroys its device before this point, so the report is read here without
        // relying on d.
        if (logsGlErrors) {
            EXPECT_EQ(GlErrorReport(), "");
        }
    }

    // A managed buffer of four screen vertices, bound with the screen vertex format.
    IDirect3DVertexBuffer8* BindQuad() {
        // Format 0x144 is given to the buffer, not to the device: a draw is still refused until
        // the test calls SetVertexShader. The caller owns the returned reference and the stream
        // binding holds a second one.
        IDirect3DVertexBuffer8* vb = nullptr;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // stand in a function that returns a pointer.
        EXPECT_EQ(d->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, &vb),
                  S_OK);
        BYTE* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), S_OK);
        // Corners of an 8 by 8 square in triangle strip order, already in screen coordinates with
        // rhw 1. The last vertex has x = 8, which the test of managed resources reads back after a
        // Reset.
        ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                {0, 8, 0, 1, 0xFFFFFFFFu, 0, 1},
                                {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1}};
        std::memcpy(data, quad, sizeof quad);
        vb->Unlock();
        d->SetStreamSource(0, vb, sizeof(ScreenVertex));
        return vb;
    }

    // Makes a 16-bit index buffer of two bytes per index, so six indices take 12 bytes, and binds
    // it with base vertex 0. The caller owns the returned reference, besides the one the device
    // holds.
    IDirect3DIndexBuffer8* BindIndices(std::vector<uint16_t> indices) {
        IDirect3DIndexBuffer8* ib = nullptr;
        EXPECT_EQ(d->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), S_OK);
        BYTE* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), S_OK);
        std::memcpy(data, indices.data(), indices.size() * 2);
        ib->Unlock();
        d->SetIndices(ib, 0);
        return ib;
    }

    // Destroyed with the fixture at the latest; a case may reset it earlier to end the device's
    // life.
    std::unique_ptr<DeviceUnderTest> under;
    // Borrowed from under, so it must not be used once under has been reset.
    IDirect3DDevice8* d = nullptr;
    bool logsGlErrors = false;  // where the context has debug output
};

// The rows run in table order on one device, so state set by a row is still there for the next. A
// row that opens a scene must therefore also close it.
TEST_P(DeviceContract, ArgumentsAreCheckedAlikeOnEveryDevice) {
    struct Case {
        const char* what;
        std::function<HRESULT(IDirect3DDevice8*)> call;
        HRESULT expected;
    };
    // The inner lambda captures by value, since w, h and f are gone by the time the table calls
    // it.
    auto texture = [](UINT w, UINT h, D3DFORMAT f) {
        return [=](IDirect3DDevice8* d) {
            IDirect3DTexture8* t = Unset<IDirect3DTexture8>();
            HRESULT hr = d->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, &t);
            return Created(hr, t);
        };
    };
    // One vertex of format 0x144 takes 28 bytes, so length 28 passes and 27 is refused. With
    // format 0 there is no vertex size to compare with, and 16 bytes are accepted.
    auto vertexBuffer = [](UINT length, DWORD fvf) {
        return [=](IDirect3DDevice8* d) {
            IDirect3DVertexBuffer8* b = Unset<IDirect3DVertexBuffer8>();
            HRESULT hr = d->CreateVertexBuffer(length, 0, fvf, D3DPOOL_MANAGED, &b);
            return Created(hr, b);
        };
    };
    // Length is in bytes: the 6 used in the table holds three 16-bit indices.
    auto indexBuffer = [](UINT length, D3DFORMAT f) {
        return [=](IDirect3DDevice8* d) {
            IDirect3DIndexBuffer8* b = Unset<IDirect3DIndexBuffer8>();
            HRESULT hr = d->CreateIndexBuffer(length, 0, f, D3DPOOL_MANAGED, &b);
            return Created(hr, b);
        };
    };
    // Captured by reference in the table, so it has to live until the loop at the end has run.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    // Several limits are tested from both sides: render state 255 and 256, texture stage 7 and 8.
    // Format 0x152 is XYZ, normal, diffuse and one texture set (0x002 + 0x010 + 0x040 + 0x100),
    // while 0x200 asks for two texture sets.
    const Case cases[] = {
        {"4x4 ARGB texture", texture(4, 4, D3DFMT_A8R8G8B8), S_OK},
        {"8x8 DXT1 texture", texture(8, 8, D3DFMT_DXT1), S_OK},
        {"texture of width 0", texture(0, 4, D3DFMT_A8R8G8B8), D3DERR_INVALIDCALL},
        {"texture wider than 16384", texture(16385, 4, D3DFMT_A8R8G8B8), D3DERR_INVALIDCALL},
        {"palette texture", texture(4, 4, D3DFMT_P8), D3DERR_INVALIDCALL},
        {"depth-format texture", texture(4, 4, D3DFMT_D24X8), D3DERR_INVALIDCALL},
        {"unknown-format texture", texture(4, 4, D3DFMT_UNKNOWN), D3DERR_INVALIDCALL},
        {"one screen vertex", vertexBuffer(28, 0x144), S_OK},
        {"vertex buffer without a format", vertexBuffer(16, 0), S_OK},
        {"empty vertex buffer", vertexBuffer(0, 0x144), D3DERR_INVALIDCALL},
        {"vertex buffer shorter than one vertex", vertexBuffer(27, 0x144), D3DERR_INVALIDCALL},
        {"16-bit index buffer", indexBuffer(6, D3DFMT_INDEX16), S_OK},
        {"empty index buffer", indexBuffer(0, D3DFMT_INDEX16), D3DERR_INVALIDCALL},
        {"index buffer of a colour format", indexBuffer(6, D3DFMT_A8R8G8B8), D3DERR_INVALIDCALL},
        {"render state 255", [](auto* d) { return d->SetRenderState(D3DRENDERSTATETYPE(255), 0); }, S_OK},
        {"render state 256", [](auto* d) { return d->SetRenderState(D3DRENDERSTATETYPE(256), 0); }, D3DERR_INVALIDCALL},
        {"render state read into null", [](auto* d) { return d->GetRenderState(D3DRS_LIGHTING, nullptr); },
         D3DERR_INVALIDCALL},
        {"stage 7 state", [](auto* d) { return d->SetTextureStageState(7, D3DTSS_COLOROP, D3DTOP_DISABLE); }, S_OK},
        {"stage 8 state", [](auto* d) { return d->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE); },
         D3DERR_INVALIDCALL},
        {"stage state 32", [](auto* d) { return d->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(32), 0); },
         D3DERR_INVALIDCALL},
        {"texture on stage 8", [](auto* d) { return d->SetTexture(8, nullptr); }, D3DERR_INVALIDCALL},
        {"world transform", [&](auto* d) { return d->SetTransform(D3DTS_WORLD, &identity); }, S_OK},
        {"texture transform", [&](auto* d) { return d->SetTransform(D3DTRANSFORMSTATETYPE(16), &identity); },
         D3DERR_INVALIDCALL},
        {"null transform", [](auto* d) { return d->SetTransform(D3DTS_VIEW, nullptr); }, D3DERR_INVALIDCALL},
        {"reading a texture transform",
         [](auto* d) {
             // May stay uninitialised, because the call is expected to fail and the matrix is not
             // read.
             D3DMATRIX m;
             return d->GetTransform(D3DTRANSFORMSTATETYPE(16), &m);
         },
         D3DERR_INVALIDCALL},
        {"stream 1", [](auto* d) { return d->SetStreamSource(1, nullptr, 0); }, D3DERR_INVALIDCALL},
        {"screen vertex format", [](auto* d) { return d->SetVertexShader(0x144); }, S_OK},
        {"scene vertex format", [](auto* d) { return d->SetVertexShader(0x152); }, S_OK},
        {"XYZ and XYZRHW at once", [](auto* d) { return d->SetVertexShader(D3DFVF_XYZ | D3DFVF_XYZRHW); },
         D3DERR_INVALIDCALL},
        {"two texture sets", [](auto* d) { return d->SetVertexShader(D3DFVF_XYZ | 0x200); }, D3DERR_INVALIDCALL},
        {"clear of an unknown buffer", [](auto* d) { return d->Clear(0, nullptr, 0x8, 0, 1, 0); }, D3DERR_INVALIDCALL},
        {"clear of the target", [](auto* d) { return d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0); }, S_OK},
        {"second back buffer",
         [](auto* d) {
             // Starts null, so a surface handed out against expectation is still released.
             IDirect3DSurface8* s = nullptr;
             HRESULT hr = d->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &s);
             if (s) s->Release();
             return hr;
         },
         D3DERR_INVALIDCALL},
        {"front buffer into a surface of another size",
         [](auto* d) {
             IDirect3DSurface8* s = nullptr;
             // 32 by 48 against the device's 64 by 48. E_FAIL for a failed preparation differs
             // from the expected D3DERR_INVALIDCALL, so it cannot pass for the refusal under test.
             if (FAILED(d->CreateImageSurface(kWidth / 2, kHeight, D3DFMT_A8R8G8B8, &s))) return E_FAIL;
             HRESULT hr = d->GetFrontBuffer(s);
             s->Release();
             return hr;
         },
         D3DERR_INVALIDCALL},
        {"end of a scene never begun", [](auto* d) { return d->EndScene(); }, D3DERR_INVALIDCALL},
        {"end of a scene already ended",
         [](auto* d) {
             // The complete pair must succeed first; the refusal then comes from the second
             // EndScene alone.
             if (FAILED(d->BeginScene()) || FAILED(d->EndScene())) return E_FAIL;
             return d->EndScene();
         },
         D3DERR_INVALIDCALL},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the text names the row that failed.
    for (const Case& c : cases) EXPECT_EQ(c.call(d), c.expected) << c.what;
}

// Conditions for a draw are met one after another, scene, format, then indices, with a refused
// draw before each. The scene stays open to the end so that Reset can be tried inside it.
TEST_P(DeviceContract, DrawsAreCheckedAgainstTheSceneTheFormatAndTheBuffers) {
    IDirect3DVertexBuffer8* vb = BindQuad();
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(d->BeginScene(), S_OK);
    EXPECT_EQ(d->BeginScene(), D3DERR_INVALIDCALL) << "a scene inside a scene";
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "no vertex format set";
    ASSERT_EQ(d->SetVertexShader(0x144), S_OK);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 0), S_OK) << "nothing to draw";
    // A strip of 2 triangles needs 4 vertices; starting at 1 it would read vertices 1 to 4, and
    // the buffer ends at 3.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "past the buffer";
    // A strip needs count + 2 vertices, which in 32 bits wraps round to 1 here. A check on the
    // wrapped sum would let the draw through.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 0xFFFFFFFFu), D3DERR_INVALIDCALL) << "count overflows";
    // Direct3D 8 primitive types run from 1 to 6, so 7 is the first value past them.
    EXPECT_EQ(d->DrawPrimitive(D3DPRIMITIVETYPE(7), 0, 1), D3DERR_INVALIDCALL) << "unknown primitive";
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL) << "no indices";

    IDirect3DIndexBuffer8* ib = BindIndices({0, 1, 2, 2, 1, 3});
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), S_OK);
    // Two triangles from index 3 need indices 3 to 8, and the buffer holds 6.
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL) << "past the indices";
    EXPECT_EQ(d->SetIndices(ib, 1), S_OK);
    // Indices 0, 1, 2 plus base vertex 1 reach vertices 1 to 3, the last one in the buffer.
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), S_OK) << "indices 0-2 from vertex 1";
    // The declared range, 3 vertices from 0, would fit with the base added. The refusal therefore
    // depends on the index values themselves, 2, 1 and 3, where 3 + 1 = 4 is outside.
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 3, 1), D3DERR_INVALIDCALL)
        << "index 3 from vertex 1 is past the buffer";
    d->SetIndices(ib, 0);

    // Setting a stride of 20 is accepted; it is judged at the draw, against the 28 bytes of format
    // 0x144. Three vertices at that stride would fit in the 112 bytes, so length is not the reason
    // for the refusal.
    EXPECT_EQ(d->SetStreamSource(0, vb, 20), S_OK);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1), D3DERR_INVALIDCALL) << "stride below the format's";
    d->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1), D3DERR_INVALIDCALL) << "no stream";
    D3DPRESENT_PARAMETERS p = HeadlessPresentParameters(kWidth, kHeight);
    EXPECT_EQ(d->Reset(&p), D3DERR_INVALIDCALL) << "a reset inside a scene";
    // Succeeds only if the refused Reset left the scene open.
    EXPECT_EQ(d->EndScene(), S_OK);
    d->SetIndices(nullptr, 0);
    ib->Release();
    vb->Release();
}

// Checks the same table of defaults twice, on the fresh device and after Reset, with all of them
// changed in between.
TEST_P(DeviceContract, ResetRestoresTheDefaultStatesAndReleasesWhatIsBound) {
    // A fresh device starts at Direct3D's defaults.
    struct Default {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } defaults[] = {{D3DRS_ZENABLE, D3DZB_TRUE},     {D3DRS_LIGHTING, TRUE},         {D3DRS_CULLMODE, D3DCULL_CCW},
                    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                    {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ZWRITEENABLE, TRUE}};
    for (const Default& def : defaults) {
        // A value that is no default in the table, so a read that stores nothing shows up as a
        // mismatch.
        DWORD value = 0xDEAD;
        ASSERT_EQ(d->GetRenderState(def.state, &value), S_OK);
        EXPECT_EQ(value, def.value) << "fresh device, state " << def.state;
    }

    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    D3DMATRIX scale{};
    scale._11 = scale._22 = scale._33 = 2, scale._44 = 1;
    // Adding 1 moves each state off its default, whatever that is; otherwise a Reset that restored
    // nothing could pass.
    for (const Default& def : defaults) d->SetRenderState(def.state, def.value + 1);
    d->SetTransform(D3DTS_PROJECTION, &scale);
    d->SetTransform(D3DTS_VIEW, &scale);
    d->SetVertexShader(0x144);
    d->SetTexture(0, t);
    IDirect3DVertexBuffer8* vb = BindQuad();
    // One reference is the test's, the other the binding's; after Reset the count has to be back
    // to 1.
    EXPECT_EQ(References(t), 2u) << "the bound texture is referenced by the device";
    EXPECT_EQ(References(vb), 2u);

    D3DPRESENT_PARAMETERS p = HeadlessPresentParameters(kWidth, kHeight);
    ASSERT_EQ(d->Reset(&p), S_OK);
    for (const Default& def : defaults) {
        DWORD value = 0xDEAD;
        d->GetRenderState(def.state, &value);
        EXPECT_EQ(value, def.value) << "after Reset, state " << def.state;
    }
    D3DMATRIX m;
    ASSERT_EQ(d->GetTransform(D3DTS_PROJECTION, &m), S_OK);
    EXPECT_TRUE(IsIdentity(m)) << "the projection is the identity again";
    ASSERT_EQ(d->GetTransform(D3DTS_VIEW, &m), S_OK);
    EXPECT_TRUE(IsIdentity(m));
    EXPECT_EQ(References(t), 1u) << "Reset released the bound texture";
    EXPECT_EQ(References(vb), 1u) << "and the stream";

    // Nothing is bound and no vertex format is set any more.
    d->SetStreamSource(0, vb, sizeof(ScreenVertex));
    // The stream has just been bound again, so the refused draw below shows that the vertex format
    // is gone.
    ASSERT_EQ(d->BeginScene(), S_OK);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    d->EndScene();
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
    t->Release();

    // Without an automatic depth buffer the depth test starts off.
    p.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(d->Reset(&p), S_OK);
    DWORD z = 0xDEAD;
    d->GetRenderState(D3DRS_ZENABLE, &z);
    // The default of this state follows the presentation parameters: D3DZB_TRUE after the first
    // Reset, D3DZB_FALSE now.
    EXPECT_EQ(z, DWORD(D3DZB_FALSE));
}

// Writes known data before a Reset from 64 by 48 to 32 by 24, reads it back afterwards and then
// draws with the same objects.
TEST_P(DeviceContract, ManagedResourcesKeepTheirContentsAcrossAResetToANewSize) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    // Asking for 0 levels gives the full chain: 4x4, 2x2 and 1x1.
    ASSERT_EQ(t->GetLevelCount(), 3u);
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockRect(1, &r, nullptr, 0), S_OK);
    // Level 1 is 2 by 2, so element 1 is the second texel of the first row and no row pitch is
    // needed to find it.
    static_cast<uint32_t*>(r.pBits)[1] = 0x80FF4020u;
    t->UnlockRect(1);
    IDirect3DVertexBuffer8* vb = BindQuad();
    // Unbound before the Reset, so the test's own reference is what keeps the buffer alive.
    d->SetStreamSource(0, nullptr, 0);

    D3DPRESENT_PARAMETERS p = HeadlessPresentParameters(kWidth / 2, kHeight / 2);
    ASSERT_EQ(d->Reset(&p), S_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, kWidth / 2);
    EXPECT_EQ(desc.Height, kHeight / 2);
    // GetBackBuffer handed out a reference, which has to be given back.
    back->Release();

    // Locked afresh, because the pointer of the earlier lock ended with its unlock.
    ASSERT_EQ(t->LockRect(1, &r, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(static_cast<uint32_t*>(r.pBits)[1], 0x80FF4020u);
    t->UnlockRect(1);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), S_OK);
    ScreenVertex last;
    // Vertex 3 starts at byte 84, and its x was written as 8.
    std::memcpy(&last, data + 3 * sizeof(ScreenVertex), sizeof last);
    EXPECT_EQ(last.x, 8.0f);
    vb->Unlock();
    // Still drawable on the reset device.
    d->SetStreamSource(0, vb, sizeof(ScreenVertex));
    // Reset cleared the vertex format and the texture binding, so both are set again before
    // drawing.
    d->SetVertexShader(0x144);
    d->SetTexture(0, t);
    ASSERT_EQ(d->BeginScene(), S_OK);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    d->EndScene();
    d->SetTexture(0, nullptr);
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
    t->Release();
}

TEST_P(DeviceContract, BindingsHoldReferencesAndResourcesOutliveTheirDevice) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    ASSERT_EQ(d->SetTexture(0, t), S_OK);
    EXPECT_EQ(References(t), 2u);
    // Setting the same texture again must leave the count at 2; a leaked reference would make it
    // 3.
    ASSERT_EQ(d->SetTexture(0, t), S_OK);
    EXPECT_EQ(References(t), 2u) << "binding again takes no second reference";
    ASSERT_EQ(d->SetTexture(0, nullptr), S_OK);
    EXPECT_EQ(References(t), 1u);

    IDirect3DIndexBuffer8* ib = BindIndices({0, 1, 2});
    EXPECT_EQ(References(ib), 2u);
    // Bound once more, on another stage, so that the device holds a reference to the texture when
    // it is destroyed.
    d->SetTexture(1, t);
    // The device goes first; what it made stays usable as memory and releases cleanly (the
    // sanitizer build checks that nothing is touched after it is gone).
    under.reset();
    // The pointer went stale with under.
    d = nullptr;
    EXPECT_EQ(References(t), 1u) << "the device released its bindings";
    EXPECT_EQ(References(ib), 1u);
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), S_OK);
    EXPECT_EQ(t->UnlockRect(0), S_OK);
    t->Release();
    ib->Release();
}

TEST_P(DeviceContract, ResourcesOfAnotherDeviceAreRefused) {
    // A second device of the same backend, alive together with the fixture's. What is refused
    // below is valid in itself and differs only in its owner.
    auto other = GetParam().make();
    ASSERT_TRUE(other->device) << other->error;
    IDirect3DDevice8* e = other->device;
    IDirect3DTexture8* t = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(e->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), S_OK);
    // 112 bytes are four vertices of 28.
    ASSERT_EQ(e->CreateVertexBuffer(112, 0, 0x144, D3DPOOL_MANAGED, &vb), S_OK);
    ASSERT_EQ(e->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), S_OK);
    EXPECT_EQ(d->SetTexture(0, t), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->SetStreamSource(0, vb, 28), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->SetIndices(ib, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(References(t), 1u) << "a refused resource is not referenced";
    // Shows that the texture is usable, so the refusal above came from the device it was offered
    // to.
    EXPECT_EQ(e->SetTexture(0, t), S_OK) << "its own device takes it";
    e->SetTexture(0, nullptr);
    t->Release();
    vb->Release();
    ib->Release();
}

// The generator puts the backend's name in place of a running number in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, DeviceContract, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });

// Resources of one backend are foreign to every other.
TEST(DeviceContractAcrossBackends, ResourcesOfAnotherBackendAreRefused) {
    auto gl = MakeOpenGl();
    // Without an OpenGL device there is nothing to compare with, so the whole test is skipped.
    if (!gl->device) GTEST_SKIP() << gl->error;
    auto recording = MakeRecording();
    IDirect3DTexture8* fromRecording = nullptr;
    IDirect3DTexture8* fromGl = nullptr;
    ASSERT_EQ(recording->device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fromRecording), S_OK);
    ASSERT_EQ(gl->device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fromGl), S_OK);
    EXPECT_EQ(gl->device->SetTexture(0, fromRecording), D3DERR_INVALIDCALL);
    EXPECT_EQ(recording->device->SetTexture(0, fromGl), D3DERR_INVALIDCALL);
    // The shader device and the compatibility device share resource types, not resources.
    auto es = MakeOpenGl(GlProfile::Es);
    // A missing ES device leaves out just this check; the ones above still count.
    if (es->device) {
        EXPECT_EQ(es->device->SetTexture(0, fromGl), D3DERR_INVALIDCALL);
    }
    // Released while the devices are still alive, since those are destroyed at the end of the
    // scope.
    fromRecording->Release();
    fromGl->Release();
}

}  // namespace
