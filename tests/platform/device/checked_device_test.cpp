// The checks no backend can skip: a backend derived from CheckedDevice that does nothing but note
// which hooks it was called with sees no call the device rules refuse, whatever it does itself;
// and HandOutNew, the one way a device hands out what it makes.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "platform/api/com_ref.h"
#include "platform/device/checked_device.h"
#include "platform/device/hand_out_new.h"

namespace {

// A backend that checks nothing: every hook notes its name and succeeds (or fails with `answer`).
// It keeps only what the draw checks read.
class HookLog final : public CheckedDevice, private DeviceTrace {
public:
    // The base is constructed before tag and the rest of this object, so at this point it gets
    // addresses only; it may keep them but must not read through them until construction ends.
    // Handing over this as the DeviceTrace is what routes results to the On... overrides below.
    HookLog() : CheckedDevice(&tag, this) {}
    ~HookLog() override = default;

    // Tests compare the whole list, so a hook called twice or out of order fails as surely as one
    // missing.
    std::vector<std::string> hooks;   // hooks reached, in order
    std::vector<std::string> traced;  // "Name -> result" for every traced call
    // What Note returns, so a test can change it between two calls to make the next hook fail.
    // DoGetDeviceCaps ignores it and succeeds regardless.
    HRESULT answer = S_OK;
    // Ownership is told by this member's address; its value plays no part.
    int tag = 0;  // the owner tag of this backend's resources

    // A resource of this backend (owner: its tag) or of another.
    template <typename T, typename... Args>
    T* Make(bool own, Args... args) {
        // The new object's first reference goes to the caller, who must release it; nothing here
        // keeps track of it.
        T* made = new T(args...);
        // Any address other than that of tag marks a foreign owner, and traced merely supplies one
        // that stays valid as long as the device. The cast gives both branches a common type,
        // since int* and a vector pointer have none.
        made->owner = own ? static_cast<const void*>(&tag) : &traced;
        return made;
    }

protected:
    // The name is logged before the answer is returned, so a hook that fails still counts as
    // reached.
    HRESULT Note(const char* hook) {
        hooks.push_back(hook);
        return answer;
    }
    HRESULT DoTestCooperativeLevel() override { return Note("TestCooperativeLevel"); }
    HRESULT DoReset(const D3DPRESENT_PARAMETERS&) override { return Note("Reset"); }
    HRESULT DoPresent(const RECT*, const RECT*, HWND, const void*) override { return Note("Present"); }
    // The out-pointer is left unwritten here and in the creation hooks, even on S_OK. What a
    // caller finds in it afterwards is therefore what the base class put there.
    HRESULT DoGetBackBuffer(IDirect3DSurface8**) override { return Note("GetBackBuffer"); }
    HRESULT DoGetFrontBuffer(IDirect3DSurface8*, const D3DSURFACE_DESC&) override { return Note("GetFrontBuffer"); }
    HRESULT DoGetDeviceCaps(D3DCAPS8* caps) override {
        *caps = D3DCAPS8{D3DDEVTYPE_HAL, 0, 0, 0, 256, 128};  // queried by CreateTexture's check; not noted
        return S_OK;
    }
    // The size GetFrontBuffer's destination is compared with before its hook may run.
    void BackBufferSize(UINT* width, UINT* height) const override { *width = 64, *height = 48; }
    HRESULT DoCreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override {
        return Note("CreateTexture");
    }
    HRESULT DoCreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**) override {
        return Note("CreateVertexBuffer");
    }
    HRESULT DoCreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) override {
        return Note("CreateIndexBuffer");
    }
    HRESULT DoCreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override {
        return Note("CreateImageSurface");
    }
    HRESULT DoBeginScene() override { return Note("BeginScene"); }
    HRESULT DoEndScene() override { return Note("EndScene"); }
    HRESULT DoClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return Note("Clear"); }
    HRESULT DoSetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX&) override { return Note("SetTransform"); }
    HRESULT DoGetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return Note("GetTransform"); }
    HRESULT DoSetMaterial(const D3DMATERIAL8&) override { return Note("SetMaterial"); }
    HRESULT DoSetRenderState(D3DRENDERSTATETYPE, DWORD) override { return Note("SetRenderState"); }
    HRESULT DoGetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return Note("GetRenderState"); }
    HRESULT DoSetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override {
        return Note("SetTextureStageState");
    }
    HRESULT DoSetTexture(DWORD, MemoryTexture*) override { return Note("SetTexture"); }
    HRESULT DoSetStreamSource(MemoryVertexBuffer* buffer, UINT stride) override {
        // The reference is added before reset drops the old one, so binding the buffer that is
        // already bound cannot destroy it in between. Null skips this and leaves the stream
        // unbound.
        if (buffer) buffer->AddRef();
        stream.reset(buffer);
        in.stride = stride;
        return Note("SetStreamSource");
    }
    HRESULT DoSetIndices(MemoryIndexBuffer* buffer, UINT baseVertexIndex) override {
        if (buffer) buffer->AddRef();
        indices.reset(buffer);
        in.baseVertex = baseVertexIndex;
        return Note("SetIndices");
    }
    HRESULT DoSetVertexShader(DWORD fvf) override {
        in.vertexShader = fvf;
        return Note("SetVertexShader");
    }
    // What the base class checks draws against. The buffers are held apart, in the two ComRef
    // members, and joined to the stored numbers on each call, so a draw is judged by the latest
    // bindings.
    DrawInputs BoundDrawInputs() const override {
        DrawInputs bound = in;
        bound.stream = stream;
        bound.indices = indices;
        return bound;
    }
    HRESULT DoDrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return Note("DrawPrimitive"); }
    HRESULT DoDrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override {
        return Note("DrawIndexedPrimitive");
    }

