// A part's camera and scene, made the same way by every part.
#include "parts/part_scene.h"

#include <new>

#include "parts/part_projection.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

HRESULT CreateCameraAndScene(IDirect3DDevice8* device, float nearPlane, float farPlane, float aspect,
                             const char* sceneFile, SceneCamera** camera, Scene** scene) {
    *camera = new (std::nothrow) SceneCamera(device);
    if (!*camera) return E_FAIL;
    (*camera)->SetProjection(nearPlane, farPlane, kPartFovDegrees, aspect);

    *scene = new (std::nothrow) Scene(device);
    if (!*scene) return E_FAIL;
    if (FAILED((*scene)->Load(sceneFile, "data/", *camera))) return E_FAIL;
    return S_OK;
}
