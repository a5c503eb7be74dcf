// Headless OpenGL devices on a hidden SDL window.
#include "platform/testing/headless_device.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_window.h"

// Undoes creation in reverse, so the device and d3d go while the window and SDL's video still
// exist. Each step tests its own field, so an object whose creation stopped partway frees just
// what it got.
HeadlessDevice::~HeadlessDevice() {
    if (device) device->Release();
    if (d3d) d3d->Release();
    if (window) SDL_DestroyWindow(reinterpret_cast<SDL_Window*>(window));
    // SDL counts subsystem starts: this takes back one, and video keeps running while another
    // start is outstanding.
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

D3DPRESENT_PARAMETERS HeadlessPresentParameters(UINT width, UINT height, HWND window) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24X8;
    return params;
}

std::unique_ptr<HeadlessDevice> CreateHeadlessDevice(UINT width, UINT height, D3DDEVTYPE type,
                                                     std::optional<GlProfile> profile) {
    auto h = std::make_unique<HeadlessDevice>();
    // The environment's SDL_VIDEODRIVER wins over a default-priority hint.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        h->error = std::string("SDL video: ") + SDL_GetError();
        return h;
    }
    // Set as soon as the start succeeds, so that the destructor balances it on the early returns
    // below too.
    h->videoStarted = true;
    h->d3d = profile ? CreateGlDirect3D(GlProfileChoice{profile}) : Direct3DCreate8(D3D_SDK_VERSION);
    if (!h->d3d) {
        h->error = profile ? std::string("no OpenGL ") + GlProfileName(*profile) : "no OpenGL";
        return h;
    }
    // SDL applies OpenGL attributes when it creates a window, so they have to be set before
    // SDL_CreateWindow.
    GlSetWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("pelmo headless", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        h->error = std::string("SDL window: ") + SDL_GetError();
        return h;
    }
    h->window = reinterpret_cast<HWND>(window);
    D3DPRESENT_PARAMETERS params = HeadlessPresentParameters(width, height, h->window);
    HRESULT hr = h->d3d->CreateDevice(D3DADAPTER_DEFAULT, type, h->window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                      &h->device);
    if (FAILED(hr)) {
        // Keeps ok() false and the destructor from releasing a device that was not made.
        h->device = nullptr;
        h->error = "CreateDevice failed";
        return h;
    }
    h->width = width;
    h->height = height;
    return h;
}

std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice8* device) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface8* surface = nullptr;
    // GetBackBuffer hands over a reference, which the Release at the end gives back whether or not
    // the lock succeeded.
    if (!device || FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) return pixels;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(surface->GetDesc(&desc)) && SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        pixels.resize(size_t(desc.Width) * desc.Height);
        // Rows are copied singly because Pitch may exceed the pixel bytes: at width 640 each copy
        // takes 2560 bytes, while the source advances by Pitch.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.Width],
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, size_t(desc.Width) * 4);
        // The X byte of X8R8G8B8 has no defined value; forcing it makes pixels comparable, so
        // 0x00123456 becomes 0xFF123456.
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        surface->UnlockRect();
    }
    surface->Release();
    return pixels;
}