private:
    // Only success or failure is kept, so the trace cannot tell E_FAIL from D3DERR_INVALIDCALL;
    // tests that care compare the call's own return value.
    void Trace(const char* call, HRESULT result) {
        traced.push_back(std::string(call) + (SUCCEEDED(result) ? " -> ok" : " -> failed"));
    }
    void OnReset(const D3DPRESENT_PARAMETERS&, HRESULT r) override { Trace("Reset", r); }
    void OnPresent(HRESULT r) override { Trace("Present", r); }
    void OnCreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8*, HRESULT r) override {
        Trace("CreateTexture", r);
    }
    void OnCreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8*, HRESULT r) override {
        Trace("CreateVertexBuffer", r);
    }
    void OnCreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8*, HRESULT r) override {
        Trace("CreateIndexBuffer", r);
    }
    void OnCreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8*, HRESULT r) override {
        Trace("CreateImageSurface", r);
    }
    void OnBeginScene(HRESULT r) override { Trace("BeginScene", r); }
    void OnEndScene(HRESULT r) override { Trace("EndScene", r); }
    void OnClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD, HRESULT r) override { Trace("Clear", r); }
    void OnSetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX&, HRESULT r) override { Trace("SetTransform", r); }
    void OnSetMaterial(const D3DMATERIAL8&, HRESULT r) override { Trace("SetMaterial", r); }
    void OnSetRenderState(D3DRENDERSTATETYPE, DWORD, HRESULT r) override { Trace("SetRenderState", r); }
    void OnSetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD, HRESULT r) override {
        Trace("SetTextureStageState", r);
    }
    void OnSetTexture(DWORD, IDirect3DBaseTexture8*, HRESULT r) override { Trace("SetTexture", r); }
    void OnSetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT, HRESULT r) override { Trace("SetStreamSource", r); }
    void OnSetIndices(IDirect3DIndexBuffer8*, UINT, HRESULT r) override { Trace("SetIndices", r); }
    void OnSetVertexShader(DWORD, HRESULT r) override { Trace("SetVertexShader", r); }
    void OnDrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT, HRESULT r) override { Trace("DrawPrimitive", r); }
    void OnDrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT, HRESULT r) override {
        Trace("DrawIndexedPrimitive", r);
    }

    // These references are the device's own. They keep the bound buffers alive after TearDown has
    // released the fixture's, until the device itself is destroyed.
    ComRef<MemoryVertexBuffer> stream;
    ComRef<MemoryIndexBuffer> indices;
    // Its stream and indices are not kept up to date here; BoundDrawInputs fills them in on the
    // copy it returns.
    DrawInputs in;  // the vertex format, stride and base vertex
};

