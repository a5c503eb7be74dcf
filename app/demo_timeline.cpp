// Placeholder until the part instances and the timeline land: clears the screen, ends at 188 s.
#include "app/demo_app.h"

HRESULT DemoApp::CreateParts() { return S_OK; }
HRESULT DemoApp::RestoreCamera() { return S_OK; }
void DemoApp::DestroyParts() { activeCamera = nullptr; }
void DemoApp::HandleDebugKey(WPARAM virtualKey) {
    if (virtualKey == VK_F1) ToggleFullscreen();
}

HRESULT DemoApp::UpdateFrame() { return time < 188.0f ? S_OK : E_FAIL; }

HRESULT DemoApp::RenderFrame() {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    device->BeginScene();
    device->EndScene();
    return S_OK;
}
