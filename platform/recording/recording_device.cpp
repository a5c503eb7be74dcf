// The recording device: logs calls, keeps state, stores resources in memory.
#include "platform/recording/recording_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/device/device_rules.h"
#include "platform/device/hand_out_new.h"
#include "platform/device/surface_format.h"

// Keeps a Direct3D 8 device in memory, drawing nothing, and writes calls made on it to `calls` as
// text. The Do* methods store state, bind resources with a reference and create memory resources
// under a numbered name. The On* methods turn arguments and result into log entries, so a
// DoCreate* method must name its resource before the matching OnCreate* looks that name up.
// DoReset drops state and bindings but leaves the logs. RecordingDirect3D hands out such devices.
// The functions from enum to text, starting here, end in a "?" name for values they do not list.
const char* RenderStateName(D3DRENDERSTATETYPE state) {
    switch (state) {
        case D3DRS_ZENABLE: return "D3DRS_ZENABLE";
        case D3DRS_FILLMODE: return "D3DRS_FILLMODE";
        case D3DRS_SHADEMODE: return "D3DRS_SHADEMODE";
        case D3DRS_ZWRITEENABLE: return "D3DRS_ZWRITEENABLE";
        case D3DRS_ALPHATESTENABLE: return "D3DRS_ALPHATESTENABLE";
        case D3DRS_SRCBLEND: return "D3DRS_SRCBLEND";
        case D3DRS_DESTBLEND: return "D3DRS_DESTBLEND";
        case D3DRS_CULLMODE: return "D3DRS_CULLMODE";
        case D3DRS_ZFUNC: return "D3DRS_ZFUNC";
        case D3DRS_ALPHAREF: return "D3DRS_ALPHAREF";
        case D3DRS_ALPHAFUNC: return "D3DRS_ALPHAFUNC";
        case D3DRS_DITHERENABLE: return "D3DRS_DITHERENABLE";
        case D3DRS_ALPHABLENDENABLE: return "D3DRS_ALPHABLENDENABLE";
        case D3DRS_FOGENABLE: return "D3DRS_FOGENABLE";
        case D3DRS_SPECULARENABLE: return "D3DRS_SPECULARENABLE";
        case D3DRS_STENCILENABLE: return "D3DRS_STENCILENABLE";
        case D3DRS_TEXTUREFACTOR: return "D3DRS_TEXTUREFACTOR";
        case D3DRS_LIGHTING: return "D3DRS_LIGHTING";
        case D3DRS_AMBIENT: return "D3DRS_AMBIENT";
    }
    return "D3DRS_?";
}

// A type outside the list is logged as "D3DTSS_?", which loses its number, so two unlisted types
// look the same in the log. Add a case here before relying on a new one.
const char* TextureStageStateName(D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
        case D3DTSS_COLOROP: return "D3DTSS_COLOROP";
        case D3DTSS_COLORARG1: return "D3DTSS_COLORARG1";
        case D3DTSS_COLORARG2: return "D3DTSS_COLORARG2";
        case D3DTSS_ALPHAOP: return "D3DTSS_ALPHAOP";
        case D3DTSS_ALPHAARG1: return "D3DTSS_ALPHAARG1";
        case D3DTSS_ALPHAARG2: return "D3DTSS_ALPHAARG2";
        case D3DTSS_ADDRESSU: return "D3DTSS_ADDRESSU";
        case D3DTSS_ADDRESSV: return "D3DTSS_ADDRESSV";
        case D3DTSS_MAGFILTER: return "D3DTSS_MAGFILTER";
        case D3DTSS_MINFILTER: return "D3DTSS_MINFILTER";
        case D3DTSS_MIPFILTER: return "D3DTSS_MIPFILTER";
    }
    return "D3DTSS_?";
}

// Anything but view, projection and world, a texture matrix for example, becomes "D3DTS_?"; its
// matrix can still be found by state in `transforms`.
const char* TransformName(D3DTRANSFORMSTATETYPE state) {
    switch (state) {
        case D3DTS_VIEW: return "D3DTS_VIEW";
        case D3DTS_PROJECTION: return "D3DTS_PROJECTION";
        case D3DTS_WORLD: return "D3DTS_WORLD";
    }
    return "D3DTS_?";
}