// The framework builds a new fixture for each test, so bindings, scene state and logs do not carry
// over from one to the next.
class CheckedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A stream of four screen vertices (28 bytes each) and six indices, bound; a foreign
        // texture and buffers of another owner for the ownership checks.
        stream = d.Make<MemoryVertexBuffer>(true, 4 * 28, DWORD(0), DWORD(0x144), D3DPOOL_MANAGED);
        // Twelve bytes of 16-bit indices make the six, just enough for two listed triangles.
        indices = d.Make<MemoryIndexBuffer>(true, 12, DWORD(0), D3DFMT_INDEX16, D3DPOOL_MANAGED);
        foreignTexture = d.Make<MemoryTexture>(false, 2u, 2u, 1u, DWORD(0), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        foreignStream = d.Make<MemoryVertexBuffer>(false, 28, DWORD(0), DWORD(0x144), D3DPOOL_MANAGED);
        foreignIndices = d.Make<MemoryIndexBuffer>(false, 6, DWORD(0), D3DFMT_INDEX16, D3DPOOL_MANAGED);
        // Only the width is wrong: 32 against the back buffer's 64, with the height of 48
        // matching. A check that looked at height alone would let it through.
        wrongSize = new MemorySurface(32, 48, D3DFMT_A8R8G8B8);
        // The bindings go through the public calls, so they pass the same checks as those under
        // test. They come after the objects are made because a failed assertion leaves SetUp at
        // once, and TearDown still releases all six pointers without a null check.
        ASSERT_EQ(d.SetStreamSource(0, stream, 28), S_OK);
        ASSERT_EQ(d.SetIndices(indices, 0), S_OK);
        ASSERT_EQ(d.SetVertexShader(0x144), S_OK);
        // The three binding calls above were logged too; tests expect to start from empty lists.
        d.hooks.clear();
        d.traced.clear();
    }
    void TearDown() override {
        // The explicit list type converts the different resource types to their shared base, which
        // is all Release needs.
        for (IUnknown* r : std::initializer_list<IUnknown*>{stream, indices, foreignTexture, foreignStream,
                                                            foreignIndices, wrongSize})
            r->Release();
    }

    HookLog d;
    MemoryVertexBuffer* stream = nullptr;
    MemoryIndexBuffer* indices = nullptr;
    MemoryTexture* foreignTexture = nullptr;
    MemoryVertexBuffer* foreignStream = nullptr;
    MemoryIndexBuffer* foreignIndices = nullptr;
    MemorySurface* wrongSize = nullptr;
};

