// DemoApp's lifecycle slots: settings, the device rule, the music and the default render states.
#include "app/demo_app.h"

DemoApp::DemoApp() {
    windowTitle = "pelmo window";
    useDepthBuffer = true;
    minDepthBits = 24;
    creationWidth = 640;
    creationHeight = 480;
}

// The body runs before the member preloads is destroyed, so the tasks are finished while their
// storage still exists.
DemoApp::~DemoApp() { FinishScenePreloads(preloads); }

// Refuses a pure device, and hardware or mixed vertex processing with fewer than four user clip
// planes. Software processing passes without the plane check; format, adapter and device type play
// no part.
HRESULT DemoApp::AcceptDevice(D3DCAPS8* caps, DWORD behaviour, D3DFORMAT, UINT, D3DDEVTYPE) {
    if (behaviour & D3DCREATE_PUREDEVICE) return E_FAIL;
    if ((behaviour & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) &&
        caps->MaxUserClipPlanes < 4u)
        return E_FAIL;
    return S_OK;
}

HRESULT DemoApp::InitOnce() { return S_OK; }

// The sound library must be initialised before the stream can be created, and playback starts
// last, once all parts are made, so loading does not eat into the music. Any failed step fails the
// slot.
HRESULT DemoApp::CreateDeviceResources() try {
    if (!BASS_Init(-1, 44100, 0, mainWindow)) return E_FAIL;
    if (FAILED(CreateParts())) return E_FAIL;
    music = BASS_StreamCreateFile(FALSE, musicFile, 0, 0, 0);
    if (music == 0) return E_FAIL;
    BASS_Start();
    if (!BASS_StreamPlay(music, FALSE, 0)) {
        BASS_ErrorGetCode();
        return E_FAIL;
    }
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory
}

// A Direct3D 8 reset returns render and texture stage states to their defaults, so all of these
// are set again each time. If the camera cannot be restored, none of them is set.
HRESULT DemoApp::ResetDeviceResources() {
    HRESULT hr = RestoreCamera();
    if (FAILED(hr)) return hr;

    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // In stage 0 the current colour is the interpolated vertex diffuse, so the texture is
    // multiplied by the vertex colour.
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);

    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Less-or-equal lets a later pass over the same geometry draw at equal depth.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Ambient light counts only for drawing that turns lighting on, as it is off by default here.
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    return S_OK;
}

HRESULT DemoApp::LoseDeviceResources() { return S_OK; }

// Also serves after a start that failed halfway, because DestroyParts skips the fields still null.
// The music is left to Shutdown.
HRESULT DemoApp::DestroyDeviceResources() {
    DestroyParts();
    return S_OK;
}

// The stream is freed while the library is still initialised; BASS_Free comes after it.
HRESULT DemoApp::Shutdown() {
    BASS_Stop();
    BASS_StreamFree(music);
    BASS_Free();
    music = 0;
    return S_OK;
}

// A key press goes to the debug keys first and is still passed on, so the base class sees every
// message.
LRESULT DemoApp::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) HandleDebugKey(wParam);
    return D3DApplication::HandleMessage(window, message, wParam, lParam);
}