const char* PrimitiveName(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_POINTLIST: return "D3DPT_POINTLIST";
        case D3DPT_LINELIST: return "D3DPT_LINELIST";
        case D3DPT_LINESTRIP: return "D3DPT_LINESTRIP";
        case D3DPT_TRIANGLELIST: return "D3DPT_TRIANGLELIST";
        case D3DPT_TRIANGLESTRIP: return "D3DPT_TRIANGLESTRIP";
        case D3DPT_TRIANGLEFAN: return "D3DPT_TRIANGLEFAN";
    }
    return "D3DPT_?";
}

namespace {
// With `digits` the number is padded with zeros: Hex(0xff, 8) gives "0x000000ff", while Hex(0x144)
// gives "0x144". A 32-bit value needs at most 11 characters with the terminator, so the buffer is
// large enough.
std::string Hex(DWORD v, int digits = 0) {
    char buf[16];
    if (digits)
        std::snprintf(buf, sizeof buf, "0x%0*x", digits, unsigned(v));
    else
        std::snprintf(buf, sizeof buf, "0x%x", unsigned(v));
    return buf;
}
// %g drops trailing zeros, so a depth of 1.0 is logged as "1" and 0.5 as "0.5".
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
std::string U(UINT v) { return std::to_string(v); }
}  // namespace

// The base constructor runs before the DeviceTrace base and the members exist, so the pointers
// passed to it may be kept there but not called through yet.
RecordingDevice::RecordingDevice(UINT width, UINT height)
    : CheckedDevice(this, this), backBufferWidth(width), backBufferHeight(height) {}

// The bindings are raw pointers, so their references have to be given back by hand.
RecordingDevice::~RecordingDevice() { ReleaseBindings(); }

// Every pointer is set to null after its Release, so a second run, as when the destructor follows
// a Reset, releases nothing twice.
void RecordingDevice::ReleaseBindings() {
    // The loop variable is a reference to the pointer, so that the null is written into the array
    // and not into a copy.
    for (auto*& t : textures) {
        if (t) t->Release();
        t = nullptr;
    }
    if (streamSource) streamSource->Release();
    if (indices) indices->Release();
    streamSource = nullptr;
    indices = nullptr;
    streamStride = baseVertexIndex = 0;
}

void RecordingDevice::Log(std::string text) { calls.push_back(std::move(text)); }

// `failCreate` is empty unless someone sets it, and calling an empty std::function throws, hence
// the test first.
bool RecordingDevice::Refuse(const char* what) { return failCreate && failCreate(what); }

// One counter serves all kinds, so a number is unique on the device: a texture, then a vertex
// buffer, become "texture#1" and "vb#2".
void RecordingDevice::Name(void* resource, UINT* id, const char* kind) {
    *id = nextId++;
    // Entries are not removed when a resource dies. A new one may get the address of a dead one,
    // and assigning here replaces the old name.
    names[resource] = kind + U(*id);
}

// The key is the bare address. Name stores that of the concrete object while the On* methods pass
// interface pointers, so the interface must start at the same address as the object for a name to
// be found.
std::string RecordingDevice::NameOf(const void* resource) const {
    if (!resource) return "null";
    auto it = names.find(resource);
    return it == names.end() ? "unknown" : it->second;
}

// An entry shorter than the prefix does not match, and an empty prefix matches all. Include the
// bracket to get one method: "SetTexture" also finds SetTextureStageState, "SetTexture(" does not.
std::vector<std::string> RecordingDevice::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// ---- the backend: keeps what is set, draws nothing ----

HRESULT RecordingDevice::DoTestCooperativeLevel() { return cooperativeLevel; }

// The downcasts rely on the bindings being set through DoSetStreamSource and DoSetIndices, which
// accept only the memory classes. The pointers are lent: no reference is added for the caller.
DrawInputs RecordingDevice::BoundDrawInputs() const {
    DrawInputs in;
    in.vertexShader = vertexShader;
    in.stream = static_cast<MemoryVertexBuffer*>(streamSource);
    in.stride = streamStride;
    in.indices = static_cast<MemoryIndexBuffer*>(indices);
    in.baseVertex = baseVertexIndex;
    return in;
}

