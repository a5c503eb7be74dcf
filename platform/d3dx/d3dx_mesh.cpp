// ID3DXMesh on the device interface: a managed vertex and index buffer made by the device, the
// per-face attribute ids kept in memory, and subsets drawn as runs of consecutive faces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/api/com_ref.h"
#include "platform/api/d3dx8.h"

namespace {

// A stretch of consecutive faces sharing one attribute id, with the vertex range its indices span.
struct FaceRun {
    DWORD attributeId;
    UINT firstFace;
    UINT faceCount;
    UINT minIndex;
    UINT vertexCount;  // 0 when an index lies outside the vertex buffer: the run is not drawn
};

class Mesh final : public ID3DXMesh {
public:
    Mesh(IDirect3DDevice8* device, DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf)
        : device(device),
          numFaces(numFaces),
          numVertices(numVertices),
          options(options),
          fvf(fvf),
          attributes(numFaces, 0),
          indices(size_t(numFaces) * 3, 0) {
        // Every face has attribute 0 and every index is 0: one run, which RebuildRuns would find.
        if (numFaces > 0) runsById.push_back({0, 0, numFaces, 0, numVertices > 0 ? 1u : 0u});
        device->AddRef();  // last: a constructor that throws must not keep a reference
    }

    HRESULT Create() {
        UINT stride = FvfStride(fvf);
        HRESULT hr = device->CreateVertexBuffer(numVertices * stride, 0, fvf, D3DPOOL_MANAGED, &vertexBuffer);
        if (FAILED(hr)) return hr;
        UINT indexSize = Uses32BitIndices() ? 4 : 2;
        return device->CreateIndexBuffer(numFaces * 3 * indexSize, 0,
                                         Uses32BitIndices() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &indexBuffer);
    }

    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
        ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT DrawSubset(DWORD attributeId) override {
        auto first = std::lower_bound(runsById.begin(), runsById.end(), attributeId,
                                      [](const FaceRun& run, DWORD id) { return run.attributeId < id; });
        if (first == runsById.end() || first->attributeId != attributeId) return S_OK;
        HRESULT hr = device->SetVertexShader(fvf);
        if (FAILED(hr)) return hr;
        hr = device->SetStreamSource(0, vertexBuffer, FvfStride(fvf));
        if (FAILED(hr)) return hr;
        hr = device->SetIndices(indexBuffer, 0);
        if (FAILED(hr)) return hr;
        HRESULT result = S_OK;
        for (auto run = first; run != runsById.end() && run->attributeId == attributeId; ++run) {
            if (run->vertexCount == 0) {
                result = D3DERR_INVALIDCALL;
                continue;
            }
            hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, run->minIndex, run->vertexCount, run->firstFace * 3,
                                              run->faceCount);
            if (FAILED(hr)) return hr;
        }
        return result;
    }

    DWORD GetNumFaces() override { return numFaces; }
    DWORD GetNumVertices() override { return numVertices; }
    DWORD GetFVF() override { return fvf; }
    DWORD GetOptions() override { return options; }
    HRESULT GetDevice(IDirect3DDevice8** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        device->AddRef();
        *out = device;
        return S_OK;
    }

    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        return vertexBuffer->Lock(0, 0, data, flags);
    }
    HRESULT UnlockVertexBuffer() override { return vertexBuffer->Unlock(); }

    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        HRESULT hr = indexBuffer->Lock(0, 0, data, flags);
        // A lock for reading changes no index: its unlock keeps the copy and the runs as they are.
        lockedIndices = SUCCEEDED(hr) && !(flags & D3DLOCK_READONLY) ? *data : nullptr;
        return hr;
    }
    // Keeps a copy of the indices so that each run knows the vertex range it draws.
    HRESULT UnlockIndexBuffer() override {
        if (lockedIndices) {
            if (Uses32BitIndices()) {
                std::memcpy(indices.data(), lockedIndices, indices.size() * sizeof(uint32_t));
            } else {
                const BYTE* source = lockedIndices;
                for (size_t i = 0; i < indices.size(); ++i, source += 2) {
                    uint16_t index;
                    std::memcpy(&index, source, 2);
                    indices[i] = index;
                }
            }
            lockedIndices = nullptr;
            RebuildRuns();
        }
        return indexBuffer->Unlock();
    }

    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = attributes.data();
        attributesLocked = true;
        attributesReadOnly = (flags & D3DLOCK_READONLY) != 0;
        return S_OK;
    }
    // A lock for reading changes no id: its unlock keeps the runs as they are.
    HRESULT UnlockAttributeBuffer() override {
        if (!attributesLocked) return D3DERR_INVALIDCALL;
        attributesLocked = false;
        if (!attributesReadOnly) RebuildRuns();
        return S_OK;
    }

