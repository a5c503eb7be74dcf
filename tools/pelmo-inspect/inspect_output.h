// The JSON object that pelmo-inspect prints for one load (its format is in README.md): what was
// read, and every object matrix and camera view at the times asked for.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/api/d3d8.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

struct Inspection {
    HRESULT result = S_OK;                           // the load's result
    bool texturesSkipped = false;                    // loaded without opening texture files
    std::vector<float> times;                        // the --at values, in order
    std::vector<std::vector<D3DMATRIX>> matrices;    // per object, per time: transform.matrix after Animate
    bool cameraPresent = false;                      // the reader handed both nodes to the camera
    std::vector<std::pair<Vector3, Vector3>> views;  // per time: eye and target after Apply
};

// Evaluates scene and camera at every time of inspection.times and fills the rest of inspection.
void EvaluateInspection(Scene& scene, SceneCamera& camera, Inspection& inspection);

// The whole JSON text, ending in a line break.
std::string InspectionJson(Scene& scene, const Inspection& inspection);
