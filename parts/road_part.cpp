// RoadPart: set-up, frame update, drawing and release of the road part.
#include "parts/road_part.h"

#include "maths/rgb_color.h"
#include "parts/color_fader.h"
#include "parts/part_projection.h"
#include "parts/part_scene.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

// Runs one timed part: Init builds the camera, the scene and then the fades, and each frame Update
// poses the scene for a local time before Render draws it. Render draws the fades after the scene
// so that they cover it. When Init fails, what it made stays in the members until Destroy or the
// destructor frees it.
RoadPart::~RoadPart() { Destroy(); }

HRESULT RoadPart::Init(IDirect3DDevice8* device_, uint32_t width, uint32_t height) try {
    device = device_;

    // The aspect is cut to a whole number: 1920 x 1080 gives 1, 2560 x 1080 gives 2.
    if (FAILED(CreateCameraAndScene(device, 1.0f, 1000.0f, WholeNumberAspect(width, height), "ut.ase", &camera, &scene,
                                    preloads)))
        return E_FAIL;

    fader = new ColorFader(device, width, height);
    fader->CreateBuffer();
    const RGBColor white(1, 1, 1, 1);
    fader->AddFade(29.4f, 30.4f, white);  // the closing white, ending with the part
    fader->AddFade(20.0f, 20.1f, white);
    fader->AddFade(20.7f, 20.8f, white);
    fader->AddFade(21.4f, 21.5f, white);

    camera->Restore();
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory: what was made goes with Destroy
}

HRESULT RoadPart::Update(float localTime, SceneCamera** activeCamera) {
    if (activeCamera) *activeCamera = camera;
    if (scene) scene->Animate(localTime);
    return S_OK;
}

HRESULT RoadPart::Render(float localTime) {
    if (!device) return S_OK;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    device->BeginScene();
    if (scene) scene->Draw();
    if (fader) fader->Draw(localTime);
    return S_OK;
}

// Nulling each pointer lets the destructor run this again without a double delete.
void RoadPart::Destroy() {
    delete scene;
    scene = nullptr;
    delete camera;
    camera = nullptr;
    delete fader;
    fader = nullptr;
}
