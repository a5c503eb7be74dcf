// LoadTexture: the library's file loader for most files; a path containing ".dds" goes through a
// 256 x 256 A8R8G8B8 copy and comes back at the file's own size and format with one level.
#include "render/texture_loader.h"

#include <cstring>

#include "platform/api/d3dx8.h"

namespace {

HRESULT LoadThroughCopy(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** out) {
    IDirect3DSurface8* square = nullptr;
    IDirect3DSurface8* original = nullptr;
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT textureBits{};
    D3DLOCKED_RECT surfaceBits{};
    bool textureLocked = false;
    HRESULT result = E_FAIL;
    do {
        if (FAILED(device->CreateImageSurface(256, 256, D3DFMT_A8R8G8B8, &square))) break;
        if (FAILED(D3DXLoadSurfaceFromFileA(square, nullptr, nullptr, path, nullptr, D3DX_DEFAULT, 0, &info))) break;
        if (FAILED(device->CreateImageSurface(info.Width, info.Height, info.Format, &original))) break;
        if (FAILED(D3DXLoadSurfaceFromSurface(original, nullptr, nullptr, square, nullptr, nullptr, D3DX_DEFAULT, 0)))
            break;
        if (FAILED(original->GetDesc(&desc))) break;
        if (FAILED(D3DXCreateTexture(device, info.Width, info.Height, 1, 0, info.Format, D3DPOOL_MANAGED, &texture)))
            break;
        D3DSURFACE_DESC levelDesc{};
        if (FAILED(texture->GetLevelDesc(0, &levelDesc))) break;
        if (FAILED(texture->LockRect(0, &textureBits, nullptr, 0))) break;
        textureLocked = true;
        if (FAILED(original->LockRect(&surfaceBits, nullptr, 0))) break;
        // The two have the same size and format; copy no more than the smaller of the two holds.
        UINT bytes = desc.Size < levelDesc.Size ? desc.Size : levelDesc.Size;
        std::memcpy(textureBits.pBits, surfaceBits.pBits, bytes);
        original->UnlockRect();
        result = S_OK;
    } while (false);
    if (textureLocked) texture->UnlockRect(0);
    if (square) square->Release();
    if (original) original->Release();
    if (FAILED(result)) {
        if (texture) texture->Release();
        return E_FAIL;
    }
    *out = texture;
    return S_OK;
}

}  // namespace

HRESULT LoadTexture(IDirect3DDevice8* device, const String& path, IDirect3DTexture8** texture) try {
    if (!texture) return E_FAIL;
    *texture = nullptr;
    if (!device) return E_FAIL;
    if (std::strstr(path.c_str(), ".dds")) return LoadThroughCopy(device, path.c_str(), texture);
    return D3DXCreateTextureFromFileA(device, path.c_str(), texture);
} catch (...) {
    return E_FAIL;  // no memory
}
