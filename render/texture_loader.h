// Creates a texture from an image file; paths containing ".dds" pass through a 256 x 256 A8R8G8B8 copy.
#pragma once

#include "maths/string_type.h"
#include "platform/api/d3d8.h"

HRESULT LoadTexture(IDirect3DDevice8* device, const String& path, IDirect3DTexture8** texture);
