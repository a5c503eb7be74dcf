// CPU-memory resources shared by the recording and OpenGL devices.
#include "platform/device/memory_resources.h"

#include <cstring>

#include "platform/device/surface_format.h"

// All checks come before the first member is changed, so a refused call leaves the level as it
// was. On success the image starts zeroed.
bool ImageLevel::Allocate(UINT w, UINT h, D3DFORMAT f) {
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
    UINT p = FormatPitch(f, w);
    UINT size = FormatSize(f, w, h);
    if (p == 0 || size == 0) return false;
    width = w;
    height = h;
    format = f;
    pitch = p;
    bits.assign(size, 0);
    return true;
}

HRESULT ImageLevel::Lock(D3DLOCKED_RECT* out, const RECT* rect) {
    // One lock at a time. An image whose allocation failed has no bits and is refused here too.
    if (!out || locked || bits.empty()) return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect) {
        // The right and bottom edges are exclusive, and an empty rectangle is refused. The signed
        // tests come first, so the casts to UINT never see a negative value.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            UINT(rect->right) > width || UINT(rect->bottom) > height)
            return D3DERR_INVALIDCALL;
        if (IsCompressedFormat(format)) {
            // Only the top left corner must sit on a 4x4 block, since it alone determines the
            // address. In DXT1, left 8 and top 4 give one pitch plus 2 * 8 bytes.
            if (rect->left % 4 || rect->top % 4) return D3DERR_INVALIDCALL;
            offset = size_t(rect->top / 4) * pitch + size_t(rect->left / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
        } else {
            offset = size_t(rect->top) * pitch + size_t(rect->left) * FormatBytesPerPixel(format);
        }
    }
    out->Pitch = INT(pitch);
    // The pitch is that of the whole image even for a partial lock, so the caller steps rows the
    // same way in both cases.
    out->pBits = bits.data() + offset;
    locked = true;
    return S_OK;
}

HRESULT ImageLevel::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    return S_OK;
}

// Type, usage and pool come from the owner, because a level does not store them. The callers check
// desc for null beforehand.
void ImageLevel::Describe(D3DSURFACE_DESC* desc, D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool) const {
    desc->Format = format;
    desc->Type = type;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = UINT(bits.size());
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width;
    desc->Height = height;
}

// A refused size or format leaves the image without bits, which shows up later as a failing
// LockRect.
MemorySurface::MemorySurface(UINT width, UINT height, D3DFORMAT format) { image.Allocate(width, height, format); }

HRESULT MemorySurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    image.Describe(desc, D3DRTYPE_SURFACE, 0, D3DPOOL_SYSTEMMEM);
    return S_OK;
}

HRESULT MemorySurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) { return image.Lock(locked, rect); }
HRESULT MemorySurface::UnlockRect() { return image.Unlock(); }

MemoryTexture::MemoryTexture(UINT width, UINT height, UINT levelCount, DWORD usage_, D3DFORMAT format, D3DPOOL pool_)
    : usage(usage_), pool(pool_) {
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) return;
    UINT full = FullMipCount(width, height);
    // A count of 0, or one beyond the full chain, means the full chain.
    UINT count = (levelCount == 0 || levelCount > full) ? full : levelCount;
    levels.resize(count);
    UINT w = width, h = height;
    for (UINT i = 0; i < count; ++i) {
        if (!levels[i].Allocate(w, h, format)) {
            // One failed level discards them all, so a texture has either its complete chain or
            // none, and GetLevelCount() returns 0 after a failure.
            levels.clear();
            return;
        }
        // Each side halves, rounding down, and stops at 1 independently of the other: 8x2 is
        // followed by 4x1, 2x1 and 1x1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

DWORD MemoryTexture::GetLevelCount() { return DWORD(levels.size()); }

HRESULT MemoryTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levels.size()) return D3DERR_INVALIDCALL;
    levels[level].Describe(desc, D3DRTYPE_SURFACE, usage, pool);
    return S_OK;
}

HRESULT MemoryTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level].Lock(locked, rect);
}

HRESULT MemoryTexture::UnlockRect(UINT level) {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    HRESULT hr = levels[level].Unlock();
    if (SUCCEEDED(hr)) {
        // Only a successful unlock counts as a change. The version is raised before the hook runs,
        // so OnUnlock already sees the new number.
        ++version;
        OnUnlock(level);
    }
    return hr;
}

namespace {
// Checks a Lock range against a buffer; offset 0 and size 0 mean the whole buffer.
bool LockRange(size_t total, UINT offset, UINT size) {
    // A size of 0 passes at any offset up to and including the end of the buffer.
    if (size == 0) return offset <= total;
    return size_t(offset) + size <= total;
}
}  // namespace

MemoryVertexBuffer::MemoryVertexBuffer(UINT length, DWORD usage_, DWORD fvf_, D3DPOOL pool_)
    : bytes(length), usage(usage_), fvf(fvf_), pool(pool_) {}

HRESULT MemoryVertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    // Setting failLock makes the call fail with the same code as a bad range or a second lock.
    // Nothing is written to *data on failure.
    if (!data || locked || failLock || !LockRange(bytes.size(), offset, size)) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    locked = true;
    return S_OK;
}

HRESULT MemoryVertexBuffer::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    // The lock is released and the version raised before the hook, so OnUnlock sees the buffer in
    // its finished state.
    ++version;
    OnUnlock();
    return S_OK;
}

HRESULT MemoryVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    // Vertex data has no surface format; its layout is described by the FVF field.
    desc->Format = D3DFMT_UNKNOWN;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = UINT(bytes.size());
    desc->FVF = fvf;
    return S_OK;
}

MemoryIndexBuffer::MemoryIndexBuffer(UINT length, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_)
    : bytes(length), usage(usage_), format(format_), pool(pool_) {}

HRESULT MemoryIndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    if (!data || locked || failLock || !LockRange(bytes.size(), offset, size)) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    locked = true;
    return S_OK;
}

HRESULT MemoryIndexBuffer::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    // The contents may have changed through the locked pointer, so the cached maximum is dropped.
    // This has to precede OnUnlock, or a hook asking for MaxIndex could get the old value.
    maxKnown = false;
    ++version;
    OnUnlock();
    return S_OK;
}

namespace {
// Returns 0 for an empty range as well as for one holding only zeros. It does no bounds check, so
// callers must keep first + count within the buffer. Any size other than 4 is read as 16-bit.
UINT ScanMax(const uint8_t* bytes, UINT size, UINT first, UINT count) {
    UINT best = 0;
    if (size == 4) {
        for (UINT i = 0; i < count; ++i) {
            uint32_t v;
            // memcpy reads the index without assuming that the byte storage is aligned for it.
            std::memcpy(&v, bytes + size_t(first + i) * 4, 4);
            if (v > best) best = v;
        }
    } else {
        for (UINT i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, bytes + size_t(first + i) * 2, 2);
            if (v > best) best = v;
        }
    }
    return best;
}
}  // namespace

UINT MemoryIndexBuffer::MaxIndex(UINT first, UINT count) {
    // The first call after an unlock scans the whole buffer, whatever range was asked for; later
    // whole-buffer requests are then free. CheckDrawIndexedPrimitive relies on this by asking for
    // the whole buffer first.
    if (!maxKnown) {
        maxWhole = ScanMax(bytes.data(), IndexSize(), 0, IndexCount());
        maxKnown = true;
    }
    if (first == 0 && count == IndexCount()) return maxWhole;
    // Partial ranges are scanned afresh on each call and not remembered.
    return ScanMax(bytes.data(), IndexSize(), first, count);
}
