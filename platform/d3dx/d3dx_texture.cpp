// D3DX texture creation: from image files (the file's size, or the device's largest if that is
// smaller, the file's format, a full mip chain made with a box filter) and empty textures. Works
// through the device interface only.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/api/com_ref.h"
#include "platform/api/d3dx8.h"
#include "platform/d3dx/d3dx_prefetch.h"
#include "platform/device/surface_format.h"
#include "platform/image/image_codec.h"
#include "platform/image/image_pixels.h"

namespace {

// Fills every level of the texture: a level the file stores in the texture's format is copied,
// any other is converted, or made by box-filtering the level above. A 32-bit level that halves the
// one above is filtered straight from it: each level stays locked until the next one is made.
// When the file was decoded straight into level 0, levelZero is its lock, still held, and the
// filling starts at level 1.
HRESULT FillTexture(IDirect3DTexture8* texture, const DecodedImage& image, const D3DLOCKED_RECT* levelZero) {
    ArgbImage above;              // the level above as ARGB, when it was made so
    bool aboveInTexture = false;  // else it is read from the texture's level above, still held
    struct Held {
        UINT level = 0;
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT rect{};
    };
    Held previous;
    bool holding = false;
    auto release = [&]() {
        HRESULT hr = holding ? texture->UnlockRect(previous.level) : S_OK;
        holding = false;
        return hr;
    };
    DWORD first = 0;
    if (levelZero) {
        previous.rect = *levelZero;
        holding = true;
        aboveInTexture = true;
        first = 1;
        const HRESULT hr = texture->GetLevelDesc(0, &previous.desc);
        if (FAILED(hr)) {
            release();
            return hr;
        }
    }
    const DWORD levels = texture->GetLevelCount();
    for (DWORD i = first; i < levels; ++i) {
        D3DSURFACE_DESC desc;
        HRESULT hr = texture->GetLevelDesc(i, &desc);
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(hr)) hr = texture->LockRect(i, &locked, nullptr, 0);
        if (FAILED(hr)) {
            release();
            return hr;
        }
        const ImageLevel* stored = i < image.levels.size() ? &image.levels[i] : nullptr;
        if (stored && stored->format == desc.Format && stored->width == desc.Width && stored->height == desc.Height) {
            const UINT rows = IsCompressedFormat(desc.Format) ? (desc.Height + 3) / 4 : desc.Height;
            const UINT rowBytes = std::min<UINT>(stored->pitch, UINT(locked.Pitch));
            for (UINT y = 0; y < rows; ++y)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch,
                            stored->bits.data() + size_t(y) * stored->pitch, rowBytes);
            aboveInTexture = true;  // the texture's level holds the stored one as it is
        } else if (!stored && holding && previous.desc.Format == desc.Format &&
                   HalveArgbLevel(static_cast<const BYTE*>(previous.rect.pBits), UINT(previous.rect.Pitch),
                                  previous.desc.Width, previous.desc.Height, desc.Format,
                                  static_cast<BYTE*>(locked.pBits), UINT(locked.Pitch), desc.Width, desc.Height)) {
            above = {};
            aboveInTexture = true;
        } else {
            ArgbImage level;
            if (stored) {
                hr = ReadArgb(stored->bits.data(), stored->pitch, stored->format, stored->width, stored->height,
                              nullptr, &level);
                if (SUCCEEDED(hr) && (level.width != desc.Width || level.height != desc.Height))
                    hr = ResampleArgb(level, desc.Width, desc.Height, D3DX_FILTER_BOX, &level);
            } else {
                if (aboveInTexture) {
                    // A level copied or halved in: its pixels read back exactly as they were written.
                    hr = ReadArgb(static_cast<const BYTE*>(previous.rect.pBits), UINT(previous.rect.Pitch),
                                  previous.desc.Format, previous.desc.Width, previous.desc.Height, nullptr, &above);
                }
                if (SUCCEEDED(hr)) hr = ResampleArgb(above, desc.Width, desc.Height, D3DX_FILTER_BOX, &level);
            }
            if (SUCCEEDED(hr))
                hr = WriteArgb(level, desc.Format, static_cast<BYTE*>(locked.pBits), UINT(locked.Pitch), nullptr);
            above = std::move(level);
            aboveInTexture = false;
            if (FAILED(hr)) {
                texture->UnlockRect(i);
                release();
                return hr;
            }
        }
        hr = release();
        if (FAILED(hr)) {
            texture->UnlockRect(i);
            return hr;
        }
        previous = {i, desc, locked};
        holding = true;
    }
    return release();
}