TEST_F(CheckedDeviceTest, RefusedCallsNeverReachTheBackend) {
    struct Case {
        const char* what;
        // The device comes in as a parameter, while the rows that need a fixture resource or a
        // local out-pointer capture it by reference.
        std::function<HRESULT(HookLog&)> call;
    };
    // Valid destinations for the rows below, so that a call is refused for the fault its row names
    // and not for a missing pointer.
    D3DMATRIX m{};
    DWORD value = 0;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DSurface8* surface = nullptr;
    // The rows run in order with no scene open, which the EndScene and draw rows depend on. The
    // two draws have arguments that fit the bound buffers and succeed inside a scene in the next
    // test, so the absent scene is the only reason to refuse them. Sizes sit close to the limit
    // where they can: 27 bytes for a vertex of 28.
    const Case cases[] = {
        {"Reset without parameters", [](auto& d) { return d.Reset(nullptr); }},
        {"a second back buffer", [&](auto& d) { return d.GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &surface); }},
        {"a back buffer into null", [](auto& d) { return d.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, nullptr); }},
        {"the front buffer into null", [](auto& d) { return d.GetFrontBuffer(nullptr); }},
        {"the front buffer into a surface of another size", [&](auto& d) { return d.GetFrontBuffer(wrongSize); }},
        {"caps into null", [](auto& d) { return d.GetDeviceCaps(nullptr); }},
        {"a texture wider than the caps",
         [&](auto& d) { return d.CreateTexture(512, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture); }},
        {"a texture taller than the caps",
         [&](auto& d) { return d.CreateTexture(4, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture); }},
        {"a palette texture",
         [&](auto& d) { return d.CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture); }},
        {"a texture into null",
         [](auto& d) { return d.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr); }},
        {"a vertex buffer shorter than its vertex",
         [&](auto& d) { return d.CreateVertexBuffer(27, 0, 0x144, D3DPOOL_MANAGED, &vb); }},
        {"an index buffer of a colour format",
         [&](auto& d) { return d.CreateIndexBuffer(6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib); }},
        {"an image surface into null", [](auto& d) { return d.CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, nullptr); }},
        {"an end of a scene never begun", [](auto& d) { return d.EndScene(); }},
        {"a clear of an unknown buffer", [](auto& d) { return d.Clear(0, nullptr, 0x8, 0, 1, 0); }},
        {"a texture transform", [&](auto& d) { return d.SetTransform(D3DTRANSFORMSTATETYPE(16), &m); }},
        {"a null transform", [](auto& d) { return d.SetTransform(D3DTS_WORLD, nullptr); }},
        {"reading a texture transform", [&](auto& d) { return d.GetTransform(D3DTRANSFORMSTATETYPE(16), &m); }},
        {"a null material", [](auto& d) { return d.SetMaterial(nullptr); }},
        {"render state 256", [](auto& d) { return d.SetRenderState(D3DRENDERSTATETYPE(256), 0); }},
        {"reading render state 256", [&](auto& d) { return d.GetRenderState(D3DRENDERSTATETYPE(256), &value); }},
        {"a render state read into null", [](auto& d) { return d.GetRenderState(D3DRS_LIGHTING, nullptr); }},
        {"stage 8 state", [](auto& d) { return d.SetTextureStageState(8, D3DTSS_COLOROP, 0); }},
        {"stage state 32", [](auto& d) { return d.SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(32), 0); }},
        {"a texture on stage 8", [](auto& d) { return d.SetTexture(8, nullptr); }},
        {"another device's texture", [&](auto& d) { return d.SetTexture(0, foreignTexture); }},
        {"stream 1", [&](auto& d) { return d.SetStreamSource(1, stream, 28); }},
        {"another device's vertex buffer", [&](auto& d) { return d.SetStreamSource(0, foreignStream, 28); }},
        {"another device's index buffer", [&](auto& d) { return d.SetIndices(foreignIndices, 0); }},
        {"XYZ and XYZRHW at once", [](auto& d) { return d.SetVertexShader(D3DFVF_XYZ | D3DFVF_XYZRHW); }},
        {"a draw outside a scene", [](auto& d) { return d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }},
        {"an indexed draw outside a scene",
         [](auto& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(d), D3DERR_INVALIDCALL) << c.what;
        // The return code alone would not prove the point, since a backend could also have
        // refused; the empty log shows that it was not asked.
        EXPECT_EQ(d.hooks, std::vector<std::string>{}) << c.what << " reached the backend";
        // Clearing keeps one row's stray hook from failing the rows after it.
        d.hooks.clear();
    }

    // Inside a scene, the draws are checked against what is bound.
    ASSERT_EQ(d.BeginScene(), S_OK);
    // Drops the note of the BeginScene that just succeeded, or the first row would seem to have
    // reached the backend.
    d.hooks.clear();
    // Order matters: the last row leaves a stride of 20 bound, which would give later draws a
    // second reason to be refused. Two strip triangles from vertex 1 need vertices 1 to 4, but the
    // stream ends at 3. Two listed triangles from index 3 need indices 3 to 8, but the buffer ends
    // at 5.
    const Case draws[] = {
        {"a scene inside a scene", [](auto& d) { return d.BeginScene(); }},
        {"a reset inside a scene",
         [](auto& d) {
             // A real parameter block, so this is not the null case tested above.
             D3DPRESENT_PARAMETERS p{};
             return d.Reset(&p);
         }},
        {"vertices past the stream", [](auto& d) { return d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2); }},
        {"an unknown primitive", [](auto& d) { return d.DrawPrimitive(D3DPRIMITIVETYPE(7), 0, 1); }},
        {"indices past the index buffer",
         [](auto& d) { return d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2); }},
        {"a stride below the format's",
         [&](auto& d) {
             // This call is allowed and reaches its hook; the stride is judged only when drawing.
             // Three vertices 20 bytes apart end at byte 68 of 112, so the draw does not run past
             // the stream and the stride alone is at fault.
             d.SetStreamSource(0, stream, 20);
             // Removes the SetStreamSource note, leaving the loop to see only what the draw did.
             d.hooks.clear();
             return d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1);
         }},
    };
    for (const Case& c : draws) {
        EXPECT_EQ(c.call(d), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(d.hooks, std::vector<std::string>{}) << c.what << " reached the backend";
        d.hooks.clear();
    }
    // The refused BeginScene and Reset must both have left the open scene as it was.
    EXPECT_TRUE(d.InScene()) << "refused calls change nothing";
}