HRESULT RecordingDevice::DoReset(const D3DPRESENT_PARAMETERS& params) {
    // An injected failure returns before anything changes, so size, states and bindings stay as
    // they were.
    if (FAILED(resetResult)) return resetResult;
    // A zero side keeps the current one: a 640x480 device reset with 0x600 becomes 640x600.
    if (params.BackBufferWidth) backBufferWidth = params.BackBufferWidth;
    if (params.BackBufferHeight) backBufferHeight = params.BackBufferHeight;
    // As every device: states, transforms and the vertex format return to their defaults and
    // bound resources are released; the resources themselves (all managed) survive.
    autoDepthStencil = params.EnableAutoDepthStencil != FALSE;
    // Emptying the maps is enough to restore defaults, because DoGetRenderState and DoGetTransform
    // work out a default for a missing key.
    renderStates.clear();
    stageStates.clear();
    transforms.clear();
    vertexShader = 0;
    ReleaseBindings();
    return S_OK;
}

HRESULT RecordingDevice::DoPresent(const RECT*, const RECT*, HWND, const void*) {
    ++presentCount;
    return S_OK;
}

// Each call makes a fresh surface, so nothing written to an earlier one shows up in it. It gets no
// name either, and NameOf would answer "unknown" for it.
HRESULT RecordingDevice::DoGetBackBuffer(IDirect3DSurface8** surface) {
    return HandOutNew<MemorySurface>(surface, backBufferWidth, backBufferHeight, D3DFMT_X8R8G8B8);
}

void RecordingDevice::BackBufferSize(UINT* width, UINT* height) const {
    *width = backBufferWidth;
    *height = backBufferHeight;
}

HRESULT RecordingDevice::DoGetFrontBuffer(IDirect3DSurface8* dest, const D3DSURFACE_DESC& desc) {
    // Nothing is drawn: the front buffer is black.
    D3DLOCKED_RECT locked;
    // Whatever the lock's own error was, the caller sees D3DERR_INVALIDCALL.
    if (FAILED(dest->LockRect(&locked, nullptr, 0))) return D3DERR_INVALIDCALL;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Pitch is in bytes but the row pointer counts 32-bit pixels, hence the division: a pitch
        // of 2560 steps 640 pixels per row. The destination must therefore have a 32-bit format.
        // Stepping by pitch and not by width keeps rows right when they carry padding.
        auto* row = static_cast<uint32_t*>(locked.pBits) + size_t(y) * (locked.Pitch / 4);
        std::fill(row, row + desc.Width, 0xff000000u);
    }
    dest->UnlockRect();
    return S_OK;
}

HRESULT RecordingDevice::DoGetDeviceCaps(D3DCAPS8* out) {
    *out = caps;
    return S_OK;
}

HRESULT RecordingDevice::DoCreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                         D3DPOOL pool, IDirect3DTexture8** texture) {
    // Asked before anything is allocated, so a refused call uses up no creation number.
    if (Refuse("CreateTexture")) return E_OUTOFMEMORY;
    HRESULT hr = HandOutNew<MemoryTexture>(texture, width, height, levels, usage, format, pool);
    if (FAILED(hr)) return hr;
    auto* t = static_cast<MemoryTexture*>(*texture);
    t->owner = this;
    // The name has to exist before OnCreateTexture runs, since the log entry ends with it.
    Name(t, &t->id, "texture#");
    return S_OK;
}

HRESULT RecordingDevice::DoCreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                              IDirect3DVertexBuffer8** buffer) {
    if (Refuse("CreateVertexBuffer")) return E_OUTOFMEMORY;
    HRESULT hr = HandOutNew<MemoryVertexBuffer>(buffer, length, usage, fvf, pool);
    if (FAILED(hr)) return hr;
    auto* b = static_cast<MemoryVertexBuffer*>(*buffer);
    // Taken at creation: setting `failBufferLocks` later affects only buffers made after that.
    b->failLock = failBufferLocks;
    b->owner = this;
    Name(b, &b->id, "vb#");
    return S_OK;
}

