// TerrainPart: set-up, frame update, drawing and release of the opening part.
#include "parts/terrain_part.h"

#include "maths/rgb_color.h"
#include "parts/image_overlay.h"
#include "parts/part_projection.h"
#include "parts/part_scene.h"
#include "parts/rotating_model.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

// Runs a timed part that combines an animated scene, a separately loaded spinning model and two
// overlays, all driven by the same local time. Render draws the scene, the model, the flash and
// then the opening black, so the overlays cover what came before. Overlay entries switch off for
// good once their end has passed, so local time has to run forward.
TerrainPart::~TerrainPart() { Destroy(); }

HRESULT TerrainPart::Init(IDirect3DDevice8* device_, uint32_t width, uint32_t height) try {
    device = device_;

    if (FAILED(CreateCameraAndScene(device, 1.0f, 1000.0f, WholeNumberAspect(width, height), "terep2_2.ase", &camera,
                                    &scene, preloads)))
        return E_FAIL;

    model = new RotatingModel(device);
    // Set before Load, which passes it on to the scene loader.
    model->preloads = preloads;
    if (FAILED(model->Load("gomb.ase", "data/"))) return E_FAIL;
    // Replaces the place that Load has just set.
    model->position = Vector3(500.0f, -300.0f, -400.0f);

    // The two whites differ only in alpha, so the flash gains opacity without passing through
    // grey: at 77.05 s it is about half opaque.
    const RGBColor clearWhite(1, 1, 1, 0), white(1, 1, 1, 1);
    flashOverlay = new ImageOverlay(device);
    flashOverlay->SetSize(width, height);
    flashOverlay->AddEntry(77.0f, 77.1f, clearWhite, white, false);
    flashOverlay->AddEntry(77.1f, 77.6f, white, white, false);

    const RGBColor black(0, 0, 0, 1), clearBlack(0, 0, 0, 0);
    openingOverlay = new ImageOverlay(device);
    openingOverlay->AddEntry(0.0f, 8.0f, black, black, false);
    // Starts where the solid black ends, which leaves no gap; at 11 s the black is about half
    // opaque.
    openingOverlay->AddEntry(8.0f, 14.0f, black, clearBlack, false);
    openingOverlay->SetSize(width, height);

    camera->Restore();
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory: what was made goes with Destroy
}

HRESULT TerrainPart::Update(float localTime, SceneCamera** activeCamera) {
    if (activeCamera) *activeCamera = camera;
    if (scene) scene->Animate(localTime);
    if (model) model->Update(localTime);
    return S_OK;
}

HRESULT TerrainPart::Render(float localTime) {
    if (!device) return S_OK;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    device->BeginScene();
    if (scene) scene->Draw();
    if (model) model->Draw();
    if (flashOverlay) flashOverlay->Draw(localTime);
    if (openingOverlay) openingOverlay->Draw(localTime);
    return S_OK;
}

// The pointers are nulled, so a repeated call, such as the destructor's, deletes nothing twice.
void TerrainPart::Destroy() {
    delete openingOverlay;
    openingOverlay = nullptr;
    delete scene;
    scene = nullptr;
    delete flashOverlay;
    flashOverlay = nullptr;
    delete camera;
    camera = nullptr;
    delete model;
    model = nullptr;
}
