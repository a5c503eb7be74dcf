// What the framework asks of a device's context to choose how it draws: software or hardware, and
// the samples per pixel it can make.
#include <algorithm>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_resources.h"

bool GlDrawsInSoftware(IDirect3DDevice8* device) {
    std::shared_ptr<GlShared> shared = GlDeviceShared(device);
    return shared && shared->caps.software;
}

UINT GlMaxRenderSamples(IDirect3DDevice8* device) {
    std::shared_ptr<GlShared> shared = GlDeviceShared(device);
    return shared ? UINT(std::max(shared->caps.maxSamples, 0)) : 0;
}
