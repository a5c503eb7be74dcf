// The scene reader's imports that the demo gives every Scene it loads: textures through
// LoadTexture, meshes through Scene::BuildMesh, the camera nodes into the SceneCamera given to Load.
// A caller sets them before Scene::Load (scene.imports = kRenderSceneImports) and may clear an entry
// to leave that step out (no textures, for instance).
#pragma once

#include "scene/scene_imports.h"

extern const SceneImports kRenderSceneImports;
