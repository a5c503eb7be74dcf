// The device list and the presentation parameters.
#include "platform/framework/device_choice.h"

namespace {

// Depth-stencil formats in the order they are tried, with their depth and stencil bits.
struct DepthFormat {
    D3DFORMAT format;
    DWORD depthBits;
    DWORD stencilBits;
};
// The first entry that meets both minimums and passes the device's check wins, so order is
// preference. With minDepthBits 16 and minStencilBits 1, D16 and D24X8 are skipped and D24S8 is
// asked about before D24X4S4.
constexpr DepthFormat kDepthFormats[] = {
    {D3DFMT_D16, 16, 0}, {D3DFMT_D24X8, 24, 0}, {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
};

// Whether a device takes a display format: a depth buffer that meets the settings and a
// vertex-processing kind the application accepts (proposed pure, hardware, mixed, software).
bool ExamineFormat(D3DApplication& app, IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, D3DCAPS8& caps,
                   D3DFORMAT format, DeviceChoice& out) {
    // Stays unknown without failing when the application wants no depth buffer.
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    if (app.useDepthBuffer) {
        for (const DepthFormat& candidate : kDepthFormats) {
            if (candidate.depthBits < app.minDepthBits || candidate.stencilBits < app.minStencilBits) continue;
            // The display format is passed twice because the back buffer is to have the same
            // format as the display.
            if (SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, type, format, format, candidate.format))) {
                depth = candidate.format;
                break;
            }
        }
        if (depth == D3DFMT_UNKNOWN) return false;
    }
    // Four slots cover the longest case: pure, hardware, mixed and software.
    DWORD proposals[4];
    int count = 0;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if (caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
            proposals[count++] = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
        proposals[count++] = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        proposals[count++] = D3DCREATE_MIXED_VERTEXPROCESSING;
    }
    // Proposed whatever the caps say, so the application is asked at least once.
    proposals[count++] = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    for (int i = 0; i < count; ++i) {
        if (SUCCEEDED(app.AcceptDevice(&caps, proposals[i], format, adapter, type))) {
            // out is written only here; on a false return it keeps what the caller put in it,
            // which is an unusable default in the calls below.
            out = {true, adapter, type, format, depth, proposals[i]};
            return true;
        }
    }
    return false;
}

}  // namespace

// Walks the adapters in order, hardware before reference, and keeps the first device that passes
// in the desktop format. chosen must come in unusable, since a usable one is never replaced.
HRESULT BuildDeviceList(D3DApplication& app, IDirect3D8* d3d, DeviceChoice& chosen, DeviceChoice& reference,
                        D3DFORMAT& fullscreenFormat, HRESULT& announce, bool* referenceLater) {
    announce = S_OK;
    if (referenceLater) *referenceLater = false;
    UINT adapters = d3d->GetAdapterCount();
    if (adapters == 0) return D3DAPPERR_NOCOMPATIBLEDEVICES;
    bool anyUsable = false;
    // Stands when the first adapter's mode or hardware caps can't be read, as the assignment below
    // is then not reached.
    HRESULT halReason = D3DAPPERR_NOHARDWAREDEVICE;
    DeviceChoice firstRef;
    for (UINT adapter = 0; adapter < adapters; ++adapter) {
        // Once a device is chosen, nothing on the later adapters changes the outcome.
        if (referenceLater && chosen.usable) break;
        D3DDISPLAYMODE desktop{};
        if (FAILED(d3d->GetAdapterDisplayMode(adapter, &desktop))) continue;
        if (adapter == 0) fullscreenFormat = D3DFMT_X8R8G8B8;
        for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
            if (type == D3DDEVTYPE_REF && referenceLater && chosen.usable) {
                *referenceLater = adapter == 0;  // only the fall-back needs it
                continue;
            }
            D3DCAPS8 caps{};
            if (FAILED(d3d->GetDeviceCaps(adapter, type, &caps))) continue;
            DeviceChoice inDesktop, inFullscreen;
            bool desktopOk = ExamineFormat(app, d3d, adapter, type, caps, desktop.Format, inDesktop);
            // A desktop already in X8R8G8B8 reuses the first answer, which spares a second round
            // of AcceptDevice calls.
            bool fullscreenOk = desktop.Format == D3DFMT_X8R8G8B8
                                    ? desktopOk
                                    : ExamineFormat(app, d3d, adapter, type, caps, D3DFMT_X8R8G8B8, inFullscreen);
            // Counts devices that pass only in full screen too, so the final error can tell "none
            // in a window" from "none at all".
            anyUsable = anyUsable || desktopOk || fullscreenOk;
            if (type == D3DDEVTYPE_HAL && !desktopOk && adapter == 0)
                halReason = fullscreenOk ? D3DAPPERR_NOHALTHISMODE : D3DAPPERR_HALNOTCOMPATIBLE;
            // The program starts in a window, so passing only in X8R8G8B8 is not enough. On an
            // R5G6B5 desktop such a first hardware device leaves NOHALTHISMODE as the reason, and
            // announce carries it if a reference device is chosen.
            if (!desktopOk) continue;
            // Recorded even when hardware was already chosen, so that the caller can fall back if
            // creating the hardware device fails.
            if (type == D3DDEVTYPE_REF && !firstRef.usable && adapter == 0) firstRef = inDesktop;
            if (!chosen.usable) {
                chosen = inDesktop;
                if (type == D3DDEVTYPE_REF) announce = halReason;
            }
        }
    }
    reference = firstRef;
    if (!chosen.usable) return anyUsable ? D3DAPPERR_NOWINDOWABLEDEVICES : D3DAPPERR_NOCOMPATIBLEDEVICES;
    return S_OK;
}

