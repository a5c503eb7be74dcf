// A part's camera: the scene file's camera and target nodes (owned) and the part's projection.
#pragma once

#include "platform/api/d3d8.h"
#include "platform/api/look_at_camera.h"

struct GeomObject;

struct SceneCamera {
    IDirect3DDevice8* device = nullptr;  // not owned
    GeomObject* cameraNode = nullptr;    // owned
    GeomObject* targetNode = nullptr;    // owned
    LookAtCamera view;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovDegrees = 45.0f;  // vertical
    float aspect = 1.0f;

    explicit SceneCamera(IDirect3DDevice8* device);
    ~SceneCamera();
    SceneCamera(const SceneCamera&) = delete;
    SceneCamera& operator=(const SceneCamera&) = delete;

    HRESULT SetProjection(float nearPlane, float farPlane, float fovDegrees, float aspect);
    HRESULT Restore();             // sets the projection on the device
    HRESULT Apply(float seconds);  // evaluates both nodes (not looped) and sets the view
};
