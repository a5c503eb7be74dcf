// D3DX surface loading: an image file or another surface, cut to a source rectangle, scaled
// with a filter into a destination rectangle and converted to the destination's format.
#include "platform/api/d3dx8.h"
#include "platform/d3dx/d3dx_prefetch.h"
#include "platform/image/image_codec.h"
#include "platform/image/image_pixels.h"

namespace {

// Colour key, scaling and conversion of an ARGB image into destRect (null: all) of the surface.
HRESULT LoadArgbIntoSurface(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette, const RECT* destRect,
                            ArgbImage source, DWORD filter, D3DCOLOR colorKey) {
    // The surface's own description supplies the size and format for everything below, so a failed
    // GetDesc ends the load before any pixel work.
    D3DSURFACE_DESC desc;
    HRESULT hr = dest->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    if (!IsColorFormat(desc.Format)) return D3DERR_INVALIDCALL;
    // The right and bottom edges are exclusive: a 256 by 128 surface with no destRect gives {0, 0,
    // 256, 128}, and the subtractions below turn that back into 256 by 128.
    RECT rect = destRect ? *destRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (!RectInside(rect, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
    // Keying comes before scaling because a blending filter would mix key-coloured pixels with
    // their neighbours, and the mixtures would no longer equal the key.
    ApplyColorKey(&source, colorKey);
    ArgbImage scaled;
    hr = ResampleArgb(source, UINT(rect.right - rect.left), UINT(rect.bottom - rect.top), filter, &scaled);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT locked;
    // The whole surface is locked, not just rect, so pBits is its first pixel and WriteArgbRect
    // can place rect itself from the full width and height.
    hr = dest->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    hr = WriteArgbRect(scaled, desc.Format, static_cast<BYTE*>(locked.pBits), UINT(locked.Pitch), desc.Width,
                       desc.Height, rect, destPalette);
    // The unlock runs even after a failed write. The write's error is the one returned, and the
    // unlock's result counts only when the write succeeded.
    HRESULT unlocked = dest->UnlockRect();
    return FAILED(hr) ? hr : unlocked;
}

}  // namespace

HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette, const RECT* destRect,
                                 const char* srcFile, const RECT* srcRect, DWORD filter, D3DCOLOR colorKey,
                                 D3DXIMAGE_INFO* srcInfo) try {
    if (!destSurface || !srcFile) return D3DERR_INVALIDCALL;
    // A null result means nothing was decoded ahead for this name, and the file is decoded here
    // instead. The shared pointer must live to the end of the call, because image and top refer
    // into what it holds.
    std::shared_ptr<const DecodedImage> ahead = TakePrefetchedImage(srcFile);
    DecodedImage decoded;
    HRESULT hr = ahead ? S_OK : DecodeImageFile(srcFile, &decoded);
    if (FAILED(hr)) return hr;
    const DecodedImage& image = ahead ? *ahead : decoded;
    const ImageLevel& top = image.levels[0];
    // srcRect is in the file's own pixels, so it is checked against the top level and not against
    // the destination.
    if (srcRect && !RectInside(*srcRect, top.width, top.height)) return D3DERR_INVALIDCALL;
    ArgbImage pixels;
    hr = ReadArgb(top.bits.data(), top.pitch, top.format, top.width, top.height, nullptr, &pixels);
    if (FAILED(hr)) return hr;
    if (srcRect) pixels = CropArgb(pixels, *srcRect);
    // The caller gets the file's full size and format, whatever srcRect cut out. This is filled
    // before the destination is touched, so it stays filled if the final load then fails.
    if (srcInfo) {
        srcInfo->Width = top.width;
        srcInfo->Height = top.height;
        srcInfo->Depth = 1;
        srcInfo->MipLevels = UINT(image.levels.size());
        srcInfo->Format = top.format;
        srcInfo->ResourceType = D3DRTYPE_TEXTURE;
        srcInfo->ImageFileFormat = image.fileFormat;
    }
    return LoadArgbIntoSurface(destSurface, destPalette, destRect, std::move(pixels), filter, colorKey);
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a D3DX call
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, IDirect3DSurface8* srcSurface, const PALETTEENTRY* srcPalette,
                                   const RECT* srcRect, DWORD filter, D3DCOLOR colorKey) try {
    if (!destSurface || !srcSurface) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    HRESULT hr = srcSurface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    if (srcRect && !RectInside(*srcRect, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
    // The source is read and unlocked before the destination is locked: the two may be one surface.
    D3DLOCKED_RECT locked;
    // The full source is locked and converted, and srcRect is cut from the ARGB copy afterwards,
    // so no block or pitch arithmetic is needed for the crop here.
    hr = srcSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    ArgbImage pixels;
    hr = ReadArgb(static_cast<const BYTE*>(locked.pBits), UINT(locked.Pitch), desc.Format, desc.Width, desc.Height,
                  srcPalette, &pixels);
    // Unlocking before hr is tested releases the source on both the good and the failed path.
    srcSurface->UnlockRect();
    if (FAILED(hr)) return hr;
    if (srcRect) pixels = CropArgb(pixels, *srcRect);
    return LoadArgbIntoSurface(destSurface, destPalette, destRect, std::move(pixels), filter, colorKey);
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a D3DX call
}
