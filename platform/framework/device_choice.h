// How the framework picks its device: the device list (adapters, device types, display formats,
// depth buffers and vertex processing, as the sample framework enumerates them) and the
// presentation parameters. Shared by the desktop and the web framework.
#pragma once

#include "platform/api/d3d_application.h"
#include "platform/api/framework_codes.h"

// One device the list found usable: where, in which format, with which depth buffer and vertex
// processing.
struct DeviceChoice {
    bool usable = false;
    UINT adapter = 0;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    DWORD behaviour = 0;
};

// Finds the device to start with and the first adapter's reference rasterizer. announce receives
// the code that tells why a reference rasterizer was chosen (0 when the hardware device was).
// With referenceLater, a reference rasterizer that only the fall-back could need is not examined
// (examining it makes a context of its own): *referenceLater tells whether ExamineReference should
// give it when the fall-back comes.
HRESULT BuildDeviceList(D3DApplication& app, IDirect3D8* d3d, DeviceChoice& chosen, DeviceChoice& reference,
                        D3DFORMAT& fullscreenFormat, HRESULT& announce, bool* referenceLater = nullptr);
// The first adapter's reference rasterizer in the desktop format, examined as BuildDeviceList does
// (not usable when it is not there or no display format passes).
DeviceChoice ExamineReference(D3DApplication& app, IDirect3D8* d3d);
// The back buffer's description, from the device or, where it cannot say, from the parameters.
void ReadBackBufferDesc(IDirect3DDevice8* device, const D3DPRESENT_PARAMETERS& params, D3DSURFACE_DESC& desc);
// Presentation parameters: in a window the given client size in the desktop format, in full screen
// the 640 x 480 mode.
D3DPRESENT_PARAMETERS PresentParams(const DeviceChoice& choice, bool windowed, bool depth, HWND window, int width,
                                    int height, D3DFORMAT fullscreenFormat);
