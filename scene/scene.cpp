// Construction and destruction of the scene records.
#include "scene/scene.h"

Material::Material() { material.Diffuse.a = material.Ambient.a = material.Specular.a = 1.0f; }

Scene::Scene(IDirect3DDevice8* device_) : device(device_) {}

Scene::~Scene() {
    materials.reset();
    materialCount = 0;
    objects.clear();
    objectCount = 0;
}
