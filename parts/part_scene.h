// The first steps of every part's set-up: its camera with its projection, then its scene.
#pragma once

#include "platform/api/d3d8.h"

struct Scene;
struct SceneCamera;
struct ScenePreloads;

// Creates *camera and gives it its projection (45 degree field of view), then creates *scene and
// loads sceneFile from "data/" through the camera (from its read ahead in preloads when there is
// one, render/scene_preload.h). E_FAIL when an allocation or the load fails; whatever was made
// stays in *camera and *scene for the part's Destroy.
HRESULT CreateCameraAndScene(IDirect3DDevice8* device, float nearPlane, float farPlane, float aspect,
                             const char* sceneFile, SceneCamera** camera, Scene** scene,
                             ScenePreloads* preloads = nullptr);
