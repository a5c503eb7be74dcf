// CheckedDevice: the one implementation of IDirect3DDevice8's entry points, which every device
// backend derives from. Each entry point is final: it runs the checks of device_rules.h (null
// pointers, argument ranges, the scene, resource ownership, draws against the bound buffers) and
// only then calls the backend's protected hook of the same name with a Do prefix, so a backend
// never sees a call the rules refuse and cannot forget a check. A refused call returns
// D3DERR_INVALIDCALL and changes nothing. What the checks need of the backend's state it asks
// for (BackBufferSize, BoundDrawInputs).
//
// The base keeps whether a scene is open (BeginScene .. EndScene); everything else a device holds
// is its backend's. Hooks return the call's result code; a hook that fails changes nothing either.
//
// DeviceTrace sees every call that changes the device or draws, valid or not, with its result
// (the recording device logs them); calls refused for a null pointer where one is required are not
// traced. The queries (Get*, TestCooperativeLevel) are not traced.
#pragma once

#include "platform/api/d3d8.h"
#include "platform/device/device_rules.h"
#include "platform/device/memory_resources.h"

// Called after each traced call with its arguments and result; the Create* calls also get the
// object made (null when the call failed).
class DeviceTrace {
public:
    virtual void OnReset(const D3DPRESENT_PARAMETERS& params, HRESULT result) = 0;
    virtual void OnPresent(HRESULT result) = 0;
    virtual void OnCreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture8* made, HRESULT result) = 0;
    virtual void OnCreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8* made,
                                      HRESULT result) = 0;
    virtual void OnCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer8* made, HRESULT result) = 0;
    virtual void OnCreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8* made,
                                      HRESULT result) = 0;
    virtual void OnBeginScene(HRESULT result) = 0;
    virtual void OnEndScene(HRESULT result) = 0;
    virtual void OnClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil,
                         HRESULT result) = 0;
    virtual void OnSetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix, HRESULT result) = 0;
    virtual void OnSetMaterial(const D3DMATERIAL8& material, HRESULT result) = 0;
    virtual void OnSetRenderState(D3DRENDERSTATETYPE state, DWORD value, HRESULT result) = 0;
    virtual void OnSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value, HRESULT result) = 0;
    virtual void OnSetTexture(DWORD stage, IDirect3DBaseTexture8* texture, HRESULT result) = 0;
    virtual void OnSetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride, HRESULT result) = 0;
    virtual void OnSetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex, HRESULT result) = 0;
    virtual void OnSetVertexShader(DWORD handle, HRESULT result) = 0;
    virtual void OnDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount, HRESULT result) = 0;
    virtual void OnDrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                        UINT primitiveCount, HRESULT result) = 0;

protected:
    ~DeviceTrace() = default;
};

class CheckedDevice : public RefCounted<IDirect3DDevice8> {
public:
    HRESULT TestCooperativeLevel() final;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) final;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) final;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) final;
    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) final;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) final;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) final;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) final;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) final;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) final;
    HRESULT BeginScene() final;
    HRESULT EndScene() final;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) final;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) final;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) final;
    HRESULT SetMaterial(const D3DMATERIAL8* material) final;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) final;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) final;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) final;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) final;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) final;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) final;
    HRESULT SetVertexShader(DWORD handle) final;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) final;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) final;

    bool InScene() const { return inScene; }  // between a BeginScene and its EndScene

protected:
    // owner: the tag this backend's resources carry (MemoryTexture::owner and the buffers'); a
    // resource with another tag is refused. trace: null for none.
    explicit CheckedDevice(const void* owner, DeviceTrace* trace = nullptr) : owner(owner), trace(trace) {}
    ~CheckedDevice() override = default;

    // ---- the backend's hooks, called only with arguments the checks passed ----
    virtual HRESULT DoTestCooperativeLevel() = 0;
    virtual HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) = 0;  // outside a scene
    virtual HRESULT DoPresent(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) = 0;
    virtual HRESULT DoGetBackBuffer(IDirect3DSurface8** surface) = 0;
    // dest: an A8R8G8B8 surface of the back buffer's size, described by desc.
    virtual HRESULT DoGetFrontBuffer(IDirect3DSurface8* dest, const D3DSURFACE_DESC& desc) = 0;
    virtual HRESULT DoGetDeviceCaps(D3DCAPS8* caps) = 0;
    // The back buffer's size as the device's callers see it (GetFrontBuffer is checked against it).
    virtual void BackBufferSize(UINT* width, UINT* height) const = 0;
    // *texture and the buffers' out-pointers are null on entry. The texture fits the caps.
    virtual HRESULT DoCreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DTexture8** texture) = 0;
    virtual HRESULT DoCreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                         IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT DoCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DIndexBuffer8** buffer) = 0;
    virtual HRESULT DoCreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;
    virtual HRESULT DoBeginScene() = 0;  // outside a scene; the scene opens when it succeeds
    virtual HRESULT DoEndScene() = 0;    // inside a scene; the scene closes when it succeeds
    virtual HRESULT DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                            DWORD stencil) = 0;
    // state: world, view or projection.
    virtual HRESULT DoSetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) = 0;
    virtual HRESULT DoGetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT DoSetMaterial(const D3DMATERIAL8& material) = 0;
    virtual HRESULT DoSetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;  // state < kRenderStateCount
    virtual HRESULT DoGetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // stage < kTextureStages, type < kStageStateCount.
    virtual HRESULT DoSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    // The resources below are this backend's own, or null.
    virtual HRESULT DoSetTexture(DWORD stage, MemoryTexture* texture) = 0;
    virtual HRESULT DoSetStreamSource(MemoryVertexBuffer* buffer, UINT stride) = 0;  // stream 0
    virtual HRESULT DoSetIndices(MemoryIndexBuffer* buffer, UINT baseVertexIndex) = 0;
    virtual HRESULT DoSetVertexShader(DWORD fvf) = 0;  // a format CheckVertexShader accepts
    // What the draws are checked against: the vertex format, stream and indices bound (inScene is
    // the base's own and need not be filled).
    virtual DrawInputs BoundDrawInputs() const = 0;
    // Draws that passed their checks, with at least one primitive.
    virtual HRESULT DoDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DoDrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                           UINT primitiveCount) = 0;

private:
    const void* owner;
    DeviceTrace* trace;
    bool inScene = false;
};
