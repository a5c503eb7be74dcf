// Scene::BuildMesh: the current object's mesh from the reader's tables, one vertex per face corner,
// positions in the node's own space (the inverse of its time-0 matrix), white, with face normals.
#include "render/mesh_builder.h"

#include <cstring>

#include "platform/api/com_ref.h"
#include "scene/scene.h"

namespace {

constexpr DWORD kSceneVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct SceneVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(SceneVertex) == 36, "SceneVertex is the 0x152 layout");

}  // namespace

HRESULT Scene::BuildMesh() try {
    GeomObject* g = currentNode;
    if (!g) return E_FAIL;
    g->vertexCount = 3 * g->faceCount;
    // Three corners per face must stay within 32 bits (and within 16-bit indices, which D3DX checks).
    if (g->faceCount > 0x55555555u) return D3DERR_INVALIDCALL;
    HRESULT hr =
        D3DXCreateMeshFVF(g->faceCount, 3 * g->faceCount, D3DXMESH_MANAGED, kSceneVertexFvf, device, g->mesh.put());
    if (FAILED(hr)) return hr;

    BYTE* vertexBytes = nullptr;
    BYTE* indexBytes = nullptr;
    DWORD* attributes = nullptr;
    if (FAILED(hr = g->mesh->LockVertexBuffer(0, &vertexBytes))) return hr;
    if (FAILED(hr = g->mesh->LockIndexBuffer(0, &indexBytes))) return hr;
    if (FAILED(hr = g->mesh->LockAttributeBuffer(0, &attributes))) return hr;

    g->transform.Evaluate(0.0f);
    Matrix4 toNode;
    std::memcpy(static_cast<float*>(toNode), &g->transform.matrix, sizeof(float) * 16);
    toNode.Invert2();  // a zero scale has no inverse: the identity stands in for it

    // The object's material decides the attribute ids; an object without one (materialRef past the
    // table, as for *WIREFRAME_COLOR) uses its materialRef for every face.
    const Material* material = g->materialRef < materialCount ? &materials[g->materialRef] : nullptr;
    bool bySubMaterial = material && material->subMaterialCount > 0 && material->subMaterials;

    auto* vertices = reinterpret_cast<SceneVertex*>(vertexBytes);
    auto* indices = reinterpret_cast<uint16_t*>(indexBytes);
    for (uint32_t f = 0; f < g->faceCount; ++f) {
        const MeshFace face = f < meshFaces.size() ? meshFaces[f] : MeshFace();
        const uint32_t corners[3][2] = {{face.a, face.ta}, {face.c, face.tc}, {face.b, face.tb}};
        for (int k = 0; k < 3; ++k) {
            uint32_t vertexIndex = corners[k][0];
            uint32_t texIndex = corners[k][1];
            // Indices are checked as they are read; a table that is missing reads as zeros.
            Vector3 position = vertexIndex < meshVertices.size() ? meshVertices[vertexIndex] : Vector3();
            Vector3 uv = texIndex < meshTexVertices.size() ? meshTexVertices[texIndex] : Vector3();
            Vector3 local = toNode * position;
            SceneVertex& vertex = vertices[3 * f + k];
            vertex = {local.x, local.y, local.z, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, uv.x, uv.y};
            indices[3 * f + k] = uint16_t(3 * f + k);
        }
        if (bySubMaterial) {
            uint32_t m = face.materialId;
            if (m >= material->subMaterialCount) m %= material->subMaterialCount;
            attributes[f] = material->subMaterials[m].id;
        } else {
            attributes[f] = g->materialRef;
        }
    }

    if (FAILED(hr = g->mesh->UnlockVertexBuffer())) return hr;
    if (FAILED(hr = g->mesh->UnlockIndexBuffer())) return hr;
    if (FAILED(hr = g->mesh->UnlockAttributeBuffer())) return hr;
    if (FAILED(hr = D3DXComputeNormals(g->mesh, nullptr))) return hr;
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory; a mesh made stays with the object
}

HRESULT CopySceneMesh(ID3DXMesh* from, IDirect3DDevice8* device, ID3DXMesh** to) try {
    if (!to) return E_FAIL;
    *to = nullptr;
    if (!from || !device || from->GetFVF() != kSceneVertexFvf || (from->GetOptions() & D3DXMESH_32BIT)) return E_FAIL;
    const DWORD faces = from->GetNumFaces(), vertices = from->GetNumVertices();
    ComRef<ID3DXMesh> mesh;
    HRESULT hr = D3DXCreateMeshFVF(faces, vertices, from->GetOptions(), kSceneVertexFvf, device, mesh.put());
    if (FAILED(hr)) return hr;
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    if (FAILED(hr = from->LockVertexBuffer(D3DLOCK_READONLY, &source))) return hr;
    if (SUCCEEDED(hr = mesh->LockVertexBuffer(0, &target))) {
        std::memcpy(target, source, size_t(vertices) * sizeof(SceneVertex));
        hr = mesh->UnlockVertexBuffer();
    }
    from->UnlockVertexBuffer();
    if (FAILED(hr)) return hr;
    if (FAILED(hr = from->LockIndexBuffer(D3DLOCK_READONLY, &source))) return hr;
    if (SUCCEEDED(hr = mesh->LockIndexBuffer(0, &target))) {
        std::memcpy(target, source, size_t(faces) * 3 * sizeof(uint16_t));
        hr = mesh->UnlockIndexBuffer();
    }
    from->UnlockIndexBuffer();
    if (FAILED(hr)) return hr;
    DWORD* sourceIds = nullptr;
    DWORD* targetIds = nullptr;
    if (FAILED(hr = from->LockAttributeBuffer(D3DLOCK_READONLY, &sourceIds))) return hr;
    if (SUCCEEDED(hr = mesh->LockAttributeBuffer(0, &targetIds))) {
        std::memcpy(targetIds, sourceIds, size_t(faces) * sizeof(DWORD));
        hr = mesh->UnlockAttributeBuffer();
    }
    from->UnlockAttributeBuffer();
    if (FAILED(hr)) return hr;
    *to = mesh.Detach();
    return S_OK;
} catch (...) {
    return E_FAIL;  // no memory
}