// The top level of a texture made at the decoded file's size and format, locked for the decoder.
// The texture is made only when that size fits the device and the device takes the format.
struct TopLevelTarget final : LevelTarget {
    IDirect3DDevice8* device;
    UINT maxWidth, maxHeight;
    ComRef<IDirect3DTexture8> texture;
    D3DLOCKED_RECT locked{};

    TopLevelTarget(IDirect3DDevice8* d, const D3DCAPS8& caps)
        : device(d),
          maxWidth(caps.MaxTextureWidth > 0 ? caps.MaxTextureWidth : UINT_MAX),
          maxHeight(caps.MaxTextureHeight > 0 ? caps.MaxTextureHeight : UINT_MAX) {}

    BYTE* Rows(UINT width, UINT height, D3DFORMAT format, UINT* pitch) override {
        if (width > maxWidth || height > maxHeight) return nullptr;
        if (FAILED(device->CreateTexture(width, height, FullMipCount(width, height), 0, format, D3DPOOL_MANAGED,
                                         texture.put())))
            return nullptr;
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
            texture.reset();
            return nullptr;
        }
        *pitch = UINT(locked.Pitch);
        return static_cast<BYTE*>(locked.pBits);
    }

    // Lets go of a texture the decode did not fill.
    void Abandon() {
        if (texture) texture->UnlockRect(0);
        texture.reset();
    }
};

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) try {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    if (width == 0 || width == D3DX_DEFAULT) width = 256;
    if (height == 0 || height == D3DX_DEFAULT) height = 256;
    if (width > kMaxImageSide || height > kMaxImageSide) return D3DERR_INVALIDCALL;
    if (format == D3DFMT_UNKNOWN) format = D3DFMT_A8R8G8B8;
    const UINT full = FullMipCount(width, height);
    const UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT || mipLevels > full) ? full : mipLevels;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a D3DX call
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* srcFile, IDirect3DTexture8** texture) try {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !srcFile) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps{};
    if (FAILED(device->GetDeviceCaps(&caps))) caps = D3DCAPS8{};
    // A file decoded ahead is copied in; otherwise a single-level file is decoded straight into
    // the texture's top level where the texture takes the file's size and format as they are.
    std::shared_ptr<const DecodedImage> ahead = TakePrefetchedImage(srcFile);
    DecodedImage decoded;
    HRESULT hr = S_OK;
    if (!ahead) {
        TopLevelTarget target(device, caps);
        decoded.target = &target;
        hr = DecodeImageFile(srcFile, &decoded);
        if (FAILED(hr)) {
            target.Abandon();
            return hr;
        }
        if (decoded.levelZeroInTarget) {
            hr = FillTexture(target.texture, decoded, &target.locked);
            if (FAILED(hr)) return hr;
            *texture = target.texture.Detach();
            return S_OK;
        }
        target.Abandon();
        decoded.target = nullptr;
    }
    const DecodedImage& image = ahead ? *ahead : decoded;
    // A file larger than the device's largest texture is scaled down to it, side by side.
    UINT width = image.Width(), height = image.Height();
    if (caps.MaxTextureWidth > 0) width = std::min<UINT>(width, caps.MaxTextureWidth);
    if (caps.MaxTextureHeight > 0) height = std::min<UINT>(height, caps.MaxTextureHeight);
    const UINT levels = FullMipCount(width, height);
    ComRef<IDirect3DTexture8> created;
    hr = device->CreateTexture(width, height, levels, 0, image.Format(), D3DPOOL_MANAGED, created.put());
    if (FAILED(hr) && image.Format() != D3DFMT_A8R8G8B8) {
        // The nearest format every device takes; the levels are converted while filling.
        hr = device->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, created.put());
    }
    if (FAILED(hr)) return hr;
    hr = FillTexture(created, image, nullptr);
    if (FAILED(hr)) return hr;
    *texture = created.Detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a D3DX call
}

HRESULT D3DXGetImageInfoFromFileA(const char* srcFile, D3DXIMAGE_INFO* info) try {
    if (!srcFile || !info) return D3DERR_INVALIDCALL;
    DecodedImage image;
    HRESULT hr = DecodeImageFile(srcFile, &image);
    if (FAILED(hr)) return hr;
    info->Width = image.Width();
    info->Height = image.Height();
    info->Depth = 1;
    info->MipLevels = UINT(image.levels.size());
    info->Format = image.Format();
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = image.fileFormat;
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a D3DX call
}
