// Scene::Animate (objects at the scene's looping time) and Scene::Draw (each object's subsets with
// their materials and textures, in file order).
#include <cmath>

#include "scene/scene.h"

namespace {

// What an object without a material of the table is drawn with: no texture, plain white.
D3DMATERIAL8 WhiteMaterial() {
    D3DMATERIAL8 white{};
    white.Diffuse = white.Ambient = white.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    return white;
}

}  // namespace

HRESULT Scene::Animate(float seconds) {
    uint32_t period = lastFrame / kFramesPerSecond;
    // A scene shorter than a second does not loop.
    float t = period == 0 ? seconds : float(std::fmod(double(seconds), double(period)));
    for (uint32_t i = 0; i < objectCount; ++i)
        if (objects[i]) objects[i]->transform.Evaluate(t);
    return S_OK;
}

HRESULT Scene::Draw() {
    static const D3DMATERIAL8 kWhite = WhiteMaterial();
    for (uint32_t i = 0; i < objectCount; ++i) {
        GeomObject* g = objects[i].get();
        if (!g || !g->mesh) continue;
        device->SetTransform(D3DTS_WORLD, &g->transform.matrix);
        if (g->materialRef >= materialCount) {
            device->SetTexture(0, nullptr);
            device->SetMaterial(&kWhite);
            g->mesh->DrawSubset(g->materialRef);
            continue;
        }
        const Material& m = materials[g->materialRef];
        device->SetTexture(0, m.texture);
        device->SetMaterial(&m.material);
        g->mesh->DrawSubset(g->materialRef);
        for (uint32_t s = 0; s < m.subMaterialCount && m.subMaterials; ++s) {
            const Material& sub = m.subMaterials[s];
            device->SetTexture(0, sub.texture);
            device->SetMaterial(&sub.material);
            g->mesh->DrawSubset(sub.id);
        }
    }
    return S_OK;
}
