// Device resources kept in CPU memory: textures with mip levels, image surfaces, vertex and index
// buffers. The recording device uses them as they are; the OpenGL device derives from them and
// uploads in the OnUnlock hooks. Memory copies are what makes them "managed": they survive Reset.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/api/d3d8.h"

// Reference counting for the resource classes: starts at one reference, deletes itself at zero.
template <typename Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }

protected:
    ~RefCounted() override = default;

private:
    std::atomic<ULONG> refs{1};
};

// Largest width or height a texture or surface may have.
constexpr UINT kMaxImageSide = 16384;

// One image in memory: a surface or one level of a texture.
struct ImageLevel {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT pitch = 0;
    std::vector<uint8_t> bits;
    bool locked = false;

    // False when the size or format cannot be stored.
    bool Allocate(UINT width, UINT height, D3DFORMAT format);
    HRESULT Lock(D3DLOCKED_RECT* locked, const RECT* rect);
    HRESULT Unlock();
    void Describe(D3DSURFACE_DESC* desc, D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool) const;
};

class MemorySurface : public RefCounted<IDirect3DSurface8> {
public:
    // An unsupported size or format leaves the image empty (Usable() false).
    MemorySurface(UINT width, UINT height, D3DFORMAT format);
    bool Usable() const { return !image.bits.empty(); }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    ImageLevel image;
    UINT id = 0;  // the creating device's number for logs
};

class MemoryTexture : public RefCounted<IDirect3DTexture8> {
public:
    // levels 0: a full mip chain. An unsupported size or format leaves no levels (Usable() false).
    MemoryTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool Usable() const { return !levels.empty(); }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    std::vector<ImageLevel> levels;
    DWORD usage;
    D3DPOOL pool;
    UINT id = 0;
    const void* owner = nullptr;  // the device that made it; devices take only their own resources
    uint64_t version = 0;         // counts unlocks: a device uploads when it changed

protected:
    // Called after a level is unlocked (the OpenGL device uploads it here).
    virtual void OnUnlock(UINT level) { (void)level; }
};

class MemoryVertexBuffer : public RefCounted<IDirect3DVertexBuffer8> {
public:
    MemoryVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    std::vector<uint8_t> bytes;
    DWORD usage;
    DWORD fvf;
    D3DPOOL pool;
    bool locked = false;
    bool failLock = false;  // tests: Lock fails with D3DERR_INVALIDCALL
    UINT id = 0;
    const void* owner = nullptr;
    uint64_t version = 0;

protected:
    virtual void OnUnlock() {}
};

class MemoryIndexBuffer : public RefCounted<IDirect3DIndexBuffer8> {
public:
    MemoryIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;

    UINT IndexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }
    UINT IndexCount() const { return UINT(bytes.size() / IndexSize()); }
    // The largest index in [first, first + count), scanned once per change for the whole buffer.
    UINT MaxIndex(UINT first, UINT count);

    std::vector<uint8_t> bytes;
    DWORD usage;
    D3DFORMAT format;  // D3DFMT_INDEX16 or D3DFMT_INDEX32
    D3DPOOL pool;
    bool locked = false;
    bool failLock = false;
    UINT id = 0;
    const void* owner = nullptr;
    uint64_t version = 0;

protected:
    virtual void OnUnlock() {}

private:
    bool maxKnown = false;
    UINT maxWhole = 0;
};
