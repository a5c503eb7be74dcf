// The recording device: logs calls, keeps state, stores resources in memory.
#include "platform/recording/recording_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/api/com_ref.h"
#include "platform/device/device_rules.h"
#include "platform/device/surface_format.h"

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
std::string Hex(DWORD v, int digits = 0) {
    char buf[16];
    if (digits)
        std::snprintf(buf, sizeof buf, "0x%0*x", digits, unsigned(v));
    else
        std::snprintf(buf, sizeof buf, "0x%x", unsigned(v));
    return buf;
}
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
std::string U(UINT v) { return std::to_string(v); }
}  // namespace

RecordingDevice::RecordingDevice(UINT width, UINT height) : backBufferWidth(width), backBufferHeight(height) {}

RecordingDevice::~RecordingDevice() { ReleaseBindings(); }

void RecordingDevice::ReleaseBindings() {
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

bool RecordingDevice::Refuse(const char* what) { return failCreate && failCreate(what); }

std::string RecordingDevice::NameOf(const void* resource) const {
    if (!resource) return "null";
    auto it = names.find(resource);
    return it == names.end() ? "unknown" : it->second;
}

std::vector<std::string> RecordingDevice::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

HRESULT RecordingDevice::TestCooperativeLevel() { return cooperativeLevel; }

DrawInputs RecordingDevice::Inputs() const {
    DrawInputs in;
    in.inScene = inScene;
    in.vertexShader = vertexShader;
    in.stream = static_cast<MemoryVertexBuffer*>(streamSource);
    in.stride = streamStride;
    in.indices = static_cast<MemoryIndexBuffer*>(indices);
    in.baseVertex = baseVertexIndex;
    return in;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    Log("Reset(" + U(params->BackBufferWidth) + "x" + U(params->BackBufferHeight) + ")");
    if (inScene) return D3DERR_INVALIDCALL;
    if (FAILED(resetResult)) return resetResult;
    if (params->BackBufferWidth) backBufferWidth = params->BackBufferWidth;
    if (params->BackBufferHeight) backBufferHeight = params->BackBufferHeight;
    // As every device: states, transforms and the vertex format return to their defaults and
    // bound resources are released; the resources themselves (all managed) survive.
    autoDepthStencil = params->EnableAutoDepthStencil != FALSE;
    renderStates.clear();
    stageStates.clear();
    transforms.clear();
    vertexShader = 0;
    ReleaseBindings();
    return S_OK;
}

HRESULT RecordingDevice::Present(const RECT*, const RECT*, HWND, const void*) {
    Log("Present()");
    ++presentCount;
    return S_OK;
}

HRESULT RecordingDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
    if (!surface || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    auto* s = new MemorySurface(backBufferWidth, backBufferHeight, D3DFMT_X8R8G8B8);
    *surface = s;
    return S_OK;
}

HRESULT RecordingDevice::GetFrontBuffer(IDirect3DSurface8* dest) {
    if (!dest) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    dest->GetDesc(&desc);
    if (desc.Format != D3DFMT_A8R8G8B8 || desc.Width != backBufferWidth || desc.Height != backBufferHeight)
        return D3DERR_INVALIDCALL;
    // Nothing is drawn: the front buffer is black.
    D3DLOCKED_RECT locked;
    if (FAILED(dest->LockRect(&locked, nullptr, 0))) return D3DERR_INVALIDCALL;
    for (UINT y = 0; y < desc.Height; ++y) {
        auto* row = static_cast<uint32_t*>(locked.pBits) + size_t(y) * (locked.Pitch / 4);
        std::fill(row, row + desc.Width, 0xff000000u);
    }
    dest->UnlockRect();
    return S_OK;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = caps;
    return S_OK;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** texture) try {
    std::string text = "CreateTexture(" + U(width) + ", " + U(height) + ", " + U(levels) + ", " + U(usage) + ", " +
                       Hex(format) + ", " + U(pool) + ")";
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (FAILED(CheckCreateTexture(width, height, format, kMaxImageSide)) || width > caps.MaxTextureWidth ||
        height > caps.MaxTextureHeight) {
        Log(text + " -> failed");
        return D3DERR_INVALIDCALL;
    }
    if (Refuse("CreateTexture")) {
        Log(text + " -> failed");
        return E_OUTOFMEMORY;
    }
    ComRef<MemoryTexture> t(new MemoryTexture(width, height, levels, usage, format, pool));
    if (t->levels.empty()) {
        Log(text + " -> failed");
        return D3DERR_INVALIDCALL;
    }
    t->id = nextId++;
    t->owner = this;
    names[t.get()] = "texture#" + U(t->id);
    Log(text + " -> " + names[t.get()]);
    *texture = t.Detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a device call
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** buffer) try {
    std::string text = "CreateVertexBuffer(" + U(length) + ", " + U(usage) + ", " + Hex(fvf) + ", " + U(pool) + ")";
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (FAILED(CheckCreateVertexBuffer(length, fvf))) return D3DERR_INVALIDCALL;
    if (Refuse("CreateVertexBuffer")) {
        Log(text + " -> failed");
        return E_OUTOFMEMORY;
    }
    ComRef<MemoryVertexBuffer> b(new MemoryVertexBuffer(length, usage, fvf, pool));
    b->failLock = failBufferLocks;
    b->id = nextId++;
    b->owner = this;
    names[b.get()] = "vb#" + U(b->id);
    Log(text + " -> " + names[b.get()]);
    *buffer = b.Detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a device call
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer8** buffer) try {
    std::string text = "CreateIndexBuffer(" + U(length) + ", " + U(usage) + ", " + U(format) + ", " + U(pool) + ")";
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (FAILED(CheckCreateIndexBuffer(length, format))) return D3DERR_INVALIDCALL;
    if (Refuse("CreateIndexBuffer")) {
        Log(text + " -> failed");
        return E_OUTOFMEMORY;
    }
    ComRef<MemoryIndexBuffer> b(new MemoryIndexBuffer(length, usage, format, pool));
    b->failLock = failBufferLocks;
    b->id = nextId++;
    b->owner = this;
    names[b.get()] = "ib#" + U(b->id);
    Log(text + " -> " + names[b.get()]);
    *buffer = b.Detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a device call
}

HRESULT RecordingDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                            IDirect3DSurface8** surface) try {
    std::string text = "CreateImageSurface(" + U(width) + ", " + U(height) + ", " + Hex(format) + ")";
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (Refuse("CreateImageSurface")) {
        Log(text + " -> failed");
        return E_OUTOFMEMORY;
    }
    ComRef<MemorySurface> s(new MemorySurface(width, height, format));
    if (s->image.bits.empty()) {
        Log(text + " -> failed");
        return D3DERR_INVALIDCALL;
    }
    s->id = nextId++;
    names[s.get()] = "surface#" + U(s->id);
    Log(text + " -> " + names[s.get()]);
    *surface = s.Detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a device call
}

