// Scenes read ahead on background tasks while the window and the device start. The reader runs on
// a memory device of the task's own (platform/api/null_device.h: the meshes are built there),
// without its trace, and notes the path of each texture it asks for, decoding the image there
// (platform/api/texture_prefetch.h). The device work is left for the thread that owns the
// device, when a part takes its scene: the textures made in the file's order from the decoded
// images, the meshes copied onto the device.
//
// What the user meets is what Scene::Load gives: a scene whose file does not open is not read
// ahead, nothing read ahead says anything, and a scene that cannot be taken as read (a failed
// read, a texture not decoded ahead, past the texel budget or not made, a failed copy) is loaded by
// Scene::Load after all, so that the messages on standard error and the trace in log.txt are its
// own. The textures are taken through the reader's own texture sharing and budget
// (scene/scene_textures.h), so that a scene is taken only where Scene::Load would succeed. Only scenes read ahead skip
// the trace: the demo reads its last scene without a preload, and each Scene::Load starts log.txt anew, so log.txt ends
// as it always did.
#pragma once

#include <vector>

#include "maths/string_type.h"
#include "platform/api/background_task.h"
#include "platform/api/com_ref.h"
#include "platform/api/d3d8.h"

struct Scene;
struct SceneCamera;

// One scene read ahead, and its task.
struct ScenePreload {
    String file;                               // as Scene::Load takes it, in directory
    String directory;                          // with its trailing separator
    IDirect3DDevice8* memoryDevice = nullptr;  // owned; the scene's meshes live there until taken
    Scene* scene = nullptr;                    // owned until taken
    SceneCamera* camera = nullptr;             // owned; holds the file's camera nodes
    // A stand-in texture (on the memory device) for each texture the reader asked for, and its path,
    // in the file's order; a material holding stand-in i gets texture i when the scene is taken.
    std::vector<ComRef<IDirect3DTexture8>> standIns;
    std::vector<String> texturePaths;
    HRESULT result = E_FAIL;  // of the read, once the task has run
    BackgroundTask* task = nullptr;
    bool taken = false;
};

constexpr int kMaxScenePreloads = 8;

struct ScenePreloads {
    ScenePreload entries[kMaxScenePreloads];
    int count = 0;
};

// Starts reading directory + file ahead: true when started (or read at once, without threads);
// false when it is left to Scene::Load (the file does not open, no room, no task, no memory).
bool StartScenePreload(ScenePreloads& preloads, const String& file, const String& directory);

// What CreateCameraAndScene does with a scene: a new Scene on device, with the demo's imports,
// loaded from directory + file with camera, into *scene (also when it fails: the caller deletes
// it). It comes from its preload when one was started for it (waited for here), else, and where
// the preload cannot be taken as read, from Scene::Load. Returns Scene::Load's result.
HRESULT LoadPartScene(ScenePreloads* preloads, IDirect3DDevice8* device, const String& file, const String& directory,
                      SceneCamera* camera, Scene** scene);

// Waits for every task and frees what no part took, and the images decoded ahead.
void FinishScenePreloads(ScenePreloads& preloads);