HRESULT RecordingDevice::DoCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DIndexBuffer8** buffer) {
    if (Refuse("CreateIndexBuffer")) return E_OUTOFMEMORY;
    HRESULT hr = HandOutNew<MemoryIndexBuffer>(buffer, length, usage, format, pool);
    if (FAILED(hr)) return hr;
    auto* b = static_cast<MemoryIndexBuffer*>(*buffer);
    b->failLock = failBufferLocks;
    b->owner = this;
    Name(b, &b->id, "ib#");
    return S_OK;
}

HRESULT RecordingDevice::DoCreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (Refuse("CreateImageSurface")) return E_OUTOFMEMORY;
    HRESULT hr = HandOutNew<MemorySurface>(surface, width, height, format);
    if (FAILED(hr)) return hr;
    auto* s = static_cast<MemorySurface*>(*surface);
    // Surfaces share the counter with textures and buffers, but unlike those they are given no
    // owner.
    Name(s, &s->id, "surface#");
    return S_OK;
}

HRESULT RecordingDevice::DoBeginScene() { return S_OK; }
HRESULT RecordingDevice::DoEndScene() { return S_OK; }
HRESULT RecordingDevice::DoClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) { return S_OK; }

HRESULT RecordingDevice::DoSetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    // The map holds the latest matrix per state for DoGetTransform and is emptied by Reset; the
    // log keeps each one in order across Resets.
    transforms[state] = matrix;
    transformLog.emplace_back(state, matrix);
    return S_OK;
}

HRESULT RecordingDevice::DoGetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    auto it = transforms.find(state);
    if (it != transforms.end()) {
        *matrix = it->second;
    } else {
        // A transform not set since creation or the last Reset reads as the identity matrix.
        std::memset(matrix, 0, sizeof *matrix);
        matrix->_11 = matrix->_22 = matrix->_33 = matrix->_44 = 1.0f;
    }
    return S_OK;
}

HRESULT RecordingDevice::DoSetMaterial(const D3DMATERIAL8& material) {
    materialLog.push_back(material);
    return S_OK;
}

HRESULT RecordingDevice::DoSetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    renderStates[state] = value;
    return S_OK;
}

HRESULT RecordingDevice::DoGetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    // Looked up with find because operator[] would insert a zero entry, which would then pass for
    // a state that had been set.
    auto it = renderStates.find(state);
    if (it != renderStates.end()) {
        *value = it->second;
    } else {
        // The default is worked out at the time of reading because it takes `autoDepthStencil`
        // into account, which a Reset may change.
        DeviceState defaults;
        SetDefaultDeviceState(&defaults, autoDepthStencil);
        *value = defaults.renderStates[state];
    }
    return S_OK;
}

HRESULT RecordingDevice::DoSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    stageStates[{stage, type}] = value;
    return S_OK;
}

// A null texture unbinds the stage. The stage indexes `textures` directly, so it must already be
// within 0 to 7.
HRESULT RecordingDevice::DoSetTexture(DWORD stage, MemoryTexture* texture) {
    // AddRef comes before Release in case the same texture is bound again. If the slot holds its
    // last reference, the count goes 1, 2, 1; the other order would reach 0 and destroy the
    // texture about to be stored.
    if (texture) texture->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = texture;
    return S_OK;
}

HRESULT RecordingDevice::DoSetStreamSource(MemoryVertexBuffer* buffer, UINT stride) {
    // Same order as in DoSetTexture, for the same reason. With a null buffer the stride is still
    // stored as given.
    if (buffer) buffer->AddRef();
    if (streamSource) streamSource->Release();
    streamSource = buffer;
    streamStride = stride;
    return S_OK;
}

HRESULT RecordingDevice::DoSetIndices(MemoryIndexBuffer* buffer, UINT baseVertex) {
    // The new buffer is referenced before the old one is released, so binding the current buffer
    // again with another base vertex keeps it alive.
    if (buffer) buffer->AddRef();
    if (indices) indices->Release();
    indices = buffer;
    baseVertexIndex = baseVertex;
    return S_OK;
}

HRESULT RecordingDevice::DoSetVertexShader(DWORD fvf) {
    vertexShader = fvf;
    return S_OK;
}