HRESULT RecordingDevice::BeginScene() {
    Log("BeginScene()");
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    return S_OK;
}

HRESULT RecordingDevice::EndScene() {
    Log("EndScene()");
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    return S_OK;
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    Log("Clear(" + U(count) + ", " + (rects ? "rects" : "null") + ", " + U(flags) + ", " + Hex(color, 8) + ", " +
        Num(z) + ", " + U(stencil) + ")");
    return CheckClearFlags(flags);
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    Log(std::string("SetTransform(") + TransformName(state) + ")");
    if (FAILED(CheckTransform(state))) return D3DERR_INVALIDCALL;
    transforms[state] = *matrix;
    transformLog.emplace_back(state, *matrix);
    return S_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || FAILED(CheckTransform(state))) return D3DERR_INVALIDCALL;
    auto it = transforms.find(state);
    if (it != transforms.end()) {
        *matrix = it->second;
    } else {
        std::memset(matrix, 0, sizeof *matrix);
        matrix->_11 = matrix->_22 = matrix->_33 = matrix->_44 = 1.0f;
    }
    return S_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    Log("SetMaterial()");
    materialLog.push_back(*material);
    return S_OK;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    Log(std::string("SetRenderState(") + RenderStateName(state) + ", " +
        (state == D3DRS_AMBIENT ? Hex(value, 8) : U(value)) + ")");
    if (FAILED(CheckRenderState(state))) return D3DERR_INVALIDCALL;
    renderStates[state] = value;
    return S_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || FAILED(CheckRenderState(state))) return D3DERR_INVALIDCALL;
    auto it = renderStates.find(state);
    if (it != renderStates.end()) {
        *value = it->second;
    } else {
        DeviceState defaults;
        SetDefaultDeviceState(&defaults, autoDepthStencil);
        *value = defaults.renderStates[state];
    }
    return S_OK;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    Log("SetTextureStageState(" + U(stage) + ", " + TextureStageStateName(type) + ", " + U(value) + ")");
    if (FAILED(CheckTextureStageState(stage, type))) return D3DERR_INVALIDCALL;
    stageStates[{stage, type}] = value;
    return S_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    Log("SetTexture(" + U(stage) + ", " + NameOf(texture) + ")");
    if (FAILED(CheckTextureStage(stage))) return D3DERR_INVALIDCALL;
    if (texture && !OwnTexture(texture, this)) return D3DERR_INVALIDCALL;
    if (texture) texture->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = texture;
    return S_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    Log("SetStreamSource(" + U(stream) + ", " + NameOf(buffer) + ", " + U(stride) + ")");
    if (FAILED(CheckStream(stream))) return D3DERR_INVALIDCALL;
    if (buffer && !OwnVertexBuffer(buffer, this)) return D3DERR_INVALIDCALL;
    if (buffer) buffer->AddRef();
    if (streamSource) streamSource->Release();
    streamSource = buffer;
    streamStride = stride;
    return S_OK;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertex) {
    Log("SetIndices(" + NameOf(buffer) + ", " + U(baseVertex) + ")");
    if (buffer && !OwnIndexBuffer(buffer, this)) return D3DERR_INVALIDCALL;
    if (buffer) buffer->AddRef();
    if (indices) indices->Release();
    indices = buffer;
    baseVertexIndex = baseVertex;
    return S_OK;
}

