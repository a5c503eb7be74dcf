// Image overlays: colour-interpolated quads, optionally textured with the overlay's picture.
#include "parts/image_overlay.h"

#include <utility>

#include "parts/screen_vertex.h"
#include "platform/api/framework_codes.h"
#include "render/texture_loader.h"

// Keeps a table of timed quads and draws those whose window holds the given time, blending each
// from its first colour to its second. Size, picture and vertex buffer are shared by the whole
// table and read at draw time, so SetSize and LoadPicture may come before or after AddEntry.
// Entries draw in the order they were added, later ones on top. Draw also retires entries that are
// over, so time is expected to run forwards.
ImageOverlay::ImageOverlay(IDirect3DDevice8* device_) : device(device_) {}

HRESULT ImageOverlay::SetSize(uint32_t width_, uint32_t height_) {
    width = static_cast<float>(width_);
    height = static_cast<float>(height_);
    return S_OK;
}

HRESULT ImageOverlay::LoadPicture(const String& fileName) {
    // Dropped before the attempt, so a failed reload leaves no picture instead of the previous
    // one.
    picture.reset();
    ComRef<IDirect3DTexture8> loaded;
    if (FAILED(LoadTexture(device, fileName, loaded.put())) || !loaded) return D3DAPPERR_MEDIANOTFOUND;
    picture = std::move(loaded);
    return S_OK;
}

HRESULT ImageOverlay::AddEntry(float start, float end, RGBColor fromColour, RGBColor toColour, bool textured) {
    if (count >= kMaxOverlayEntries) return E_FAIL;
    OverlayEntry& entry = entries[count++];
    entry.start = start;
    entry.end = end;
    // The times are not checked. An entry with end before start is never drawn: once its start is
    // reached its end has passed, and Draw retires it.
    entry.duration = end - start;
    entry.fromColour = fromColour;
    entry.toColour = toColour;
    entry.active = true;
    entry.textured = textured;
    return S_OK;
}

HRESULT ImageOverlay::Draw(float time) {
    for (uint32_t i = 0; i < count; ++i) {
        OverlayEntry& entry = entries[i];
        if (!entry.active) continue;
        if (!(time >= entry.start)) continue;  // not begun (or no time at all)
        if (entry.end < time) {
            entry.active = false;
            continue;
        }
        // At 36 s a 35 to 37 s entry gives f = 0.5. Zero duration takes 1 and avoids dividing by
        // zero.
        float f = entry.duration > 0.0f ? (time - entry.start) / entry.duration : 1.0f;
        // ChannelByte keeps only the low 8 bits, so a colour carried past 1 would wrap round to a
        // small byte.
        if (f > 1.0f) f = 1.0f;
        if (!vertexBuffer && FAILED(device->CreateVertexBuffer(kScreenQuadBytes, D3DUSAGE_WRITEONLY, kScreenVertexFvf,
                                                               D3DPOOL_MANAGED, vertexBuffer.put()))) {
            vertexBuffer.reset();
            return E_FAIL;
        }
        RGBColor c = entry.fromColour + (entry.toColour - entry.fromColour) * f;
        D3DCOLOR diffuse = MakeDiffuse(ChannelByte(c.a), ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b));
        if (FAILED(WriteScreenQuad(vertexBuffer, width, height, diffuse))) continue;
        device->SetStreamSource(0, vertexBuffer, sizeof(ScreenVertex));
        device->SetVertexShader(kScreenVertexFvf);
        device->SetTexture(0, entry.textured ? picture.get() : nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        // The quad lies at z 0, the nearest depth. If written, it would hide a scene drawn
        // afterwards, as WirePart does.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        // These are fixed values, not the ones found on entry; blend factors, texture, stream and
        // vertex format stay as set here.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    return S_OK;
}
