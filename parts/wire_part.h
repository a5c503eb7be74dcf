// The four closing parts: a scene drawn over a full-screen picture that fades in over 3 s, holds
// for 2 and fades out over the last 2. Wire1Part and Wire2Part share one implementation; each
// instance takes its scene file, picture and depth range from its row.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

struct SceneCamera;
struct Scene;
struct ColorFader;
struct ImageOverlay;

// What tells the four instances apart.
struct WirePartRow {
    const char* sceneFile;    // in "data/"
    const char* pictureFile;  // relative to the working directory
    float nearPlane;
    float farPlane;
};

constexpr WirePartRow kWire1Row{"wire1.ase", "data/szolthozzank.bmp", 1.0f, 1000.0f};
constexpr WirePartRow kWire2Row{"wire2.ase", "data/demot.bmp", 0.1f, 5000.0f};
constexpr WirePartRow kWire3Row{"wire3.ase", "data/koorrra.bmp", 0.1f, 5000.0f};
constexpr WirePartRow kWire4Row{"wire4.ase", "data/asztan.bmp", 0.1f, 5000.0f};

class WirePart {
public:
    explicit WirePart(const WirePartRow& row_) : row(row_) {}
    ~WirePart();
    WirePart(const WirePart&) = delete;
    WirePart& operator=(const WirePart&) = delete;

    // Loads the row's scene and picture and sets the camera's projection on the device. E_FAIL
    // when the scene cannot be loaded or memory runs out; Destroy releases what was made.
    HRESULT Init(IDirect3DDevice8* device, uint32_t width, uint32_t height);
    // Names this part's camera in *activeCamera and animates the scene.
    HRESULT Update(float localTime, SceneCamera** activeCamera);
    // Clears, begins the scene and draws picture, scene and fades; leaves the scene open.
    HRESULT Render(float localTime);
    void Destroy();

    WirePartRow row;
    IDirect3DDevice8* device = nullptr;  // not owned
    SceneCamera* camera = nullptr;
    Scene* scene = nullptr;
    ColorFader* fader = nullptr;  // holds no fades
    ImageOverlay* pictureOverlay = nullptr;
};

class Wire1Part : public WirePart {
public:
    using WirePart::WirePart;
};

class Wire2Part : public WirePart {
public:
    using WirePart::WirePart;
};
