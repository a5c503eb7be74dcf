// null_device.h: the recording device, its log unread.
#include "platform/api/null_device.h"

#include "platform/device/hand_out_new.h"
#include "platform/recording/recording_device.h"

// Clears the out pointer before testing the sides, so a caller refused for a zero width or height
// finds null there, not a stale device.
HRESULT CreateNullDevice(UINT backBufferWidth, UINT backBufferHeight, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (backBufferWidth == 0 || backBufferHeight == 0) return D3DERR_INVALIDCALL;
    return HandOutNew<RecordingDevice>(device, backBufferWidth, backBufferHeight);
}
