// Argument checks, default state and resource ownership shared by every device backend.
#include "platform/device/device_rules.h"

namespace {

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

}  // namespace

// Writes every field of the state, so it serves a new device and one being reset alike: nothing
// set earlier survives the call.
void SetDefaultDeviceState(DeviceState* s, bool autoDepthStencil) {
    // Must come before the named states: each one not listed below is left at 0.
    s->renderStates.fill(0);
    s->renderStates[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    s->renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    s->renderStates[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    s->renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    s->renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s->renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s->renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    s->renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s->renderStates[D3DRS_LIGHTING] = TRUE;
    for (UINT stage = 0; stage < kTextureStages; ++stage) {
        auto& st = s->stageStates[stage];
        st.fill(0);
        // D3DTOP_DISABLE at stage 1 ends the texture cascade, so by default only stage 0
        // contributes. There D3DTA_CURRENT means the diffuse colour, which makes the result
        // texture times diffuse.
        st[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        // SELECTARG1 takes the texture's alpha alone; the diffuse alpha has no effect until the
        // program changes this.
        st[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        st[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        st[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        st[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    }
    s->world = s->view = s->projection = IdentityMatrix();
    s->material = D3DMATERIAL8{};
    // CheckDrawCommon refuses a zero format, so no draw passes until the program has set one.
    s->vertexShader = 0;
}

bool TextureFormatSupported(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_L8:
        case D3DFMT_A8:
        case D3DFMT_A8L8:
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5: return true;
        default: return false;  // palettes, depth and index formats
    }
}

HRESULT CheckCreateTexture(UINT width, UINT height, D3DFORMAT format, UINT maxWidth, UINT maxHeight) {
    // Both limits apply, since a device may report more than an image in memory can hold: with
    // maxWidth 32768, a width of 20000 is still refused because it exceeds kMaxImageSide (16384).
    if (width == 0 || height == 0 || width > maxWidth || height > maxHeight || width > kMaxImageSide ||
        height > kMaxImageSide || !TextureFormatSupported(format))
        return D3DERR_INVALIDCALL;
    return S_OK;
}

HRESULT CheckCreateVertexBuffer(UINT length, DWORD fvf) {
    // A buffer with a vertex format must hold at least one vertex of it.
    if (length == 0 || (fvf != 0 && length < FvfStride(fvf))) return D3DERR_INVALIDCALL;
    return S_OK;
}

HRESULT CheckCreateIndexBuffer(UINT length, D3DFORMAT format) {
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    return S_OK;
}

HRESULT CheckRenderState(D3DRENDERSTATETYPE state) {
    // The cast to an unsigned type turns a negative value into a huge one, so one comparison
    // bounds both ends. It keeps the state usable as an index into renderStates: 255 passes, 256
    // does not. Gaps between the named states are accepted.
    return DWORD(state) < kRenderStateCount ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT CheckTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    // Both indices of stageStates are bounded here: stages 0 to 7 and types 0 to 31.
    return stage < kTextureStages && DWORD(type) < kStageStateCount ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT CheckTextureStage(DWORD stage) { return stage < kTextureStages ? S_OK : D3DERR_INVALIDCALL; }

HRESULT CheckTransform(D3DTRANSFORMSTATETYPE state) {
    return state == D3DTS_WORLD || state == D3DTS_VIEW || state == D3DTS_PROJECTION ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT CheckStream(UINT stream) { return stream == 0 ? S_OK : D3DERR_INVALIDCALL; }

HRESULT CheckClearFlags(DWORD flags) {
    // One unknown bit is enough to refuse the call; flags of 0 pass.
    return flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL) ? D3DERR_INVALIDCALL : S_OK;
}

HRESULT CheckBackBuffer(UINT index, D3DBACKBUFFER_TYPE type) {
    return index == 0 && type == D3DBACKBUFFER_TYPE_MONO ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT CheckFrontBufferCopy(const D3DSURFACE_DESC& dest, UINT backBufferWidth, UINT backBufferHeight) {
    return dest.Format == D3DFMT_A8R8G8B8 && dest.Width == backBufferWidth && dest.Height == backBufferHeight
               ? S_OK
               : D3DERR_INVALIDCALL;
}

HRESULT CheckVertexShader(DWORD fvf) {
    bool xyz = fvf & D3DFVF_XYZ, rhw = fvf & D3DFVF_XYZRHW;
    // Equal means neither position bit or both. The blended position formats fall out here as
    // well: D3DFVF_XYZB1 is 0x006, which holds the bits of XYZ (0x002) and XYZRHW (0x004)
    // together.
    if (xyz == rhw) return D3DERR_INVALIDCALL;
    // The texture count is a number in its own bit field, yet the mask suffices: TEX2 (0x200) and
    // TEX3 (0x300) both carry a bit outside TEX1 (0x100).
    if (fvf & ~(D3DFVF_XYZ | D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1)) return D3DERR_INVALIDCALL;
    return S_OK;
}

// Counts in 64 bits because the product can pass 32: 1,500,000,000 triangles need 4,500,000,000
// vertices. Strips and fans give 1 or 2 even for a count of 0, so callers handle that case
// themselves. For an unknown type *vertices is left alone.
bool PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT count, uint64_t* vertices) {
    switch (type) {
        case D3DPT_POINTLIST: *vertices = count; return true;
        case D3DPT_LINELIST: *vertices = uint64_t(count) * 2; return true;
        case D3DPT_LINESTRIP: *vertices = uint64_t(count) + 1; return true;
        case D3DPT_TRIANGLELIST: *vertices = uint64_t(count) * 3; return true;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: *vertices = uint64_t(count) + 2; return true;
        default: return false;
    }
}

namespace {

// The checks both draw calls share; *vertices is the draw's vertex (or index) count.
HRESULT CheckDrawCommon(const DrawInputs& in, D3DPRIMITIVETYPE type, UINT primitiveCount, uint64_t* vertices) {
    // The callers divide by the stride, so zero is refused by its own test and does not rely on
    // what FvfStride returns.
    if (!in.inScene || !PrimitiveVertexCount(type, primitiveCount, vertices) || !in.stream || in.vertexShader == 0 ||
        in.stride == 0 || in.stride < FvfStride(in.vertexShader))
        return D3DERR_INVALIDCALL;
    return S_OK;
}

}  // namespace

HRESULT CheckDrawPrimitive(const DrawInputs& in, D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    uint64_t n = 0;
    if (FAILED(CheckDrawCommon(in, type, primitiveCount, &n))) return D3DERR_INVALIDCALL;
    // Comes after the common checks, so an empty draw outside a scene still fails, and before the
    // range check, where a strip of 0 triangles would count 2 vertices.
    if (primitiveCount == 0) return S_OK;
    // Only whole vertices count: 100 bytes at a stride of 24 hold 4. One triangle from vertex 1
    // then fits (1 + 3 = 4), from vertex 2 it does not.
    uint64_t available = in.stream->bytes.size() / in.stride;
    return uint64_t(startVertex) + n > available ? D3DERR_INVALIDCALL : S_OK;
}

HRESULT CheckDrawIndexedPrimitive(const DrawInputs& in, D3DPRIMITIVETYPE type, UINT startIndex, UINT primitiveCount) {
    uint64_t n = 0;
    if (FAILED(CheckDrawCommon(in, type, primitiveCount, &n)) || !in.indices) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return S_OK;
    // Here n counts indices. This test must precede the MaxIndex scan: it keeps the scanned range
    // inside the buffer and makes the narrowing of n to UINT lossless.
    if (uint64_t(startIndex) + n > in.indices->IndexCount()) return D3DERR_INVALIDCALL;
    uint64_t available = in.stream->bytes.size() / in.stride;
    // Keeps the subtraction below from wrapping round to a huge limit; an empty stream is refused
    // here too.
    if (uint64_t(in.baseVertex) >= available) return D3DERR_INVALIDCALL;
    // Every index the draw reads must name a vertex of the stream (counted from baseVertex);
    // the whole buffer's largest index is known cheaply, the range is scanned only when needed.
    UINT limit = UINT(available - in.baseVertex);
    // With 100 vertices and baseVertex 40 the limit is 60, so 59 is the highest index allowed. A
    // buffer whose largest index is 80 still passes when the drawn range goes no higher than 59.
    if (in.indices->MaxIndex(0, in.indices->IndexCount()) >= limit &&
        in.indices->MaxIndex(startIndex, UINT(n)) >= limit)
        return D3DERR_INVALIDCALL;
    return S_OK;
}

// A null texture also gives null, so a caller that must tell "no texture" from a foreign one has
// to test for null first. No reference is added.
MemoryTexture* OwnTexture(IDirect3DBaseTexture8* texture, const void* owner) {
    auto* t = dynamic_cast<MemoryTexture*>(texture);
    return t && t->owner == owner ? t : nullptr;
}

// The cast comes first because owner is a member of the memory class, not of the interface.
MemoryVertexBuffer* OwnVertexBuffer(IDirect3DVertexBuffer8* buffer, const void* owner) {
    auto* b = dynamic_cast<MemoryVertexBuffer*>(buffer);
    return b && b->owner == owner ? b : nullptr;
}

MemoryIndexBuffer* OwnIndexBuffer(IDirect3DIndexBuffer8* buffer, const void* owner) {
    auto* b = dynamic_cast<MemoryIndexBuffer*>(buffer);
    return b && b->owner == owner ? b : nullptr;
}
