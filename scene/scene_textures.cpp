// Texture sharing and the texel budget of a load: the import's decode is bounded by what the
// budget has left (decode_bound.h), and what it made is counted by its levels' sizes.
#include "scene/scene_textures.h"

#include <algorithm>

#include "platform/api/decode_bound.h"
#include "platform/api/framework_codes.h"
#include "scene/scene.h"

namespace {

// The most bytes a pixel of a file can take as a texture: four, and its mip levels as much again
// at most (a chain of 1-wide levels halves only one side).
constexpr uint64_t kMostBytesPerPixel = 8;

uint64_t TexelBytes(IDirect3DTexture8* texture) {
    uint64_t bytes = 0;
    for (DWORD level = 0, levels = texture->GetLevelCount(); level < levels; ++level) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(texture->GetLevelDesc(level, &desc))) bytes += desc.Size;
    }
    return bytes;
}

// Clears the calling thread's bound on every path out.
struct DecodeBound {
    explicit DecodeBound(uint64_t pixels) { SetThreadImagePixelBound(pixels == 0 ? 1 : pixels); }
    ~DecodeBound() { SetThreadImagePixelBound(0); }
    DecodeBound(const DecodeBound&) = delete;
    DecodeBound& operator=(const DecodeBound&) = delete;
};

}  // namespace

HRESULT TakeSceneTexture(Scene& scene, const String& path, IDirect3DTexture8** texture) try {
    *texture = nullptr;
    auto known = scene.loadedTextures.find(path.str());
    if (known != scene.loadedTextures.end()) {
        if (known->second) known->second->AddRef();
        *texture = known->second.get();
        return S_OK;
    }
    // The entry first, so that keeping the texture cannot fail once it is made.
    auto entry = scene.loadedTextures.emplace(path.str(), nullptr).first;
    HRESULT result;
    bool refused;
    IDirect3DTexture8* made = nullptr;
    {
        DecodeBound bound(scene.texelBudget / kMostBytesPerPixel);
        result = scene.imports.loadTexture(scene.device, path, &made);
        refused = ThreadImagePixelBoundHit();
    }
    uint64_t bytes = made ? std::max(TexelBytes(made), kTextureLeastBytes) : 0;
    if (FAILED(result) || bytes > scene.texelBudget) {
        if (made) made->Release();
        scene.loadedTextures.erase(entry);
        return refused || SUCCEEDED(result) ? E_OUTOFMEMORY : D3DAPPERR_MEDIANOTFOUND;
    }
    if (!made) return S_OK;  // an import that makes no texture is asked once all the same
    scene.texelBudget -= bytes;
    entry->second.reset(made);
    made->AddRef();
    *texture = made;
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;
}
