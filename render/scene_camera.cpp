// The scene camera: the file's camera and target nodes (evaluated without looping) give the view;
// the part's projection parameters give the projection.
#include "render/scene_camera.h"

#include "scene/scene.h"

SceneCamera::SceneCamera(IDirect3DDevice8* device_) : device(device_) {}

SceneCamera::~SceneCamera() {
    delete cameraNode;
    cameraNode = nullptr;
    delete targetNode;
    targetNode = nullptr;
}

HRESULT SceneCamera::SetProjection(float nearPlane_, float farPlane_, float fovDegrees_, float aspect_) {
    nearPlane = nearPlane_;
    farPlane = farPlane_;
    fovDegrees = fovDegrees_;
    aspect = aspect_;
    return S_OK;
}

HRESULT SceneCamera::Restore() {
    view.SetPerspective(DegToRad(fovDegrees), aspect, nearPlane, farPlane);
    if (device) device->SetTransform(D3DTS_PROJECTION, &view.GetProjMatrix());
    return S_OK;
}

HRESULT SceneCamera::Apply(float seconds) {
    // Without both nodes (a scene with no camera object) the view stays as it was.
    if (!cameraNode || !targetNode) return S_OK;
    cameraNode->transform.Evaluate(seconds);
    targetNode->transform.Evaluate(seconds);
    const Vector3& eye = cameraNode->transform.position;
    const Vector3& at = targetNode->transform.position;
    view.SetView({eye.x, eye.y, eye.z}, {at.x, at.y, at.z}, {0.0f, 1.0f, 0.0f});
    if (device) device->SetTransform(D3DTS_VIEW, &view.GetViewMatrix());
    return S_OK;
}
