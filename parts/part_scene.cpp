// A part's camera and scene, made the same way by every part.
#include "parts/part_scene.h"

#include "parts/part_projection.h"
#include "render/scene_camera.h"
#include "render/scene_preload.h"
#include "scene/scene.h"

HRESULT CreateCameraAndScene(IDirect3DDevice8* device, float nearPlane, float farPlane, float aspect,
                             const char* sceneFile, SceneCamera** camera, Scene** scene, ScenePreloads* preloads) try {
    *camera = new SceneCamera(device);
    (*camera)->SetProjection(nearPlane, farPlane, kPartFovDegrees, aspect);

    if (FAILED(LoadPartScene(preloads, device, sceneFile, "data/", *camera, scene))) return E_FAIL;
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory: what was made is the caller's to destroy
}
