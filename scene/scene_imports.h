// What the ASE reader takes from the layers above it: a texture for each *BITMAP line, a mesh for
// each object whose definition ends, and the camera's place for the two camera nodes. The caller
// of Scene::Load gives them in Scene::imports (render/reader_imports.h has the demo's). A null entry
// leaves its step out, so a scene can be read without a device's textures or meshes.
#pragma once

#include "maths/string_type.h"
#include "platform/api/d3d8.h"

struct GeomObject;
struct Scene;
struct SceneCamera;  // the camera given to Load; the reader reaches it only through the imports

// The two nodes of a scene file's camera object.
enum class CameraNode { kCamera, kTarget };

struct SceneImports {
    // Creates the texture of the file at path (directory + base name of the *BITMAP line), once
    // for each path in a load (scene_textures.h); a failure fails the load with 0x8200000b, or
    // with E_OUTOFMEMORY when the image is larger than the load's texel budget allows. Null:
    // materials keep no texture (textureFile still records the path), and no texture file is
    // opened.
    HRESULT (*loadTexture)(IDirect3DDevice8* device, const String& path, IDirect3DTexture8** texture) = nullptr;
    // Builds scene.currentNode's mesh from the reader's tables; a negative code fails the load.
    // Null: objects keep no mesh and their counts as read.
    HRESULT (*buildMesh)(Scene& scene) = nullptr;
    // Where camera keeps its node of that kind: the reader puts each node it makes there (deleting
    // what was there) and reads it back; the camera owns what it holds. Null: the camera lines go
    // nowhere, as without a camera.
    GeomObject** (*cameraNodeSlot)(SceneCamera* camera, CameraNode node) = nullptr;
};
