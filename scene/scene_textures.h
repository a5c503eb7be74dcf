// The textures of one load: a path named again gets the texture made for it the first time (one
// more reference to it), and the textures made stay within the load's texel budget
// (kTexelBudget in scene.h).
#pragma once

#include "maths/string_type.h"
#include "platform/api/d3d8.h"

struct Scene;

// The texture of path through scene.imports.loadTexture, or the one this load already made from
// it; *texture holds a reference of its own. E_OUTOFMEMORY when its pixels cannot fit in what the
// budget has left, D3DAPPERR_MEDIANOTFOUND when the import fails. No exception.
HRESULT TakeSceneTexture(Scene& scene, const String& path, IDirect3DTexture8** texture);
