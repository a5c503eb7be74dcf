// HallPart: set-up, frame update, drawing and release of the hall part.
#include "parts/hall_part.h"

#include "maths/rgb_color.h"
#include "parts/color_fader.h"
#include "parts/image_overlay.h"
#include "parts/part_projection.h"
#include "parts/part_scene.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

HallPart::~HallPart() { Destroy(); }

// The pointers are overwritten without freeing what they held, so a second call needs Destroy
// first. A failure part-way leaves the members made so far in place.
HRESULT HallPart::Init(IDirect3DDevice8* device_, uint32_t width, uint32_t height) try {
    device = device_;

    if (FAILED(CreateCameraAndScene(device, 1.0f, 1000.0f, RealAspect(width, height), "terem2_1.ase", &camera, &scene,
                                    preloads)))
        return E_FAIL;

    fader = new ColorFader(device, width, height);
    // The result is not checked: without its buffer the fader skips its entries, and the part
    // still runs.
    fader->CreateBuffer();

    openingOverlay = new ImageOverlay(device);
    openingOverlay->SetSize(width, height);
    openingOverlay->AddEntry(0.0f, 12.0f, RGBColor(1, 1, 1, 1), RGBColor(1, 1, 1, 0), false);

    camera->Restore();
    // The eye and target stay here as long as the file gives the nodes no position track.
    if (camera->cameraNode) camera->cameraNode->transform.position = Vector3(0.0f, 60.0f, 0.0f);
    // The target has the eye's height, 60, and lies 20 units along +z, so the view starts out
    // level.
    if (camera->targetNode) camera->targetNode->transform.position = Vector3(0.0f, 60.0f, 20.0f);

    pictureOverlay = new ImageOverlay(device);
    pictureOverlay->SetSize(width, height);
    pictureOverlay->LoadPicture("data/istenkep2.bmp");
    const RGBColor clear(0, 0, 0, 0), opaque(0, 0, 0, 1);
    // The three entries meet at 37 and 45 seconds, each starting with the colour the one before
    // ended on. Only alpha differs between the two colours.
    pictureOverlay->AddEntry(35.0f, 37.0f, clear, opaque, true);
    pictureOverlay->AddEntry(37.0f, 45.0f, opaque, opaque, true);
    pictureOverlay->AddEntry(45.0f, 47.0f, opaque, clear, true);
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory: what was made goes with Destroy
}

HRESULT HallPart::Update(float localTime, SceneCamera** activeCamera) {
    if (activeCamera) *activeCamera = camera;
    if (scene) scene->Animate(localTime);
    return S_OK;
}

// Later draws cover earlier ones, so the scene comes first and the picture overlay last.
HRESULT HallPart::Render(float localTime) {
    if (!device) return S_OK;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    device->BeginScene();
    if (scene) scene->Draw();
    if (fader) fader->Draw(localTime);
    if (openingOverlay) openingOverlay->Draw(localTime);
    if (pictureOverlay) pictureOverlay->Draw(localTime);
    return S_OK;
}

// Nulling each pointer lets the destructor run this again after an explicit call, and makes Update
// and Render skip the freed objects.
void HallPart::Destroy() {
    delete scene;
    scene = nullptr;
    delete fader;
    fader = nullptr;
    delete camera;
    camera = nullptr;
    delete openingOverlay;
    openingOverlay = nullptr;
    delete pictureOverlay;
    pictureOverlay = nullptr;
}
