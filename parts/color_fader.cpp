// Colour fades: one quad buffer refilled and drawn for each entry on screen.
#include "parts/color_fader.h"

#include "parts/screen_vertex.h"

// Draws timed full-screen colour fades over the picture. AddFade queues entries up to a fixed
// limit, CreateBuffer makes the one quad they share, and Draw rewrites and draws that quad for
// each running entry in the order added. Without the buffer nothing is drawn, but entries still
// expire.
ColorFader::ColorFader(IDirect3DDevice8* device_, uint32_t width_, uint32_t height_)
    : device(device_), width(width_), height(height_) {}

HRESULT ColorFader::CreateBuffer() {
    if (vertexBuffer) return S_OK;
    if (FAILED(device->CreateVertexBuffer(kScreenQuadBytes, D3DUSAGE_WRITEONLY, kScreenVertexFvf, D3DPOOL_MANAGED,
                                          vertexBuffer.put()))) {
        // Left empty, so a later call tries again.
        vertexBuffer.reset();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT ColorFader::AddFade(float start, float end, RGBColor colour) {
    if (count >= kMaxFades) return E_FAIL;
    FadeEntry& entry = entries[count++];
    entry.start = start;
    entry.end = end;
    entry.duration = end - start;
    entry.colour = colour;
    entry.active = true;
    return S_OK;
}

// The ramp's alpha byte: (time - start) * 255 / duration, truncated; a zero-length entry is opaque.
static uint32_t FadeAlpha(const FadeEntry& entry, float time) {
    // Written as a negation so that NaN also counts as zero length.
    if (!(entry.duration > 0.0f)) return 255;
    // From 2 to 4 seconds, time 3 gives 127.5, hence 127.
    float opacity = (time - entry.start) * 255.0f / entry.duration;
    if (!(opacity > 0.0f)) return 0;
    if (opacity >= 255.0f) return 255;
    return static_cast<uint32_t>(opacity) & 0xFFu;
}

HRESULT ColorFader::Draw(float time) {
    for (uint32_t i = 0; i < count; ++i) {
        FadeEntry& entry = entries[i];
        if (!entry.active) continue;
        if (!(time >= entry.start)) continue;  // not begun (or no time at all)
        // At exactly the end time the entry is still drawn, fully opaque. Past it, the entry is
        // switched off, and a later call with an earlier time skips it.
        if (entry.end < time) {
            entry.active = false;
            continue;
        }
        if (!vertexBuffer) continue;
        D3DCOLOR diffuse = MakeDiffuse(FadeAlpha(entry, time), ChannelByte(entry.colour.r), ChannelByte(entry.colour.g),
                                       ChannelByte(entry.colour.b));
        if (FAILED(WriteScreenQuad(vertexBuffer, static_cast<float>(width), static_cast<float>(height), diffuse)))
            continue;
        device->SetStreamSource(0, vertexBuffer, sizeof(ScreenVertex));
        device->SetVertexShader(kScreenVertexFvf);
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    return S_OK;
}
