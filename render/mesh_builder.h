// What the mesh builder (Scene::BuildMesh, in mesh_builder.cpp) offers besides building: a built
// mesh copied onto another device.
#pragma once

#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"

// A copy of a mesh Scene::BuildMesh made (its vertices, indices and attribute ids as they are) on
// device, in *to. E_FAIL for a mesh of another layout; the device's failure as it comes.
HRESULT CopySceneMesh(ID3DXMesh* from, IDirect3DDevice8* device, ID3DXMesh** to);
