// The scene's animation as one glTF animation: every object, camera and target track evaluated by
// pelmo's own code at sample times, written as LINEAR channels.
//
// Samples: every 1 / rate seconds from 0 to the animation's length, and every key time besides
// (for objects at each repeat of their loop), so the values at key times are exact. Objects
// repeat over the scene's loop (Scene::Animate): at each loop boundary a sample just before it
// keeps the end of the loop and the boundary itself starts again. The camera does not repeat.
#pragma once

#include <vector>

#include "render/scene_camera.h"
#include "scene/scene.h"
#include "tools/pelmo-export/export_options.h"
#include "tools/pelmo-export/gltf_document.h"
#include "tools/pelmo-export/scene_export.h"

// objectNodes: the glTF node of each scene object, in table order; cameraNode and targetNode -1
// without a camera.
void ExportAnimation(Scene& scene, SceneCamera& camera, const ExportOptions& options,
                     const std::vector<int>& objectNodes, int cameraNode, int targetNode, GltfDocument& document,
                     ExportResult& result);
