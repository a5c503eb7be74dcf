// Scenes read ahead on background tasks and taken onto the device by the parts (scene_preload.h).
#include "render/scene_preload.h"

#include <unistd.h>

#include <utility>

#include "platform/api/file_open.h"
#include "platform/api/framework_codes.h"
#include "platform/api/null_device.h"
#include "platform/api/texture_prefetch.h"
#include "render/mesh_builder.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "render/texture_loader.h"
#include "scene/scene.h"
#include "scene/scene_textures.h"

namespace {

// Take's answer for a preload that cannot be taken as read: Scene::Load loads the scene instead.
constexpr HRESULT kLoadAsUsual = 1;

// The preload whose file the reader is reading on this thread (its texture import's record).
thread_local ScenePreload* t_reading = nullptr;
// The texture import of a read ahead: a stand-in on the memory device, the path noted.
HRESULT StandInTexture(IDirect3DDevice8* device, const String& path, IDirect3DTexture8** texture) try {
    *texture = nullptr;
    ScenePreload* preload = t_reading;
    if (!preload || !device) return E_FAIL;
    ComRef<IDirect3DTexture8> standIn;
    HRESULT hr = device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, standIn.put());
    if (FAILED(hr)) return hr;
    preload->texturePaths.push_back(path);
    // Decoded here (within the load's decode bound on this thread), so that the texture is only
    // copied onto the device.
    PrefetchTextureFile(path.c_str());
    standIn->AddRef();  // one reference for the material, one kept here
    *texture = standIn.get();
    preload->standIns.push_back(std::move(standIn));
    return S_OK;
} catch (...) {
    return E_FAIL;
}

// The texture import on the device's thread when a scene read ahead is taken: the texture made from
// its image decoded ahead, or a failure, without a word, when there is none (the scene is then
// loaded by Scene::Load, which reads the file and says why it fails).
HRESULT DecodedAheadTexture(IDirect3DDevice8* device, const String& path, IDirect3DTexture8** texture) {
    *texture = nullptr;
    if (!TexturePrefetched(path.c_str())) return E_FAIL;
    return LoadTexture(device, path, texture);
}

void ReadAhead(void* context) {
    auto* preload = static_cast<ScenePreload*>(context);
    t_reading = preload;
    preload->result = preload->scene->Load(preload->file, preload->directory, preload->camera);
    t_reading = nullptr;
}

// Frees what the preload holds (its task has ended).
void Clear(ScenePreload& preload) {
    preload.standIns.clear();
    preload.texturePaths.clear();
    delete preload.scene;
    preload.scene = nullptr;
    delete preload.camera;
    preload.camera = nullptr;
    if (preload.memoryDevice) preload.memoryDevice->Release();
    preload.memoryDevice = nullptr;
}

// Scene::Load into a new scene with the demo's imports, as the parts always did.
HRESULT LoadHere(IDirect3DDevice8* device, const String& file, const String& directory, SceneCamera* camera,
                 Scene** scene, const SceneImports& imports) {
    *scene = new Scene(device);
    (*scene)->imports = imports;
    return (*scene)->Load(file, directory, camera);
}

// Gives each material (and sub-material) holding stand-in i texture i; false for a texture that is
// no stand-in.
bool SwapTextures(Material* materials, uint32_t count, const ScenePreload& preload,
                  const std::vector<ComRef<IDirect3DTexture8>>& loaded) {
    if (!materials) return true;
    for (uint32_t m = 0; m < count; ++m) {
        Material& material = materials[m];
        if (material.texture) {
            size_t i = 0;
            while (i < preload.standIns.size() && preload.standIns[i].get() != material.texture.get()) ++i;
            if (i == preload.standIns.size()) return false;
            loaded[i]->AddRef();
            material.texture.reset(loaded[i].get());
        }
        if (!SwapTextures(material.subMaterials.get(), material.subMaterialCount, preload, loaded)) return false;
    }
    return true;
}

