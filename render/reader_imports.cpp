// The demo's scene imports: the texture loader, the mesh builder and the scene camera's node slots.
#include "render/reader_imports.h"

#include "render/scene_camera.h"
#include "render/texture_loader.h"
#include "scene/scene.h"

namespace {

HRESULT BuildSceneMesh(Scene& scene) { return scene.BuildMesh(); }

GeomObject** SceneCameraNodeSlot(SceneCamera* camera, CameraNode node) {
    return node == CameraNode::kCamera ? &camera->cameraNode : &camera->targetNode;
}

}  // namespace

const SceneImports kRenderSceneImports = {LoadTexture, BuildSceneMesh, SceneCameraNodeSlot};
