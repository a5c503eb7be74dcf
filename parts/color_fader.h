// Timed full-screen colour fades drawn over a part's picture: each entry ramps a quad of its
// colour from transparent at its start to opaque at its end, then switches off for good.
#pragma once

#include <cstdint>

#include "maths/rgb_color.h"
#include "platform/api/com_ref.h"
#include "platform/api/d3d8.h"

constexpr uint32_t kMaxFades = 200;

struct FadeEntry {
    float start = 0.0f;     // part-local seconds at which the fade begins (alpha 0)
    float end = 0.0f;       // part-local seconds at which it is opaque (alpha 255)
    float duration = 0.0f;  // end - start
    RGBColor colour;        // red, green and blue are used; alpha comes from the time ramp
    bool active = false;    // false for good once the time has passed end
};

struct ColorFader {
    IDirect3DDevice8* device = nullptr;           // not owned
    ComRef<IDirect3DVertexBuffer8> vertexBuffer;  // one quad, refilled per drawn entry
    uint32_t width = 0, height = 0;               // covered area in pixels
    FadeEntry entries[kMaxFades];
    uint32_t count = 0;

    ColorFader(IDirect3DDevice8* device, uint32_t width, uint32_t height);
    ColorFader(const ColorFader&) = delete;
    ColorFader& operator=(const ColorFader&) = delete;

    // Creates the quad's vertex buffer (112 bytes, write-only, 0x144, managed). E_FAIL when refused.
    HRESULT CreateBuffer();
    // Appends an entry; E_FAIL with nothing added when the table is full.
    HRESULT AddFade(float start, float end, RGBColor colour);
    // Draws every entry whose window holds time (part-local seconds), inside the scene. An entry
    // whose start equals its end is drawn opaque at that time. Without a buffer, or when it cannot
    // be locked, the entry is not drawn.
    HRESULT Draw(float time);
};