private:
    ~Mesh() override {
        if (indexBuffer) indexBuffer->Release();
        if (vertexBuffer) vertexBuffer->Release();
        device->Release();
    }

    bool Uses32BitIndices() const { return (options & D3DXMESH_32BIT) != 0; }

    // Splits the faces into runs of equal attribute id, sorted by id (and by face within an id).
    void RebuildRuns() {
        runsById.clear();
        UINT face = 0;
        while (face < numFaces) {
            UINT end = face + 1;
            while (end < numFaces && attributes[end] == attributes[face]) ++end;
            FaceRun run{attributes[face], face, end - face, 0, 0};
            uint32_t lowest = std::numeric_limits<uint32_t>::max(), highest = 0;
            for (size_t i = size_t(face) * 3; i < size_t(end) * 3; ++i) {
                lowest = std::min(lowest, indices[i]);
                highest = std::max(highest, indices[i]);
            }
            if (highest < numVertices) {
                run.minIndex = lowest;
                run.vertexCount = highest - lowest + 1;
            }
            runsById.push_back(run);
            face = end;
        }
        std::stable_sort(runsById.begin(), runsById.end(),
                         [](const FaceRun& a, const FaceRun& b) { return a.attributeId < b.attributeId; });
    }

    ULONG references = 1;
    IDirect3DDevice8* device;
    DWORD numFaces;
    DWORD numVertices;
    DWORD options;
    DWORD fvf;
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* indexBuffer = nullptr;
    std::vector<DWORD> attributes;  // one id per face
    std::vector<uint32_t> indices;  // copy of the index buffer as of its last unlock
    std::vector<FaceRun> runsById;
    BYTE* lockedIndices = nullptr;
    bool attributesLocked = false;
    bool attributesReadOnly = false;  // the lock was taken with D3DLOCK_READONLY
};

struct Float3 {
    float x, y, z;
};

// Float by float: one copy of twelve bytes went through the stack in pieces that the loads of
// the floats then had to wait for.
Float3 ReadFloat3(const BYTE* p) {
    Float3 v;
    std::memcpy(&v.x, p, 4);
    std::memcpy(&v.y, p + 4, 4);
    std::memcpy(&v.z, p + 8, 4);
    return v;
}

void WriteFloat3(BYTE* p, const Float3& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** mesh) try {
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (!device || numFaces == 0 || numVertices == 0 || FvfStride(fvf) == 0) return D3DERR_INVALIDCALL;
    if (!(options & D3DXMESH_32BIT) && numVertices > 65535) return D3DERR_INVALIDCALL;
    // The buffers' byte sizes must fit in 32 bits.
    if (uint64_t(numVertices) * FvfStride(fvf) > 0xFFFFFFFFu || uint64_t(numFaces) * 12 > 0xFFFFFFFFu)
        return D3DERR_INVALIDCALL;
    ComRef<Mesh> created(new Mesh(device, numFaces, numVertices, options, fvf));
    HRESULT hr = created->Create();
    if (FAILED(hr)) return hr;
    *mesh = created.Detach();
    return S_OK;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a D3DX call
}

