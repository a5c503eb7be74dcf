// The demo's application object: window and device settings, the music, the seven part
// instances, the timeline and the debug camera keys.
// Lifecycle slots live in demo_app.cpp; part creation, the timeline and the keys in demo_timeline.cpp.
#pragma once

#include <cstdint>

#include "platform/api/bass.h"
#include "platform/api/d3d_application.h"
#include "render/scene_preload.h"

struct SceneCamera;
class TerrainPart;
class RoadPart;
class HallPart;
class Wire1Part;
class Wire2Part;

class DemoApp : public D3DApplication {
public:
    DemoApp();
    ~DemoApp() override;

    HRESULT AcceptDevice(D3DCAPS8* caps, DWORD behaviour, D3DFORMAT adapterFormat, UINT adapter,
                         D3DDEVTYPE deviceType) override;
    HRESULT InitOnce() override;
    HRESULT CreateDeviceResources() override;
    HRESULT ResetDeviceResources() override;
    HRESULT UpdateFrame() override;
    HRESULT RenderFrame() override;
    HRESULT LoseDeviceResources() override;
    HRESULT DestroyDeviceResources() override;
    HRESULT Shutdown() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The part instances: created and initialised in timeline order (E_FAIL when an Init fails),
    // the projection restored after a reset (the active camera's, or before the first frame the
    // last part initialised, whose projection start-up left on the device), destroyed in creation
    // order.
    HRESULT CreateParts();
    // Starts reading the large scenes ahead (terrain, model, road, hall: render/scene_preload.h),
    // before Create, so that they are read while the window and the device start; the parts take
    // them as they are created. The wire parts' small scenes, the last read, are loaded as they
    // come, so log.txt holds the last scene's trace as it always did. Without this call every
    // scene is loaded as its part is created. What is not taken goes once the parts are made.
    void StartScenePreloads();
    HRESULT RestoreCamera();
    void DestroyParts();
    void HandleDebugKey(WPARAM virtualKey);

    // Where the music file and the scenes are looked for (relative to the working directory).
    const char* musicFile = "data/valdrin.mp3";

    HSTREAM music = 0;
    SceneCamera* activeCamera = nullptr;  // not owned
    TerrainPart* terrain = nullptr;
    RoadPart* road = nullptr;
    HallPart* hall = nullptr;
    Wire1Part* wire1 = nullptr;
    Wire2Part* wire2 = nullptr;
    Wire2Part* wire3 = nullptr;
    Wire1Part* wire4 = nullptr;
    uint32_t cameraMode = 1;  // 1: keys move the camera node, 2: the target node
    ScenePreloads preloads;
};
