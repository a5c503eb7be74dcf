// The third part: the hall scene from a fixed eye point, opening on white that fades to the scene
// and showing a full-screen picture from 35 to 47 s.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

struct SceneCamera;
struct Scene;
struct ScenePreloads;
struct ColorFader;
struct ImageOverlay;

class HallPart {
public:
    HallPart() = default;
    ~HallPart();
    HallPart(const HallPart&) = delete;
    HallPart& operator=(const HallPart&) = delete;

    // Loads "data/terem2_1.ase" and "data/istenkep2.bmp", places the camera at (0, 60, 0) looking
    // towards (0, 60, 20) and sets its projection (real aspect) on the device. E_FAIL when the scene
    // cannot be loaded or memory runs out; Destroy releases what was made.
    HRESULT Init(IDirect3DDevice8* device, uint32_t width, uint32_t height);
    // Names this part's camera in *activeCamera and animates the scene.
    HRESULT Update(float localTime, SceneCamera** activeCamera);
    // Clears, begins the scene and draws scene, fades, opening white and picture; leaves the scene open.
    HRESULT Render(float localTime);
    void Destroy();

    IDirect3DDevice8* device = nullptr;  // not owned
    ScenePreloads* preloads = nullptr;   // not owned; scenes read ahead (render/scene_preload.h)
    SceneCamera* camera = nullptr;
    Scene* scene = nullptr;
    ColorFader* fader = nullptr;  // holds no fades
    ImageOverlay* openingOverlay = nullptr;
    ImageOverlay* pictureOverlay = nullptr;
};