// Face normal = normalise((v1 - v0) x (v2 - v0)), which points toward a viewer who sees the face
// clockwise (Direct3D's front). Degenerate faces add nothing; a vertex that receives nothing keeps
// a zero normal.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD*) try {
    if (!mesh) return D3DERR_INVALIDCALL;
    DWORD fvf = mesh->GetFVF();
    if (!(fvf & D3DFVF_XYZ) || (fvf & D3DFVF_XYZRHW) || !(fvf & D3DFVF_NORMAL)) return D3DERR_INVALIDCALL;
    const UINT stride = FvfStride(fvf);
    const UINT normalOffset = 12;
    const DWORD numVertices = mesh->GetNumVertices();
    const DWORD numFaces = mesh->GetNumFaces();
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;

    BYTE* vertices = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(0, &vertices);
    if (FAILED(hr)) return hr;
    BYTE* indexBytes = nullptr;
    hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexBytes);
    if (FAILED(hr)) {
        mesh->UnlockVertexBuffer();
        return hr;
    }

    // Whether face f uses vertices 3f, 3f + 1 and 3f + 2, and there are no others (as in meshes
    // whose faces have vertices of their own): then a vertex's sum is its one face's unit normal,
    // and the three corners of a face get the same normal, made once.
    bool ownVertices = uint64_t(numFaces) * 3 == numVertices;
    for (size_t i = 0; ownVertices && i < size_t(numFaces) * 3; i += 3) {
        uint32_t a, b, c;
        if (wide) {
            std::memcpy(&a, indexBytes + i * 4, 4);
            std::memcpy(&b, indexBytes + i * 4 + 4, 4);
            std::memcpy(&c, indexBytes + i * 4 + 8, 4);
        } else {
            uint16_t corner[3];
            std::memcpy(corner, indexBytes + i * 2, 6);
            a = corner[0], b = corner[1], c = corner[2];
        }
        ownVertices = a == i && b == i + 1 && c == i + 2;
    }
    if (ownVertices) {
        for (DWORD face = 0; face < numFaces; ++face) {
            BYTE* corner = vertices + size_t(face) * 3 * stride;
            Float3 p0 = ReadFloat3(corner);
            Float3 p1 = ReadFloat3(corner + stride);
            Float3 p2 = ReadFloat3(corner + 2 * stride);
            Float3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
            Float3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
            Float3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            Float3 normal{0.0f, 0.0f, 0.0f};
            if (length > 0.0f && std::isfinite(length)) {
                // The sum of the one face's unit normal, from zero, then normalised, as below.
                Float3 sum{0.0f + n.x / length, 0.0f + n.y / length, 0.0f + n.z / length};
                float sumLength = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
                if (sumLength > 0.0f && std::isfinite(sumLength))
                    normal = {sum.x / sumLength, sum.y / sumLength, sum.z / sumLength};
            }
            for (int k = 0; k < 3; ++k) WriteFloat3(corner + k * stride + normalOffset, normal);
        }
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
        return S_OK;
    }

    std::vector<Float3> sums;
    try {
        sums.assign(numVertices, Float3{0.0f, 0.0f, 0.0f});
    } catch (...) {
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
        return E_OUTOFMEMORY;
    }
    HRESULT result = S_OK;
    for (DWORD face = 0; face < numFaces && SUCCEEDED(result); ++face) {
        uint32_t corner[3];
        for (int k = 0; k < 3; ++k) {
            if (wide) {
                std::memcpy(&corner[k], indexBytes + (size_t(face) * 3 + k) * 4, 4);
            } else {
                uint16_t index;
                std::memcpy(&index, indexBytes + (size_t(face) * 3 + k) * 2, 2);
                corner[k] = index;
            }
            if (corner[k] >= numVertices) result = D3DERR_INVALIDCALL;
        }
        if (FAILED(result)) break;
        Float3 p0 = ReadFloat3(vertices + size_t(corner[0]) * stride);
        Float3 p1 = ReadFloat3(vertices + size_t(corner[1]) * stride);
        Float3 p2 = ReadFloat3(vertices + size_t(corner[2]) * stride);
        Float3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        Float3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        Float3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        for (uint32_t index : corner) {
            sums[index].x += n.x / length;
            sums[index].y += n.y / length;
            sums[index].z += n.z / length;
        }
    }
    if (SUCCEEDED(result)) {
        for (DWORD v = 0; v < numVertices; ++v) {
            Float3 n = sums[v];
            float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (length > 0.0f && std::isfinite(length)) {
                n = {n.x / length, n.y / length, n.z / length};
            } else {
                n = {0.0f, 0.0f, 0.0f};
            }
            WriteFloat3(vertices + size_t(v) * stride + normalOffset, n);
        }
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return result;
} catch (...) {
    return E_OUTOFMEMORY;  // no exception leaves a D3DX call
}