// Returns an unusable choice on failure, so callers must test usable before creating a device from
// it.
DeviceChoice ExamineReference(D3DApplication& app, IDirect3D8* d3d) {
    DeviceChoice reference;
    D3DDISPLAYMODE desktop{};
    D3DCAPS8 caps{};
    if (d3d->GetAdapterCount() == 0 || FAILED(d3d->GetAdapterDisplayMode(0, &desktop)) ||
        FAILED(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps)))
        return reference;
    DeviceChoice found;
    if (ExamineFormat(app, d3d, 0, D3DDEVTYPE_REF, caps, desktop.Format, found)) reference = found;
    return reference;
}

void ReadBackBufferDesc(IDirect3DDevice8* device, const D3DPRESENT_PARAMETERS& params, D3DSURFACE_DESC& desc) {
    IDirect3DSurface8* surface = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) && surface) {
        HRESULT hr = surface->GetDesc(&desc);
        // GetBackBuffer added a reference; keeping it would make a later Reset fail and leave the
        // device's count above zero.
        surface->Release();
        if (SUCCEEDED(hr)) return;
    }
    // Only the four fields set below are known from the parameters; the others stay zero.
    desc = {};
    desc.Format = params.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Width = params.BackBufferWidth;
    desc.Height = params.BackBufferHeight;
}

D3DPRESENT_PARAMETERS PresentParams(const DeviceChoice& choice, bool windowed, bool depth, HWND window, int width,
                                    int height, D3DFORMAT fullscreenFormat) {
    D3DPRESENT_PARAMETERS params{};
    // Direct3D reads a zero size in windowed mode as "use the window's own", so a 0 x 300 client
    // area becomes 1 x 300. Full screen ignores width and height.
    params.BackBufferWidth = UINT(windowed ? (width > 0 ? width : 1) : 640);
    params.BackBufferHeight = UINT(windowed ? (height > 0 ? height : 1) : 480);
    params.BackBufferFormat = windowed ? choice.format : fullscreenFormat;
    params.BackBufferCount = 1;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The back buffer's contents are undefined after Present, so a frame can't build on the one
    // before.
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = windowed ? TRUE : FALSE;
    params.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    // Read by Direct3D only when the automatic depth buffer is on. depth must therefore match the
    // useDepthBuffer setting under which choice was examined, or this is still D3DFMT_UNKNOWN.
    params.AutoDepthStencilFormat = choice.depthFormat;
    return params;
}
