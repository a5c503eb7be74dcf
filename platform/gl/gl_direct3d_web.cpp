// Direct3DCreate8 in a web page: one adapter (the screen the browser reports), the hardware device
// as WebGL 2 on the page's canvas ("#canvas", the window of the web framework) drawing through the
// shader device's OpenGL ES 3.0 path. There is no reference rasterizer (D3DERR_NOTAVAILABLE).
#include <emscripten/html5.h>

#include <new>
#include <string>

#include "platform/device/memory_resources.h"
#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_device.h"

namespace {

// Probed by Init and drawn on by CreateDevice when the caller names no window of its own.
constexpr const char* kPageCanvas = "#canvas";

class WebDirect3D : public RefCounted<IDirect3D8> {
public:
    // Makes a context only to read its limits into hal. The context is a local and goes away on
    // return, so CreateDevice has to make another for the device. A missing context, a failed
    // query or a profile other than ES makes Direct3DCreate8 return null.
    bool Init() {
        std::string error;
        std::unique_ptr<GlContext> context = CreateCanvasGlContext(kPageCanvas, &error);
        return context && QueryGlCaps(&hal) && hal.profile == GlProfile::Es;
    }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
        int width = 0, height = 0;
        // Each side falls back by itself: a reported 0 x 900 gives 640 x 900. The refresh rate and
        // format are fixed values, not read from the browser.
        emscripten_get_screen_size(&width, &height);
        *mode = {width > 0 ? UINT(width) : 640u, height > 0 ? UINT(height) : 480u, 60, D3DFMT_X8R8G8B8};
        return S_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
        if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
        // Returns before caps is touched, so a refused type leaves the caller's structure as it
        // was.
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        *caps = D3DCAPS8{};
        caps->DeviceType = type;
        caps->AdapterOrdinal = 0;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        // These limits come from the probe context in Init, not from the context of a device made
        // later.
        caps->MaxUserClipPlanes = DWORD(hal.maxClipPlanes);
        caps->MaxTextureWidth = caps->MaxTextureHeight = DWORD(hal.maxTextureSize);
        return S_OK;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthFormat) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        auto colour = [](D3DFORMAT f) {
            return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
        };
        if (!colour(adapterFormat) || !colour(renderTargetFormat)) return D3DERR_NOTAVAILABLE;
        // As on the desktop: the device's own depth buffer is 24-bit depth with 8 bits of stencil.
        if (depthFormat == D3DFMT_D24X8 || depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D16) return S_OK;
        return D3DERR_NOTAVAILABLE;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice8** device) override {
        // Checked apart from the other arguments so that the caller's pointer can be cleared
        // first; each failure below then leaves it null.
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        HWND hwnd = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
        // A window handle here is a pointer to a CSS selector string, not a window object.
        // hDeviceWindow wins over focusWindow, and with both null the page's canvas is used.
        const char* selector = hwnd ? reinterpret_cast<const char*>(hwnd) : kPageCanvas;
        std::string error;
        std::unique_ptr<GlContext> context = CreateCanvasGlContext(selector, &error);
        if (!context) return D3DERR_NOTAVAILABLE;
        // The context's ownership passes to the device here; on the earlier returns there is none
        // to free.
        return CreateGlDevice(std::move(context), *params, device);
    }

private:
    GlCaps hal;
};

}  // namespace

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    auto* d3d = new (std::nothrow) WebDirect3D();
    if (!d3d) return nullptr;
    // The object is reference counted, so a failed one is given up through Release, not delete.
    if (!d3d->Init()) {
        d3d->Release();
        return nullptr;
    }
    return d3d;
}