HRESULT RecordingDevice::SetVertexShader(DWORD handle) {
    Log("SetVertexShader(" + Hex(handle) + ")");
    if (FAILED(CheckVertexShader(handle))) return D3DERR_INVALIDCALL;
    vertexShader = handle;
    return S_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    Log(std::string("DrawPrimitive(") + PrimitiveName(type) + ", " + U(startVertex) + ", " + U(primitiveCount) + ")");
    return CheckDrawPrimitive(Inputs(), type, startVertex, primitiveCount);
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                              UINT primitiveCount) {
    Log(std::string("DrawIndexedPrimitive(") + PrimitiveName(type) + ", " + U(minIndex) + ", " + U(numVertices) + ", " +
        U(startIndex) + ", " + U(primitiveCount) + ")");
    return CheckDrawIndexedPrimitive(Inputs(), type, startIndex, primitiveCount);
}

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
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    return S_OK;
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    capsAsked.push_back(type);
    *caps = type == D3DDEVTYPE_HAL ? halCaps : refCaps;
    return S_OK;
}

HRESULT RecordingDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT,
                                                  D3DFORMAT depthFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    return depthFormat == D3DFMT_D24X8 || depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D16
               ? S_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour,
                                        D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    calls.push_back("CreateDevice(" + U(adapter) + ", " + (type == D3DDEVTYPE_HAL ? "HAL" : "REF") + ", " +
                    Hex(behaviour) + ")");
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (std::find(failDeviceTypes.begin(), failDeviceTypes.end(), type) != failDeviceTypes.end())
        return D3DERR_NOTAVAILABLE;
    UINT w = params->BackBufferWidth ? params->BackBufferWidth : 640;
    UINT h = params->BackBufferHeight ? params->BackBufferHeight : 480;
    auto* d = new RecordingDevice(w, h);
    lastDevice = d;
    *device = d;
    return S_OK;
}
