// A Direct3D 8 device that needs no display, for tools that load the program's resources without
// showing them (pelmo-inspect): the recording device. Resources are created, filled and locked as
// on the OpenGL device, under the same argument rules; drawing and presenting change nothing.
//
// The caller owns the one reference it is given (Release). Sizes are in pixels.
#pragma once

#include "platform/api/d3d8.h"

// A new device with a back buffer of width x height pixels, in *device. S_OK; D3DERR_INVALIDCALL
// for a null device argument or a side of 0; E_OUTOFMEMORY (*device null then).
HRESULT CreateNullDevice(UINT backBufferWidth, UINT backBufferHeight, IDirect3DDevice8** device);
