// The device entry points: the checks of device_rules.h, then the backend's hook, then the trace.
#include "platform/device/checked_device.h"

HRESULT CheckedDevice::TestCooperativeLevel() { return DoTestCooperativeLevel(); }

// The null test stands apart from the scene test because both the hook and the trace dereference
// params. A reset inside a scene skips the hook but is still traced with its error. inScene needs
// no clearing here, since the hook runs only while it is false.
HRESULT CheckedDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    HRESULT hr = inScene ? D3DERR_INVALIDCALL : DoReset(*params);
    if (trace) trace->OnReset(*params, hr);
    return hr;
}

// No rule is applied to these arguments: the hook receives all four as the caller gave them, nulls
// included, and the trace gets only the result.
HRESULT CheckedDevice::Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) {
    HRESULT hr = DoPresent(source, dest, destWindow, dirtyRegion);
    if (trace) trace->OnPresent(hr);
    return hr;
}

// The index and type are used up by the check and not handed on, so whatever CheckBackBuffer
// accepts has to mean the one buffer the hook returns.
HRESULT CheckedDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
    if (!surface || FAILED(CheckBackBuffer(index, type))) return D3DERR_INVALIDCALL;
    return DoGetBackBuffer(surface);
}

HRESULT CheckedDevice::GetFrontBuffer(IDirect3DSurface8* dest) {
    if (!dest) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    UINT width = 0, height = 0;
    BackBufferSize(&width, &height);
    // The order matters: CheckFrontBufferCopy reads desc, which is filled only once GetDesc has
    // succeeded. The same desc then goes to the hook, which need not ask for it again.
    if (FAILED(dest->GetDesc(&desc)) || FAILED(CheckFrontBufferCopy(desc, width, height))) return D3DERR_INVALIDCALL;
    return DoGetFrontBuffer(dest, desc);
}

HRESULT CheckedDevice::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    return DoGetDeviceCaps(caps);
}

HRESULT CheckedDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DTexture8** texture) {
    // A null out-pointer has to be refused first, since the next line writes through it. Clearing
    // *texture before the checks means a refused call hands back null, and the trace can read
    // *texture whatever happened.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The size limits are asked of the backend on each call, not kept in the base. The structure
    // starts zeroed, so the check reads defined values even if the hook fills nothing in.
    D3DCAPS8 caps{};
    DoGetDeviceCaps(&caps);
    // The conditional runs the hook only when the check passes. Levels, usage and pool are not
    // part of the check and reach the backend as given.
    HRESULT hr = FAILED(CheckCreateTexture(width, height, format, caps.MaxTextureWidth, caps.MaxTextureHeight))
                     ? D3DERR_INVALIDCALL
                     : DoCreateTexture(width, height, levels, usage, format, pool, texture);
    if (trace) trace->OnCreateTexture(width, height, levels, usage, format, pool, *texture, hr);
    return hr;
}

HRESULT CheckedDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                          IDirect3DVertexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only the length and the vertex format are checked here; usage and pool are left for the
    // backend to judge.
    HRESULT hr = FAILED(CheckCreateVertexBuffer(length, fvf)) ? D3DERR_INVALIDCALL
                                                              : DoCreateVertexBuffer(length, usage, fvf, pool, buffer);
    if (trace) trace->OnCreateVertexBuffer(length, usage, fvf, pool, *buffer, hr);
    return hr;
}

HRESULT CheckedDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DIndexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The check covers length and index format, and a refusal leaves *buffer at the null stored
    // above, which is what the trace then reports.
    HRESULT hr = FAILED(CheckCreateIndexBuffer(length, format))
                     ? D3DERR_INVALIDCALL
                     : DoCreateIndexBuffer(length, usage, format, pool, buffer);
    if (trace) trace->OnCreateIndexBuffer(length, usage, format, pool, *buffer, hr);
    return hr;
}

HRESULT CheckedDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Beyond the out-pointer there is no rule here, so a backend must itself decide which sizes
    // and formats it takes.
    HRESULT hr = DoCreateImageSurface(width, height, format, surface);
    if (trace) trace->OnCreateImageSurface(width, height, format, *surface, hr);
    return hr;
}

// Scenes do not nest. In the order BeginScene, BeginScene, EndScene, EndScene, the second begin is
// refused with the scene left open, the first end closes it, and the last end is refused.
HRESULT CheckedDevice::BeginScene() {
    HRESULT hr = inScene ? D3DERR_INVALIDCALL : DoBeginScene();
    // The flag follows the result, so neither a refusal nor a failing hook opens a scene.
    if (SUCCEEDED(hr)) inScene = true;
    if (trace) trace->OnBeginScene(hr);
    return hr;
}

HRESULT CheckedDevice::EndScene() {
    HRESULT hr = inScene ? DoEndScene() : D3DERR_INVALIDCALL;
    // If the hook fails, the scene stays open and EndScene can be called again.
    if (SUCCEEDED(hr)) inScene = false;
    if (trace) trace->OnEndScene(hr);
    return hr;
}

