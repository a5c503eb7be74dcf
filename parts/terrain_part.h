// The opening part: the terrain scene through its animated camera, the spinning model standing in
// it, an opening black that fades away by 14 s and a closing white flash from 77 s.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

struct SceneCamera;
struct Scene;
struct ScenePreloads;
struct RotatingModel;
struct ImageOverlay;

class TerrainPart {
public:
    TerrainPart() = default;
    ~TerrainPart();
    TerrainPart(const TerrainPart&) = delete;
    TerrainPart& operator=(const TerrainPart&) = delete;

    // Loads "data/terep2_2.ase" and "data/gomb.ase" and sets the camera's projection on the device.
    // E_FAIL when a file cannot be loaded or memory runs out; Destroy releases what was made.
    HRESULT Init(IDirect3DDevice8* device, uint32_t width, uint32_t height);
    // Names this part's camera in *activeCamera and animates the scene and the model.
    HRESULT Update(float localTime, SceneCamera** activeCamera);
    // Clears, begins the scene and draws scene, model, flash and opening black; leaves the scene open.
    HRESULT Render(float localTime);
    void Destroy();

    IDirect3DDevice8* device = nullptr;  // not owned
    ScenePreloads* preloads = nullptr;   // not owned; scenes read ahead (render/scene_preload.h)
    SceneCamera* camera = nullptr;
    Scene* scene = nullptr;
    RotatingModel* model = nullptr;
    ImageOverlay* flashOverlay = nullptr;
    ImageOverlay* openingOverlay = nullptr;
};
