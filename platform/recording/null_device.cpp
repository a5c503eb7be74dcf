// null_device.h: the recording device, its log unread.
#include "platform/api/null_device.h"

#include <new>

#include "platform/recording/recording_device.h"

HRESULT CreateNullDevice(UINT backBufferWidth, UINT backBufferHeight, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (backBufferWidth == 0 || backBufferHeight == 0) return D3DERR_INVALIDCALL;
    *device = new (std::nothrow) RecordingDevice(backBufferWidth, backBufferHeight);
    return *device ? S_OK : E_OUTOFMEMORY;
}
