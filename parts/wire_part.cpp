// The wire parts: set-up, frame update, drawing and release, configured by the instance's row.
#include "parts/wire_part.h"

#include "maths/rgb_color.h"
#include "parts/color_fader.h"
#include "parts/image_overlay.h"
#include "parts/part_projection.h"
#include "parts/part_scene.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

// Runs a timed part that draws a scene in front of a fading picture, with files and depth range
// taken from the instance's row. Init builds the objects, Update animates the scene, and Render
// puts the picture down first and the scene over it. Destroy can follow a failed Init, since it
// nulls each pointer it frees.
WirePart::~WirePart() { Destroy(); }

HRESULT WirePart::Init(IDirect3DDevice8* device_, uint32_t width, uint32_t height) try {
    device = device_;

    if (FAILED(CreateCameraAndScene(device, row.nearPlane, row.farPlane, WholeNumberAspect(width, height),
                                    row.sceneFile, &camera, &scene)))
        return E_FAIL;

    pictureOverlay = new ImageOverlay(device);
    pictureOverlay->SetSize(width, height);
    // The result is not checked: only the scene file can fail the part, not the picture.
    pictureOverlay->LoadPicture(row.pictureFile);
    const RGBColor clear(0, 0, 0, 0), opaque(0, 0, 0, 1);
    // At 1.5 s alpha is 0.5, or byte 127; it falls back to that at 6 s.
    pictureOverlay->AddEntry(0.0f, 3.0f, clear, opaque, true);
    pictureOverlay->AddEntry(3.0f, 5.0f, opaque, opaque, true);
    pictureOverlay->AddEntry(5.0f, 7.0f, opaque, clear, true);

    fader = new ColorFader(device, width, height);
    fader->CreateBuffer();

    camera->Restore();
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory: what was made goes with Destroy
}

HRESULT WirePart::Update(float localTime, SceneCamera** activeCamera) {
    if (activeCamera) *activeCamera = camera;
    if (scene) scene->Animate(localTime);
    return S_OK;
}

HRESULT WirePart::Render(float localTime) {
    if (!device) return S_OK;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    device->BeginScene();
    // The overlay turns depth writes on again after each quad, which the scene drawn next needs.
    if (pictureOverlay) pictureOverlay->Draw(localTime);  // behind the scene: it writes no depth
    if (scene) scene->Draw();
    if (fader) fader->Draw(localTime);
    return S_OK;
}

void WirePart::Destroy() {
    delete pictureOverlay;
    pictureOverlay = nullptr;
    delete camera;
    camera = nullptr;
    delete scene;
    scene = nullptr;
    delete fader;
    fader = nullptr;
}
