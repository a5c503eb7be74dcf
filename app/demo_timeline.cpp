// The seven part instances, the timeline that runs them in their windows, and the debug keys.
#include <new>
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
    switch (window) {
    case 0: if (app.terrain) action(*app.terrain); break;
    case 1: if (app.road) action(*app.road); break;
    case 2: if (app.hall) action(*app.hall); break;
    case 3: if (app.wire1) action(*app.wire1); break;
    case 4: if (app.wire2) action(*app.wire2); break;
    case 5: if (app.wire3) action(*app.wire3); break;
    case 6: if (app.wire4) action(*app.wire4); break;
    default: break;
    }
}

// Constructs a part into its field and initialises it; false when either fails.
template <typename Part, typename... Args>
static bool MakePart(Part*& field, IDirect3DDevice8* device, UINT width, UINT height, Args&&... args) {
    field = new (std::nothrow) Part(std::forward<Args>(args)...);
    if (!field) return false;
    return SUCCEEDED(field->Init(device, width, height));
}

HRESULT DemoApp::CreateParts() {
    UINT width = backBufferDesc.Width, height = backBufferDesc.Height;
    bool made = MakePart(terrain, device, width, height) && MakePart(road, device, width, height) &&
                MakePart(hall, device, width, height) && MakePart(wire1, device, width, height, kWire1Row) &&
                MakePart(wire2, device, width, height, kWire2Row) &&
                MakePart(wire3, device, width, height, kWire3Row) &&
                MakePart(wire4, device, width, height, kWire4Row);
    return made ? S_OK : E_FAIL;
}

HRESULT DemoApp::RestoreCamera() { return activeCamera ? activeCamera->Restore() : S_OK; }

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

void DemoApp::HandleDebugKey(WPARAM virtualKey) {
    float Vector3::*axis = nullptr;
    float step = kKeyStep;
    switch (virtualKey) {
    case '1': cameraMode = 1; return;
    case '2': cameraMode = 2; return;
    case VK_F1: ToggleFullscreen(); return;
    case 'A': axis = &Vector3::x; step = -kKeyStep; break;
    case 'D': axis = &Vector3::x; break;
    case 'F': axis = &Vector3::y; step = -kKeyStep; break;
    case 'R': axis = &Vector3::y; break;
    case 'S': axis = &Vector3::z; step = -kKeyStep; break;
    case 'W': axis = &Vector3::z; break;
    default: return;
    }
    if (!activeCamera) return;
    GeomObject* node = cameraMode == 1 ? activeCamera->cameraNode : cameraMode == 2 ? activeCamera->targetNode : nullptr;
    if (node) node->transform.position.*axis += step;
}
