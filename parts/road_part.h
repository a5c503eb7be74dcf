// The second part: the road scene through its animated camera, three white flashes around 20 s
// and a closing fade to white over its last second.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

struct SceneCamera;
struct Scene;
struct ScenePreloads;
struct ColorFader;

class RoadPart {
public:
    RoadPart() = default;
    ~RoadPart();
    RoadPart(const RoadPart&) = delete;
    RoadPart& operator=(const RoadPart&) = delete;

    // Loads "data/ut.ase" and sets the camera's projection on the device. E_FAIL when the file
    // cannot be loaded or memory runs out; Destroy releases what was made.
    HRESULT Init(IDirect3DDevice8* device, uint32_t width, uint32_t height);
    // Names this part's camera in *activeCamera and animates the scene.
    HRESULT Update(float localTime, SceneCamera** activeCamera);
    // Clears, begins the scene and draws the scene and the fades; leaves the scene open.
    HRESULT Render(float localTime);
    void Destroy();

    IDirect3DDevice8* device = nullptr;  // not owned
    ScenePreloads* preloads = nullptr;   // not owned; scenes read ahead (render/scene_preload.h)
    SceneCamera* camera = nullptr;
    Scene* scene = nullptr;
    ColorFader* fader = nullptr;
};