HRESULT CheckedDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
    // Only the flags are checked; count and rects go to the hook and the trace exactly as passed.
    HRESULT hr = FAILED(CheckClearFlags(flags)) ? D3DERR_INVALIDCALL : DoClear(count, rects, flags, colour, z, stencil);
    if (trace) trace->OnClear(count, rects, flags, colour, z, stencil, hr);
    return hr;
}

HRESULT CheckedDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // The matrix is passed on by reference to the hook and the trace, so null must be stopped
    // before either. A bad state, by contrast, is refused but still traced.
    if (!matrix) return D3DERR_INVALIDCALL;
    HRESULT hr = FAILED(CheckTransform(state)) ? D3DERR_INVALIDCALL : DoSetTransform(state, *matrix);
    if (trace) trace->OnSetTransform(state, *matrix, hr);
    return hr;
}

HRESULT CheckedDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    // On a refusal *matrix is left untouched.
    if (!matrix || FAILED(CheckTransform(state))) return D3DERR_INVALIDCALL;
    return DoGetTransform(state, matrix);
}

HRESULT CheckedDevice::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    HRESULT hr = DoSetMaterial(*material);
    if (trace) trace->OnSetMaterial(*material, hr);
    return hr;
}

HRESULT CheckedDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // A refused state is traced too, with its value and D3DERR_INVALIDCALL.
    HRESULT hr = FAILED(CheckRenderState(state)) ? D3DERR_INVALIDCALL : DoSetRenderState(state, value);
    if (trace) trace->OnSetRenderState(state, value, hr);
    return hr;
}

HRESULT CheckedDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || FAILED(CheckRenderState(state))) return D3DERR_INVALIDCALL;
    return DoGetRenderState(state, value);
}

HRESULT CheckedDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // The stage and the state type are checked together; the value itself is passed through.
    HRESULT hr =
        FAILED(CheckTextureStageState(stage, type)) ? D3DERR_INVALIDCALL : DoSetTextureStageState(stage, type, value);
    if (trace) trace->OnSetTextureStageState(stage, type, value, hr);
    return hr;
}

HRESULT CheckedDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    // OwnTexture turns the caller's interface pointer into the backend's type, and gives null for
    // a texture that does not carry this device's owner tag.
    MemoryTexture* own = texture ? OwnTexture(texture, owner) : nullptr;
    // own is null in two cases that must be told apart: a null texture is a valid argument and
    // goes to the hook as null, while a texture that is not this device's is refused. Testing own
    // alone would merge them.
    HRESULT hr = FAILED(CheckTextureStage(stage)) || (texture && !own) ? D3DERR_INVALIDCALL : DoSetTexture(stage, own);
    // The trace gets the caller's pointer, not own, so a refused texture still shows up in it.
    if (trace) trace->OnSetTexture(stage, texture, hr);
    return hr;
}

HRESULT CheckedDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    MemoryVertexBuffer* own = buffer ? OwnVertexBuffer(buffer, owner) : nullptr;
    // The stream number is checked but not handed to the hook, and stride is passed on unchecked.
    // A null buffer is let through, as for textures.
    HRESULT hr = FAILED(CheckStream(stream)) || (buffer && !own) ? D3DERR_INVALIDCALL : DoSetStreamSource(own, stride);
    if (trace) trace->OnSetStreamSource(stream, buffer, stride, hr);
    return hr;
}

HRESULT CheckedDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    MemoryIndexBuffer* own = buffer ? OwnIndexBuffer(buffer, owner) : nullptr;
    // A null buffer reaches the hook as null; only a buffer that is not this device's is refused.
    HRESULT hr = buffer && !own ? D3DERR_INVALIDCALL : DoSetIndices(own, baseVertexIndex);
    if (trace) trace->OnSetIndices(buffer, baseVertexIndex, hr);
    return hr;
}

HRESULT CheckedDevice::SetVertexShader(DWORD handle) {
    HRESULT hr = FAILED(CheckVertexShader(handle)) ? D3DERR_INVALIDCALL : DoSetVertexShader(handle);
    if (trace) trace->OnSetVertexShader(handle, hr);
    return hr;
}

HRESULT CheckedDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    // The backend reports its bindings afresh for each draw, and the base then adds its own scene
    // flag to the copy. That must happen before the check, which gets the scene state only through
    // this structure.
    DrawInputs in = BoundDrawInputs();
    in.inScene = inScene;
    HRESULT hr = CheckDrawPrimitive(in, type, startVertex, primitiveCount);
    // A draw of zero primitives is still checked, but it never reaches the hook: the check's
    // success code is returned and traced.
    if (SUCCEEDED(hr) && primitiveCount > 0) hr = DoDrawPrimitive(type, startVertex, primitiveCount);
    if (trace) trace->OnDrawPrimitive(type, startVertex, primitiveCount, hr);
    return hr;
}

HRESULT CheckedDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                            UINT primitiveCount) {
    DrawInputs in = BoundDrawInputs();
    in.inScene = inScene;
    // The check works from startIndex and primitiveCount; minIndex and numVertices go only to the
    // hook and the trace.
    HRESULT hr = CheckDrawIndexedPrimitive(in, type, startIndex, primitiveCount);
    if (SUCCEEDED(hr) && primitiveCount > 0)
        hr = DoDrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primitiveCount);
    if (trace) trace->OnDrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primitiveCount, hr);
    return hr;
}
