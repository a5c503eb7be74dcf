// Timed full-screen quads drawn in front of or behind a part's scene: each entry blends from one
// colour to another across its window, plain or showing the overlay's one picture.
#pragma once

#include <cstdint>

#include "maths/rgb_color.h"
#include "maths/string_type.h"
#include "platform/api/com_ref.h"
#include "platform/api/d3d8.h"

constexpr uint32_t kMaxOverlayEntries = 200;

struct OverlayEntry {
    float start = 0.0f;     // part-local seconds at which the entry begins (fromColour)
    float end = 0.0f;       // part-local seconds at which it ends (toColour)
    float duration = 0.0f;  // end - start
    RGBColor fromColour;
    RGBColor toColour;
    bool active = false;    // false for good once the time has passed end
    bool textured = false;  // the picture is bound while the entry is drawn
};

struct ImageOverlay {
    IDirect3DDevice8* device = nullptr;  // not owned
    ComRef<IDirect3DTexture8> picture;   // empty until LoadPicture succeeds
    float width = 0.0f, height = 0.0f;   // covered area in pixels
    OverlayEntry entries[kMaxOverlayEntries];
    uint32_t count = 0;
    ComRef<IDirect3DVertexBuffer8> vertexBuffer;  // made at the first drawn entry, then refilled

    explicit ImageOverlay(IDirect3DDevice8* device);
    ImageOverlay(const ImageOverlay&) = delete;
    ImageOverlay& operator=(const ImageOverlay&) = delete;

    HRESULT SetSize(uint32_t width, uint32_t height);
    // Loads the picture file (path relative to the working directory). 0x8200000B when it cannot
    // be loaded; the picture then stays empty and textured entries are drawn untextured.
    HRESULT LoadPicture(const String& fileName);
    // Appends an entry; E_FAIL with nothing added when the table is full.
    HRESULT AddEntry(float start, float end, RGBColor fromColour, RGBColor toColour, bool textured);
    // Draws every entry whose window holds time (part-local seconds), inside the scene, with depth
    // writes off. E_FAIL at once when the quad's buffer cannot be created: the remaining entries are
    // neither drawn nor switched off in this call. An entry that cannot be written (buffer refuses
    // its lock) is skipped. An entry whose start equals its end shows toColour at that time.
    HRESULT Draw(float time);
};
