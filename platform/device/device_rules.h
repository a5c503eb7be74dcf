// The rules every device backend applies, kept in one place so that the backends cannot drift:
// the argument and state checks whose result codes the program sees, the state a device starts
// with and returns to at Reset, and which resources a device takes. CheckedDevice
// (checked_device.h) runs the checks in its entry points before any backend sees a call;
// tests/platform/device/ runs the same contract cases on every backend.
#pragma once

#include <array>
#include <cstdint>

#include "platform/api/d3d8.h"
#include "platform/device/memory_resources.h"

constexpr UINT kTextureStages = 8;
constexpr UINT kRenderStateCount = 256;  // D3DRENDERSTATETYPE values below this are accepted
constexpr UINT kStageStateCount = 32;    // D3DTEXTURESTAGESTATETYPE values below this are accepted

// The state Reset returns to its defaults. Bound textures, streams and indices are released by
// Reset too (each backend holds them with a reference); managed resources themselves survive.
struct DeviceState {
    std::array<DWORD, kRenderStateCount> renderStates{};
    std::array<std::array<DWORD, kStageStateCount>, kTextureStages> stageStates{};
    D3DMATRIX world{}, view{}, projection{};
    D3DMATERIAL8 material{};
    DWORD vertexShader = 0;  // the flexible vertex format; 0: none set, nothing can be drawn
};

// Direct3D 8's defaults: depth test on only with an automatic depth buffer, lighting on,
// counter-clockwise culling, stage 0 modulating its texture, identity transforms.
void SetDefaultDeviceState(DeviceState* state, bool autoDepthStencil);

// The colour and DXT formats textures may have (not P8, depth or index formats).
bool TextureFormatSupported(D3DFORMAT format);

// Argument checks: S_OK or D3DERR_INVALIDCALL.
// maxWidth, maxHeight: the largest texture the device reports in its caps.
HRESULT CheckCreateTexture(UINT width, UINT height, D3DFORMAT format, UINT maxWidth, UINT maxHeight);
HRESULT CheckCreateVertexBuffer(UINT length, DWORD fvf);
HRESULT CheckCreateIndexBuffer(UINT length, D3DFORMAT format);
HRESULT CheckRenderState(D3DRENDERSTATETYPE state);
HRESULT CheckTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type);
HRESULT CheckTextureStage(DWORD stage);
HRESULT CheckTransform(D3DTRANSFORMSTATETYPE state);  // world, view and projection only
HRESULT CheckStream(UINT stream);                     // stream 0 only
HRESULT CheckClearFlags(DWORD flags);
HRESULT CheckBackBuffer(UINT index, D3DBACKBUFFER_TYPE type);  // the one mono back buffer
// GetFrontBuffer's destination: an A8R8G8B8 surface of the back buffer's size.
HRESULT CheckFrontBufferCopy(const D3DSURFACE_DESC& dest, UINT backBufferWidth, UINT backBufferHeight);
// A flexible vertex format the devices draw: XYZ or XYZRHW, with any of normal, diffuse, one texture.
HRESULT CheckVertexShader(DWORD fvf);

// Vertices a primitive list of count primitives uses; false for an unknown primitive type.
bool PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT count, uint64_t* vertices);

// What a draw call is checked against.
struct DrawInputs {
    bool inScene = false;
    DWORD vertexShader = 0;
    const MemoryVertexBuffer* stream = nullptr;
    UINT stride = 0;
    MemoryIndexBuffer* indices = nullptr;  // DrawIndexedPrimitive only
    UINT baseVertex = 0;                   // from SetIndices
};
// S_OK when the draw may go ahead (primitiveCount 0 included: it draws nothing), else
// D3DERR_INVALIDCALL: outside a scene, no vertex format or stream, a stride shorter than the
// format's vertex, an unknown primitive type, vertices or indices past the end of their buffers.
HRESULT CheckDrawPrimitive(const DrawInputs& in, D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
HRESULT CheckDrawIndexedPrimitive(const DrawInputs& in, D3DPRIMITIVETYPE type, UINT startIndex, UINT primitiveCount);

// The resource as the memory type the device made, when `owner` made it; null for a resource of
// another device or another kind (which the device refuses with D3DERR_INVALIDCALL).
MemoryTexture* OwnTexture(IDirect3DBaseTexture8* texture, const void* owner);
MemoryVertexBuffer* OwnVertexBuffer(IDirect3DVertexBuffer8* buffer, const void* owner);
MemoryIndexBuffer* OwnIndexBuffer(IDirect3DIndexBuffer8* buffer, const void* owner);