// The preload's scene onto device: S_OK with *scene; kLoadAsUsual when it cannot be taken as read
// (Scene::Load then loads it, saying what it says).
HRESULT Take(ScenePreload& preload, IDirect3DDevice8* device, SceneCamera* camera, Scene** scene) {
    if (FAILED(preload.result) || !preload.scene || !camera) return kLoadAsUsual;
    // The textures in the file's order, through the reader's own sharing and texel budget (a scene
    // of the device's with the budget a load starts with); any failure leaves it to Scene::Load.
    std::vector<ComRef<IDirect3DTexture8>> loaded;
    Scene textures(device);
    textures.imports.loadTexture = DecodedAheadTexture;
    for (const String& path : preload.texturePaths) {
        IDirect3DTexture8* texture = nullptr;
        if (FAILED(TakeSceneTexture(textures, path, &texture))) return kLoadAsUsual;
        loaded.emplace_back(texture);
    }
    Scene& read = *preload.scene;
    for (auto& object : read.objects) {
        if (!object || !object->mesh) continue;
        ComRef<ID3DXMesh> copy;
        if (FAILED(CopySceneMesh(object->mesh, device, copy.put()))) return kLoadAsUsual;
        object->mesh = std::move(copy);
    }
    if (!SwapTextures(read.materials.get(), read.materialCount, preload, loaded)) return kLoadAsUsual;
    read.device = device;
    read.imports = kRenderSceneImports;
    read.logFile = "log.txt";  // a scene's own default, as Scene::Load leaves it
    read.camera = camera;
    delete camera->cameraNode;
    camera->cameraNode = std::exchange(preload.camera->cameraNode, nullptr);
    delete camera->targetNode;
    camera->targetNode = std::exchange(preload.camera->targetNode, nullptr);
    *scene = std::exchange(preload.scene, nullptr);
    return S_OK;
}

}  // namespace

bool StartScenePreload(ScenePreloads& preloads, const String& file, const String& directory) try {
    if (preloads.count >= kMaxScenePreloads) return false;
    // A file that does not open is left to Scene::Load, which says so.
    String path = directory + file;
    int fd = OpenDataFileDescriptor(path.c_str());
    if (fd < 0) return false;
    close(fd);
    ScenePreload& preload = preloads.entries[preloads.count];
    preload = ScenePreload{};
    preload.file = file;
    preload.directory = directory;
    if (FAILED(CreateNullDevice(1, 1, &preload.memoryDevice))) {
        preload.memoryDevice = nullptr;
        return false;
    }
    preload.camera = new SceneCamera(nullptr);
    preload.scene = new Scene(preload.memoryDevice);
    preload.scene->imports = kRenderSceneImports;
    preload.scene->imports.loadTexture = StandInTexture;
    preload.scene->logFile = "";  // the trace is Scene::Load's, when this scene is loaded last
    preload.task = StartBackgroundTask(ReadAhead, &preload);
    if (!preload.task) {
        Clear(preload);
        return false;
    }
    ++preloads.count;
    return true;
} catch (...) {
    if (preloads.count < kMaxScenePreloads) Clear(preloads.entries[preloads.count]);
    return false;  // no memory: Scene::Load will tell
}

HRESULT LoadPartScene(ScenePreloads* preloads, IDirect3DDevice8* device, const String& file, const String& directory,
                      SceneCamera* camera, Scene** scene) try {
    *scene = nullptr;
    ScenePreload* preload = nullptr;
    for (int i = 0; preloads && i < preloads->count && !preload; ++i) {
        ScenePreload& entry = preloads->entries[i];
        if (!entry.taken && entry.file.str() == file.str() && entry.directory.str() == directory.str())
            preload = &entry;
    }
    if (preload) {
        preload->taken = true;
        FinishBackgroundTask(preload->task);
        preload->task = nullptr;
        HRESULT hr = kLoadAsUsual;
        try {
            hr = Take(*preload, device, camera, scene);
        } catch (...) {
            hr = kLoadAsUsual;
        }
        Clear(*preload);
        if (hr != kLoadAsUsual) return hr;
        delete *scene;
        *scene = nullptr;
    }
    return LoadHere(device, file, directory, camera, scene, kRenderSceneImports);
} catch (...) {
    return E_FAIL;  // no memory for the scene itself
}

void FinishScenePreloads(ScenePreloads& preloads) {
    for (int i = 0; i < preloads.count; ++i) {
        ScenePreload& preload = preloads.entries[i];
        FinishBackgroundTask(preload.task);
        preload.task = nullptr;
        Clear(preload);
        preload.taken = true;
    }
    DropPrefetchedTextureFiles();
}