HRESULT RecordingDevice::DoDrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) { return S_OK; }
HRESULT RecordingDevice::DoDrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) { return S_OK; }

// ---- the log: every call as it was made, refused ones included ----

void RecordingDevice::OnReset(const D3DPRESENT_PARAMETERS& params, HRESULT) {
    // Shows the size as requested, so a Reset that keeps the current size by passing zeros is
    // logged as "Reset(0x0)".
    Log("Reset(" + U(params.BackBufferWidth) + "x" + U(params.BackBufferHeight) + ")");
}

void RecordingDevice::OnPresent(HRESULT) { Log("Present()"); }

void RecordingDevice::OnCreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DTexture8* made, HRESULT result) {
    // Managed X8R8G8B8 at 256x256 with one level gives "CreateTexture(256, 256, 1, 0, 0x16, 1) ->
    // texture#1". `made` is looked up only on success. Refusals for bad arguments are logged here,
    // unlike those of buffers.
    Log("CreateTexture(" + U(width) + ", " + U(height) + ", " + U(levels) + ", " + U(usage) + ", " + Hex(format) +
        ", " + U(pool) + ") -> " + (SUCCEEDED(result) ? NameOf(made) : "failed"));
}

// Buffers refused for their arguments are not logged; refused by failCreate they are.
void RecordingDevice::OnCreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer8* made, HRESULT result) {
    if (result == D3DERR_INVALIDCALL) return;
    Log("CreateVertexBuffer(" + U(length) + ", " + U(usage) + ", " + Hex(fvf) + ", " + U(pool) + ") -> " +
        (SUCCEEDED(result) ? NameOf(made) : "failed"));
}

void RecordingDevice::OnCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          IDirect3DIndexBuffer8* made, HRESULT result) {
    if (result == D3DERR_INVALIDCALL) return;
    // The index format is written in decimal, D3DFMT_INDEX16 as "101", whereas textures and
    // surfaces write theirs in hex.
    Log("CreateIndexBuffer(" + U(length) + ", " + U(usage) + ", " + U(format) + ", " + U(pool) + ") -> " +
        (SUCCEEDED(result) ? NameOf(made) : "failed"));
}

void RecordingDevice::OnCreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8* made,
                                           HRESULT result) {
    Log("CreateImageSurface(" + U(width) + ", " + U(height) + ", " + Hex(format) + ") -> " +
        (SUCCEEDED(result) ? NameOf(made) : "failed"));
}

void RecordingDevice::OnBeginScene(HRESULT) { Log("BeginScene()"); }
void RecordingDevice::OnEndScene(HRESULT) { Log("EndScene()"); }

void RecordingDevice::OnClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil,
                              HRESULT) {
    // Only the presence of rectangles is logged, not their sides. The colour is padded to eight
    // digits so that a zero alpha stays visible. Clearing target and depth to opaque black gives
    // "Clear(0, null, 3, 0xff000000, 1, 0)".
    Log("Clear(" + U(count) + ", " + (rects ? "rects" : "null") + ", " + U(flags) + ", " + Hex(colour, 8) + ", " +
        Num(z) + ", " + U(stencil) + ")");
}

void RecordingDevice::OnSetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX&, HRESULT) {
    // The std::string is needed because two plain character pointers cannot be joined with +.
    Log(std::string("SetTransform(") + TransformName(state) + ")");
}

void RecordingDevice::OnSetMaterial(const D3DMATERIAL8&, HRESULT) { Log("SetMaterial()"); }

void RecordingDevice::OnSetRenderState(D3DRENDERSTATETYPE state, DWORD value, HRESULT) {
    // Ambient is a colour and gets eight hex digits; the other states are written in decimal, as
    // in "SetRenderState(D3DRS_ZENABLE, 1)".
    Log(std::string("SetRenderState(") + RenderStateName(state) + ", " +
        (state == D3DRS_AMBIENT ? Hex(value, 8) : U(value)) + ")");
}

void RecordingDevice::OnSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value, HRESULT) {
    Log("SetTextureStageState(" + U(stage) + ", " + TextureStageStateName(type) + ", " + U(value) + ")");
}

