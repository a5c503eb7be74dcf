// The seven part instances, the timeline that runs them in their windows, and the debug keys.
#include <utility>

#include "app/demo_app.h"
#include "app/timeline.h"
#include "parts/hall_part.h"
#include "parts/road_part.h"
#include "parts/terrain_part.h"
#include "parts/wire_part.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

// Distance a movement key moves the selected camera node, in scene units.
constexpr float kKeyStep = 5.0f;

// Calls action on the instance of a window (0 to 6), if it exists.
template <typename Action>
static void ForWindowPart(DemoApp& app, int window, Action&& action) {
    auto call = [&](auto* part) {
        if (part) action(*part);
    };
    switch (window) {
        case 0: return call(app.terrain);
        case 1: return call(app.road);
        case 2: return call(app.hall);
        case 3: return call(app.wire1);
        case 4: return call(app.wire2);
        case 5: return call(app.wire3);
        case 6: return call(app.wire4);
        default: return;
    }
}

// Constructs a part into its field, gives it the scenes read ahead (where it takes them) and
// initialises it; false when Init fails (std::bad_alloc when there is no memory for the part itself).
template <typename Part, typename... Args>
static bool MakePart(Part*& field, IDirect3DDevice8* device, UINT width, UINT height, ScenePreloads* preloads,
                     Args&&... args) {
    field = new Part(std::forward<Args>(args)...);
    if constexpr (requires { field->preloads; }) field->preloads = preloads;
    return SUCCEEDED(field->Init(device, width, height));
}

void DemoApp::StartScenePreloads() {
    BeginProcessTweaksEarly();  // the tasks' threads allocate from the start-up heap
    for (const char* file : {"terep2_2.ase", "gomb.ase", "ut.ase", "terem2_1.ase"})
        StartScenePreload(preloads, file, "data/");
}

HRESULT DemoApp::CreateParts() {
    UINT width = backBufferDesc.Width, height = backBufferDesc.Height;
    ScenePreloads* ahead = &preloads;
    HRESULT hr = E_FAIL;
    try {
        hr = [&] {
            if (!MakePart(terrain, device, width, height, ahead)) return E_FAIL;
            if (!MakePart(road, device, width, height, ahead)) return E_FAIL;
            if (!MakePart(hall, device, width, height, ahead)) return E_FAIL;
            if (!MakePart(wire1, device, width, height, ahead, kWire1Row)) return E_FAIL;
            if (!MakePart(wire2, device, width, height, ahead, kWire2Row)) return E_FAIL;
            if (!MakePart(wire3, device, width, height, ahead, kWire3Row)) return E_FAIL;
            if (!MakePart(wire4, device, width, height, ahead, kWire4Row)) return E_FAIL;
            return S_OK;
        }();
    } catch (...) {
        hr = E_FAIL;  // no memory: the parts made so far go with DestroyParts
    }
    FinishScenePreloads(preloads);
    return hr;
}

// The camera whose projection is on the device: the active camera's, and before the first frame
// the last part initialised (wire4 after a whole start-up).
HRESULT DemoApp::RestoreCamera() {
    SceneCamera* camera = activeCamera;
    for (int window = kWindowCount - 1; !camera && window >= 0; --window)
        ForWindowPart(*this, window, [&](auto& part) { camera = part.camera; });
    return camera ? camera->Restore() : S_OK;
}

// Destroys, deletes and empties one part field.
template <typename Part>
static void DropPart(Part*& field) {
    if (!field) return;
    field->Destroy();
    delete field;
    field = nullptr;
}

void DemoApp::DestroyParts() {
    DropPart(terrain);
    DropPart(road);
    DropPart(hall);
    DropPart(wire1);
    DropPart(wire2);
    DropPart(wire3);
    DropPart(wire4);
    activeCamera = nullptr;
}

HRESULT DemoApp::UpdateFrame() {
    WindowChoice choice = ChooseWindow(time);
    if (choice.window < 0) return E_FAIL;
    ForWindowPart(*this, choice.window, [&](auto& part) { part.Update(choice.localTime, &activeCamera); });
    return S_OK;
}

HRESULT DemoApp::RenderFrame() {
    WindowChoice choice = ChooseWindow(time);
    if (choice.window < 0) return S_OK;  // UpdateFrame has failed this frame; nothing to draw
    if (activeCamera) activeCamera->Apply(choice.localTime);
    ForWindowPart(*this, choice.window, [&](auto& part) { part.Render(choice.localTime); });
    device->EndScene();
    return S_OK;
}

// The movement keys: which coordinate of the selected node they change, and by how much.
struct MovementKey {
    WPARAM virtualKey;
    float Vector3::*axis;
    float step;
};
static const MovementKey kMovementKeys[] = {
    {'A', &Vector3::x, -kKeyStep}, {'D', &Vector3::x, kKeyStep},  {'F', &Vector3::y, -kKeyStep},
    {'R', &Vector3::y, kKeyStep},  {'S', &Vector3::z, -kKeyStep}, {'W', &Vector3::z, kKeyStep},
};

void DemoApp::HandleDebugKey(WPARAM virtualKey) {
    if (virtualKey == '1' || virtualKey == '2') {
        cameraMode = virtualKey == '1' ? 1 : 2;
        return;
    }
    if (virtualKey == VK_F1) {
        ToggleFullscreen();  // reports its own failure and closes the program
        return;
    }
    for (const MovementKey& key : kMovementKeys) {
        if (key.virtualKey != virtualKey) continue;
        if (!activeCamera) return;
        GeomObject* node = cameraMode == 1 ? activeCamera->cameraNode : activeCamera->targetNode;
        if (node) node->transform.position.*key.axis += key.step;
        return;
    }
}