TEST_F(CheckedDeviceTest, CallsThatPassReachTheirHookOnceAndDrawsOfNothingNone) {
    D3DMATRIX m{};
    D3DMATERIAL8 material{};
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(d.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), S_OK);
    // A placeholder that is only compared and not followed. Had it started as null, the check
    // below would pass even if CreateTexture left it alone.
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(&d);  // anything but null
    // Exactly the largest size the caps allow, so this also pins the limits as inclusive.
    ASSERT_EQ(d.CreateTexture(256, 128, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), S_OK);
    EXPECT_EQ(texture, nullptr) << "out-pointers are null when the hook is called";
    ASSERT_EQ(d.SetTransform(D3DTS_PROJECTION, &m), S_OK);
    ASSERT_EQ(d.SetMaterial(&material), S_OK);
    // 255 is the last render state accepted, next to the 256 refused above; stage 7 on the
    // following line does the same for stage 8.
    ASSERT_EQ(d.SetRenderState(D3DRENDERSTATETYPE(255), 0), S_OK);
    ASSERT_EQ(d.SetTexture(7, nullptr), S_OK);
    ASSERT_EQ(d.BeginScene(), S_OK);
    // Two strip triangles use vertices 0 to 3, which is 4 * 28 = 112 bytes and fills the stream
    // exactly.
    ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), S_OK);
    // No primitives is a success that ends before the hook, which is why the hook list has one
    // DrawPrimitive and the trace has two.
    ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 0), S_OK);
    // Two listed triangles take 2 * 3 = 6 indices, the whole index buffer.
    ASSERT_EQ(d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), S_OK);
    ASSERT_EQ(d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 0), S_OK);
    ASSERT_EQ(d.EndScene(), S_OK);
    // GetBackBuffer appears here but not in the trace, being a query that changes nothing.
    EXPECT_EQ(d.hooks, (std::vector<std::string>{"GetBackBuffer", "CreateTexture", "SetTransform", "SetMaterial",
                                                 "SetRenderState", "SetTexture", "BeginScene", "DrawPrimitive",
                                                 "DrawIndexedPrimitive", "EndScene"}));
    // The trace sees every change and draw with its result, refused ones too, but not the queries
    // nor the calls refused for a missing pointer.
    EXPECT_EQ(d.traced, (std::vector<std::string>{
                            "CreateTexture -> ok", "SetTransform -> ok", "SetMaterial -> ok", "SetRenderState -> ok",
                            "SetTexture -> ok", "BeginScene -> ok", "DrawPrimitive -> ok", "DrawPrimitive -> ok",
                            "DrawIndexedPrimitive -> ok", "DrawIndexedPrimitive -> ok", "EndScene -> ok"}));
    d.traced.clear();
    // The scene has ended, so the draw that passed before is now refused, and the refusal is still
    // traced.
    EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(d.traced, std::vector<std::string>{"DrawPrimitive -> failed"});
}