void RecordingDevice::OnSetTexture(DWORD stage, IDirect3DBaseTexture8* texture, HRESULT) {
    // Unbinding is logged as "SetTexture(0, null)"; a texture this device did not name appears as
    // "unknown".
    Log("SetTexture(" + U(stage) + ", " + NameOf(texture) + ")");
}

void RecordingDevice::OnSetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride, HRESULT) {
    // The stream number appears only here, as DoSetStreamSource is not given it.
    Log("SetStreamSource(" + U(stream) + ", " + NameOf(buffer) + ", " + U(stride) + ")");
}

void RecordingDevice::OnSetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertex, HRESULT) {
    Log("SetIndices(" + NameOf(buffer) + ", " + U(baseVertex) + ")");
}

void RecordingDevice::OnSetVertexShader(DWORD handle, HRESULT) { Log("SetVertexShader(" + Hex(handle) + ")"); }

void RecordingDevice::OnDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount, HRESULT) {
    Log(std::string("DrawPrimitive(") + PrimitiveName(type) + ", " + U(startVertex) + ", " + U(primitiveCount) + ")");
}

void RecordingDevice::OnDrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                             UINT primitiveCount, HRESULT) {
    // The base vertex is not part of this entry; it stands in the SetIndices entry before it.
    Log(std::string("DrawIndexedPrimitive(") + PrimitiveName(type) + ", " + U(minIndex) + ", " + U(numVertices) + ", " +
        U(startIndex) + ", " + U(primitiveCount) + ")");
}

// The two sets differ so that a caller's choice between them can be seen. They are answered only
// by this object's GetDeviceCaps: a device from CreateDevice reports its own `caps`, whatever is
// changed here.
RecordingDirect3D::RecordingDirect3D() {
    halCaps.DeviceType = D3DDEVTYPE_HAL;
    halCaps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    halCaps.MaxUserClipPlanes = 8;
    halCaps.MaxTextureWidth = halCaps.MaxTextureHeight = kMaxImageSide;
    refCaps.DeviceType = D3DDEVTYPE_REF;
    refCaps.DevCaps = 0;
    refCaps.MaxUserClipPlanes = 6;
    refCaps.MaxTextureWidth = refCaps.MaxTextureHeight = kMaxImageSide;
}

UINT RecordingDirect3D::GetAdapterCount() { return 1; }

HRESULT RecordingDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    // There is one adapter, so 0 is the only valid index.
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    return S_OK;
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    // Recorded after the argument check, so refused queries leave no trace. Any type other than
    // HAL is then answered with the reference caps.
    capsAsked.push_back(type);
    *caps = type == D3DDEVTYPE_HAL ? halCaps : refCaps;
    return S_OK;
}

HRESULT RecordingDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT,
                                                  D3DFORMAT depthFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // The answer depends on the depth format alone; device type, adapter format and target format
    // are ignored.
    return depthFormat == D3DFMT_D24X8 || depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D16
               ? S_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour,
                                        D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    // Logged before any check, so failed attempts appear too, and a fallback from one device type
    // to another can be read from the log. Every type other than HAL is written as "REF".
    calls.push_back("CreateDevice(" + U(adapter) + ", " + (type == D3DDEVTYPE_HAL ? "HAL" : "REF") + ", " +
                    Hex(behaviour) + ")");
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (std::find(failDeviceTypes.begin(), failDeviceTypes.end(), type) != failDeviceTypes.end())
        return D3DERR_NOTAVAILABLE;
    // A zero side falls back to 640 or 480 on its own, so 0x600 gives 640x600. The chosen size is
    // not written back to `params`.
    UINT w = params->BackBufferWidth ? params->BackBufferWidth : 640;
    UINT h = params->BackBufferHeight ? params->BackBufferHeight : 480;
    RecordingDevice* made = nullptr;
    HRESULT hr = HandOutNew<RecordingDevice>(&made, w, h);
    if (FAILED(hr)) return hr;
    // Set only on success, so after a failed call it still points to the previous device. It holds
    // no reference and must not be used once the caller has released that device.
    lastDevice = made;
    *device = made;
    return S_OK;
}
