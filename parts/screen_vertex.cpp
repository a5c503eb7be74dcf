// Filling the full-screen quad shared by the colour fades and the image overlays.
#include "parts/screen_vertex.h"

#include <cstring>

uint32_t ChannelByte(float value) {
    float scaled = value * 255.0f;
    // Outside the int32 range (or NaN) the conversion has no defined result.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

void FillScreenQuad(ScreenVertex quad[4], float width, float height, D3DCOLOR diffuse) {
    quad[0] = {0.0f, 0.0f, 0.0f, 1.0f, diffuse, 0.0f, 0.0f};
    quad[1] = {width, 0.0f, 0.0f, 1.0f, diffuse, 1.0f, 0.0f};
    quad[2] = {0.0f, height, 0.0f, 1.0f, diffuse, 0.0f, 1.0f};
    quad[3] = {width, height, 0.0f, 1.0f, diffuse, 1.0f, 1.0f};
}

HRESULT WriteScreenQuad(IDirect3DVertexBuffer8* buffer, float width, float height, D3DCOLOR diffuse) {
    BYTE* data = nullptr;
    HRESULT hr = buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    if (!data) {
        buffer->Unlock();
        return E_FAIL;
    }
    ScreenVertex quad[4];
    FillScreenQuad(quad, width, height, diffuse);
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    return S_OK;
}
