// The parts of the frame cycle and of closing that the desktop and the web frameworks share.
#include "platform/api/d3d_application.h"

void D3DApplication::DrawFrame(double now, double& lastTime, bool& firstFrame) {
    // The first frame passes even when now equals lastTime, as it does when both are 0.0.
    if (!firstFrame && now == lastTime) return;
    elapsedTime = float(now - lastTime);
    time = float(now);
    lastTime = now;
    firstFrame = false;

    if (FAILED(UpdateFrame()) || FAILED(RenderFrame())) {
        // Closing can release the device and null its pointer, so the return keeps Present from
        // running afterwards.
        HandleMessage(mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    ++framesPresented;
    if (onPresent) onPresent(device);
    if (frameLimit != 0 && framesPresented >= frameLimit) PostClose();
}

void D3DApplication::ReleaseEnvironment() {
    if (device) {
        // Both steps need the device alive, so they come before its Release, and d3d goes after
        // the device it created.
        LoseDeviceResources();
        DestroyDeviceResources();
        device->Release();
        device = nullptr;
    }
    if (d3d) {
        d3d->Release();
        d3d = nullptr;
    }
    Shutdown();
}
