// The recording (null) device: the same interface as the OpenGL device, drawing nothing. It logs
// every call with its arguments as one string in `calls`, keeps the state set on it, and can be
// told to refuse resource creation or locks, for tests and for tools that need no display.
//
// Log format: "Name(arg, arg, ...)": enums by their Direct3D names where the program uses them
// (D3DRS_*, D3DTSS_*, D3DTS_*, D3DPT_*), flexible vertex formats and colours in hex ("0x144",
// "0xff000000"), resources by kind and creation number ("texture#1", "vb#2", "ib#3", "surface#4")
// or "null". Matrices and materials are not in the strings; they are kept in `transforms`,
// `transformLog` and `materialLog`.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/device/checked_device.h"
#include "platform/device/memory_resources.h"

const char* RenderStateName(D3DRENDERSTATETYPE state);
const char* TextureStageStateName(D3DTEXTURESTAGESTATETYPE type);
const char* TransformName(D3DTRANSFORMSTATETYPE state);
const char* PrimitiveName(D3DPRIMITIVETYPE type);

// A backend of CheckedDevice, so the same argument rules and Reset behaviour as every device
// (device_rules.h): Reset returns states, transforms and the vertex format to their defaults and
// releases what is bound. The log is written by its DeviceTrace, so refused calls are logged too.
// A test device may extend it through the hooks (drawing, for example) or the trace.
class RecordingDevice : public CheckedDevice, protected DeviceTrace {
public:
    explicit RecordingDevice(UINT backBufferWidth = 640, UINT backBufferHeight = 480);
    ~RecordingDevice() override;  // public: tests may keep one on the stack

    // The log, and a helper to drop it (for example after set-up).
    std::vector<std::string> calls;
    void ClearLog() { calls.clear(); }
    // Entries of the log that begin with the given prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

    // Fault injection: consulted before every Create* call with its name ("CreateTexture",
    // "CreateVertexBuffer", "CreateIndexBuffer", "CreateImageSurface"); returning true makes it fail
    // with E_OUTOFMEMORY (logged with " -> failed").
    std::function<bool(const std::string& what)> failCreate;
    // New vertex and index buffers refuse Lock.
    bool failBufferLocks = false;
    HRESULT cooperativeLevel = S_OK;
    HRESULT resetResult = S_OK;
    // What GetDeviceCaps reports; CreateTexture refuses textures larger than its maximum sides
    // (tests lower them to see a smaller device).
    D3DCAPS8 caps{D3DDEVTYPE_HAL, 0, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 8, kMaxImageSide, kMaxImageSide};

    // State as set since creation or the last Reset (unset entries have their defaults).
    UINT backBufferWidth, backBufferHeight;
    bool autoDepthStencil = true;
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;  // (stage, type) -> value
    std::map<DWORD, D3DMATRIX> transforms;
    std::vector<std::pair<D3DTRANSFORMSTATETYPE, D3DMATRIX>> transformLog;  // every SetTransform in order
    std::vector<D3DMATERIAL8> materialLog;                                  // every SetMaterial in order
    // Bound resources, each holding a reference as on every device.
    IDirect3DBaseTexture8* textures[8] = {};
    IDirect3DVertexBuffer8* streamSource = nullptr;
    UINT streamStride = 0;
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT baseVertexIndex = 0;
    DWORD vertexShader = 0;
    UINT presentCount = 0;

    // The log name of a resource created by this device ("texture#3"), "null" for none.
    std::string NameOf(const void* resource) const;

protected:
    HRESULT DoTestCooperativeLevel() override;
    HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) override;
    HRESULT DoPresent(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) override;
    HRESULT DoGetBackBuffer(IDirect3DSurface8** surface) override;
    HRESULT DoGetFrontBuffer(IDirect3DSurface8* dest, const D3DSURFACE_DESC& desc) override;
    HRESULT DoGetDeviceCaps(D3DCAPS8* caps) override;
    void BackBufferSize(UINT* width, UINT* height) const override;
    HRESULT DoCreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DTexture8** texture) override;
    HRESULT DoCreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                 IDirect3DVertexBuffer8** buffer) override;
    HRESULT DoCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DIndexBuffer8** buffer) override;
    HRESULT DoCreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT DoBeginScene() override;
    HRESULT DoEndScene() override;
    HRESULT DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
    HRESULT DoSetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) override;
    HRESULT DoGetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT DoSetMaterial(const D3DMATERIAL8& material) override;
    HRESULT DoSetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT DoGetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT DoSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT DoSetTexture(DWORD stage, MemoryTexture* texture) override;
    HRESULT DoSetStreamSource(MemoryVertexBuffer* buffer, UINT stride) override;
    HRESULT DoSetIndices(MemoryIndexBuffer* buffer, UINT baseVertexIndex) override;
    HRESULT DoSetVertexShader(DWORD fvf) override;
    DrawInputs BoundDrawInputs() const override;
    HRESULT DoDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DoDrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                   UINT primitiveCount) override;

    // The log.
    void OnReset(const D3DPRESENT_PARAMETERS& params, HRESULT result) override;
    void OnPresent(HRESULT result) override;
    void OnCreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         IDirect3DTexture8* made, HRESULT result) override;
    void OnCreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8* made,
                              HRESULT result) override;
    void OnCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8* made,
                             HRESULT result) override;
    void OnCreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8* made,
                              HRESULT result) override;
    void OnBeginScene(HRESULT result) override;
    void OnEndScene(HRESULT result) override;
    void OnClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil,
                 HRESULT result) override;
    void OnSetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix, HRESULT result) override;
    void OnSetMaterial(const D3DMATERIAL8& material, HRESULT result) override;
    void OnSetRenderState(D3DRENDERSTATETYPE state, DWORD value, HRESULT result) override;
    void OnSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value, HRESULT result) override;
    void OnSetTexture(DWORD stage, IDirect3DBaseTexture8* texture, HRESULT result) override;
    void OnSetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride, HRESULT result) override;
    void OnSetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex, HRESULT result) override;
    void OnSetVertexShader(DWORD handle, HRESULT result) override;
    void OnDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount, HRESULT result) override;
    void OnDrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                UINT primitiveCount, HRESULT result) override;

private:
    void Log(std::string text);
    void ReleaseBindings();
    bool Refuse(const char* what);
    // Numbers and names a resource made by this device.
    void Name(void* resource, UINT* id, const char* kind);
    UINT nextId = 1;
    std::map<const void*, std::string> names;
};

// A Direct3D object whose devices are RecordingDevices, for framework tests. CreateDevice of a
// device type in `failDeviceTypes` fails with D3DERR_NOTAVAILABLE. Calls are logged in `calls`.
class RecordingDirect3D : public RefCounted<IDirect3D8> {
public:
    RecordingDirect3D();
    UINT GetAdapterCount() override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthFormat) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

    std::vector<std::string> calls;
    std::vector<D3DDEVTYPE> failDeviceTypes;
    D3DCAPS8 halCaps{};                     // defaults: hardware T&L, 8 clip planes
    D3DCAPS8 refCaps{};                     // defaults: no hardware T&L
    std::vector<D3DDEVTYPE> capsAsked;      // the device type of each GetDeviceCaps call
    RecordingDevice* lastDevice = nullptr;  // the device last created (not referenced)
};
