// Direct3DCreate8 of a build with no drawing device: the recording device stands in, so that the
// program and its framework run whole (drawing nothing) where no other device is built.
#include "platform/recording/recording_device.h"

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new RecordingDirect3D();
}