TEST_F(CheckedDeviceTest, TheSceneChangesOnlyWhenItsHookSucceeds) {
    d.answer = E_FAIL;
    // E_FAIL is the hook's own answer passed on unchanged, which shows that the call got past the
    // checks.
    EXPECT_EQ(d.BeginScene(), E_FAIL);
    EXPECT_FALSE(d.InScene());
    // The code tells who refused: had the draw reached its hook, the result would have been
    // E_FAIL.
    EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "no scene was opened";
    d.answer = S_OK;
    ASSERT_EQ(d.BeginScene(), S_OK);
    d.answer = E_FAIL;
    EXPECT_EQ(d.EndScene(), E_FAIL);
    // A failed end leaves the scene open, so the caller can try again, as happens next.
    EXPECT_TRUE(d.InScene());
    d.answer = S_OK;
    EXPECT_EQ(d.EndScene(), S_OK);
    EXPECT_FALSE(d.InScene());
    // Both failed attempts are noted, since their hooks did run; the refused draw is absent.
    EXPECT_EQ(d.hooks, (std::vector<std::string>{"BeginScene", "BeginScene", "EndScene", "EndScene"}));
}

// Objects for HandOutNew: one that throws while being made, one that says it is unusable.
struct Thrower : RefCounted<IUnknown> {
    explicit Thrower(bool throws) {
        // Leaving the constructor this way means no object exists, so there is nothing to release
        // and the language frees the storage.
        if (throws) throw std::bad_alloc();
    }
};
struct Counted : RefCounted<IUnknown> {
    // Counts live objects in an integer the test owns, which must outlive them because the
    // destructor writes to it.
    explicit Counted(bool usable, int* alive) : usable(usable), alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    // A constructor has no return value, so this is how a finished object reports that it must not
    // be handed out.
    bool Usable() const { return usable; }
    bool usable;
    int* alive;
};

TEST(HandOutNew, GivesTheObjectOrNullAndAResultCode) {
    // The pointer is aimed at itself just to be non-null, so the null found afterwards must have
    // been written by HandOutNew.
    IUnknown* out = reinterpret_cast<IUnknown*>(&out);
    // The exception is turned into a result code and does not reach the caller. Arguments after
    // the out-pointer go to the constructor.
    EXPECT_EQ(HandOutNew<Thrower>(&out, true), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);

    int alive = 0;
    out = reinterpret_cast<IUnknown*>(&out);
    // Here construction does finish, taking alive to 1, so the object has to be released again to
    // bring it back to 0.
    EXPECT_EQ(HandOutNew<Counted>(&out, false, &alive), D3DERR_INVALIDCALL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(alive, 0) << "an unusable object is released";

    ASSERT_EQ(HandOutNew<Counted>(&out, true, &alive), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(alive, 1);
    // Release returns the references left; 0 proves that HandOutNew kept none for itself.
    EXPECT_EQ(out->Release(), 0u) << "the caller holds the one reference";
    EXPECT_EQ(alive, 0);

    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(HandOutNew<MemoryTexture>(&texture, 0u, 4u, 1u, DWORD(0), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED),
              D3DERR_INVALIDCALL)
        << "a texture of width 0 comes out empty";
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(HandOutNew<MemoryTexture>(&texture, 4u, 4u, 0u, DWORD(0), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), S_OK);
    // Asking for 0 levels gives the full chain: 4 by 4, 2 by 2 and 1 by 1.
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    texture->Release();
}

}  // namespace
