// The spinning model: a scene drawn object by object with its own matrices, not its node matrices.
#include "parts/rotating_model.h"

#include <memory>

#include "maths/quaternion.h"
#include "render/scene_camera.h"
#include "render/scene_preload.h"
#include "scene/scene.h"

// Loads a scene of its own and draws its objects directly, bypassing the scene's own drawing. Load
// fills the scene and makes one matrix per object after the first, Update rewrites up to three of
// those matrices from the time, and Draw combines them with the position. Draw sets only the world
// transform, so the view and projection already on the device apply.
RotatingModel::RotatingModel(IDirect3DDevice8* device_) : device(device_) {}

RotatingModel::~RotatingModel() {
    delete scene;
    scene = nullptr;
}

// The objects the scene really holds.
static uint32_t ObjectCount(const Scene* scene) {
    if (!scene) return 0;
    uint32_t count = scene->objectCount;
    // The smaller number wins, so indexing stays inside the list: a count of 5 with 3 entries
    // gives 3.
    if (count > scene->objects.size()) count = static_cast<uint32_t>(scene->objects.size());
    return count;
}

HRESULT RotatingModel::Load(const String& fileName, const String& directory) try {
    delete scene;
    scene = nullptr;
    rotations.reset();
    rotationCount = 0;

    std::unique_ptr<SceneCamera> camera = std::make_unique<SceneCamera>(device);
    HRESULT hr = LoadPartScene(preloads, device, fileName, directory, camera.get(), &scene);
    // Done before the failure check, since the camera dies on either return while the scene stays
    // in the member.
    if (scene) scene->camera = nullptr;  // the reader's reference goes with the camera
    if (FAILED(hr)) return hr;

    // Load resets the place, so a caller's own position must be set afterwards.
    position = Vector3(0.0f, 100.0f, 0.0f);
    uint32_t objects = ObjectCount(scene);
    uint32_t count = objects > 0 ? objects - 1 : 0;
    if (count > 0) {
        rotations.reset(new D3DXMATRIX[count]);
        // Update leaves matrices from index 3 on alone, so those objects keep the identity and are
        // only translated.
        for (uint32_t i = 0; i < count; ++i) D3DXMatrixIdentity(&rotations[i]);
    }
    rotationCount = count;
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory
}

void RotatingModel::Update(float time) {
    // The angle comes from the time itself, not from steps, so a full turn takes about 1.05 s at
    // any frame rate.
    float a = 6.0f * time;
    if (rotationCount > 0) D3DXMatrixRotationYawPitchRoll(&rotations[0], a, a, 0.0f);
    if (rotationCount > 1) D3DXMatrixRotationYawPitchRoll(&rotations[1], 0.0f, DegToRad(90.0f) + a, 0.0f);
    if (rotationCount > 2) D3DXMatrixRotationYawPitchRoll(&rotations[2], a, a, DegToRad(90.0f));
}

// The object's material record, or null when its reference lies outside the table.
static const Material* MaterialOf(const Scene* scene, const GeomObject& object) {
    if (!scene->materials || object.materialRef >= scene->materialCount) return nullptr;
    return &scene->materials[object.materialRef];
}

HRESULT RotatingModel::Draw() {
    uint32_t objects = ObjectCount(scene);
    if (objects == 0) return S_OK;

    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    device->SetTransform(D3DTS_WORLD, &translation);
    device->SetTexture(0, nullptr);
    D3DMATERIAL8 white{};
    white.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    white.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&white);
    const GeomObject* first = scene->objects[0].get();
    if (first && first->mesh) first->mesh->DrawSubset(first->materialRef);

    for (uint32_t i = 0; i < rotationCount && i + 1 < objects; ++i) {
        D3DXMATRIX world;
        // With row vectors the left matrix acts first: the object spins about the model's origin,
        // then moves into place. Swapped, it would swing around the world origin.
        D3DXMatrixMultiply(&world, &rotations[i], &translation);
        device->SetTransform(D3DTS_WORLD, &world);
        const GeomObject* object = scene->objects[i + 1].get();
        if (!object) continue;
        const Material* material = MaterialOf(scene, *object);
        // Without a material record the object is drawn untextured and white, so nothing carries
        // over from the object before.
        device->SetTexture(0, material ? material->texture.get() : nullptr);
        device->SetMaterial(material ? &material->material : &white);
        if (object->mesh) object->mesh->DrawSubset(object->materialRef);
    }
    return S_OK;
}
