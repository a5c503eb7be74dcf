// ID3DXMesh on the recording device: creation limits, buffers, subset drawing and normals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/d3dx8.h"
#include "platform/recording/recording_device.h"

namespace {

// The flags set the order of the fields in SceneVertex, and 0x152 is also how this format appears
// in the recorded device calls that the tests compare.
constexpr DWORD kSceneFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x152

// Laid out field for field as kSceneFvf describes, because the tests copy whole arrays of it into
// locked vertex buffers. It takes 12 + 12 + 4 + 8 = 36 bytes, which is the stride expected in
// SetStreamSource; a new field here needs a matching flag there.
struct SceneVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float u, v;
};

// Gives each test a fresh recording device and at most one mesh held in a member. Tests either
// fill that member through Build or create it themselves, then check the device's log of calls or
// the contents of the mesh's buffers.
class MeshTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The pointer is null when a test made no mesh or its creation failed. A test that
        // releases the mesh early must set the member to null, or it would be released a second
        // time here.
        if (mesh) mesh->Release();
        device->Release();
    }

    // A mesh with one vertex per corner, the given attribute per face and corner positions.
    void Build(const std::vector<DWORD>& faceAttributes, const std::vector<SceneVertex>& vertices,
               DWORD options = D3DXMESH_MANAGED) {
        // The function returns void because gtest's ASSERT macros leave it with a plain return.
        // The vertex array may hold at most three entries per face, since the buffer is created
        // with exactly that many.
        DWORD faces = DWORD(faceAttributes.size());
        ASSERT_EQ(D3DXCreateMeshFVF(faces, faces * 3, options, kSceneFvf, device, &mesh), S_OK);
        BYTE* vb = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(0, &vb), S_OK);
        std::memcpy(vb, vertices.data(), vertices.size() * sizeof(SceneVertex));
        ASSERT_EQ(mesh->UnlockVertexBuffer(), S_OK);
        BYTE* ib = nullptr;
        ASSERT_EQ(mesh->LockIndexBuffer(0, &ib), S_OK);
        // Vertices are not shared: index i names vertex i, so face f uses vertices 3f to 3f + 2.
        // That makes the vertex and index ranges of a draw easy to predict.
        for (DWORD i = 0; i < faces * 3; ++i) {
            // The width of an index follows the creation option, four bytes with D3DXMESH_32BIT
            // and two without, so the byte offset has to change with it.
            if (options & D3DXMESH_32BIT) {
                uint32_t index = i;
                std::memcpy(ib + i * 4, &index, 4);
            } else {
                uint16_t index = uint16_t(i);
                std::memcpy(ib + i * 2, &index, 2);
            }
        }
        ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
        DWORD* attributes = nullptr;
        ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), S_OK);
        // One attribute id per face; the id is the number later passed to DrawSubset.
        for (DWORD f = 0; f < faces; ++f) attributes[f] = faceAttributes[f];
        ASSERT_EQ(mesh->UnlockAttributeBuffer(), S_OK);
    }

    // Makes three vertices per face, as Build expects, for a row of right triangles in the plane z
    // = 0, each one unit further along x. The normals start as zero and the colour is opaque
    // white.
    std::vector<SceneVertex> FlatTriangles(size_t faces) {
        std::vector<SceneVertex> v;
        for (size_t f = 0; f < faces; ++f) {
            float x = float(f);
            v.push_back({x, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0});
            v.push_back({x, 1, 0, 0, 0, 0, 0xFFFFFFFF, 0, 1});
            v.push_back({x + 1, 0, 0, 0, 0, 0, 0xFFFFFFFF, 1, 0});
        }
        return v;
    }

    // The reference that comes with new belongs to the fixture and is given back in TearDown,
    // after the mesh's.
    RecordingDevice* device = new RecordingDevice();
    ID3DXMesh* mesh = nullptr;
};

// The limits lie around 16-bit indices: 21845 faces need 65535 vertices and pass, while 21846
// faces need 65538, whose highest index 65537 no longer fits in 16 bits, so that mesh is accepted
// with 32-bit indices alone.
TEST_F(MeshTest, CreationLimits) {
    struct Case {
        DWORD faces, vertices, options;
        HRESULT expected;
    } cases[] = {
        {0, 3, D3DXMESH_MANAGED, D3DERR_INVALIDCALL},
        {1, 0, D3DXMESH_MANAGED, D3DERR_INVALIDCALL},
        {21845, 65535, D3DXMESH_MANAGED, S_OK},
        {21846, 65538, D3DXMESH_MANAGED, D3DERR_INVALIDCALL},
        {21846, 65538, D3DXMESH_MANAGED | D3DXMESH_32BIT, S_OK},
        {0xFFFFFFFFu, 3, D3DXMESH_MANAGED, D3DERR_INVALIDCALL},  // index buffer size would overflow
    };
    for (const auto& k : cases) {
        // Starts from a value that is not null, so that the check for null after a failed creation
        // proves the function wrote the pointer.
        ID3DXMesh* m = reinterpret_cast<ID3DXMesh*>(1);
        EXPECT_EQ(D3DXCreateMeshFVF(k.faces, k.vertices, k.options, kSceneFvf, device, &m), k.expected)
            << k.faces << " faces, " << k.vertices << " vertices";
        if (k.expected == S_OK) {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetNumFaces(), k.faces);
            EXPECT_EQ(m->GetNumVertices(), k.vertices);
            EXPECT_EQ(m->GetFVF(), kSceneFvf);
            m->Release();
        } else {
            EXPECT_EQ(m, nullptr);
        }
    }
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, kSceneFvf, nullptr, &mesh), D3DERR_INVALIDCALL);
}

TEST_F(MeshTest, BuffersComeFromTheDeviceInTheManagedPool) {
    // Two faces with six vertices give 6 * 36 = 216 bytes of vertices and 6 * 2 = 12 bytes of
    // indices. In the log, 101 is D3DFMT_INDEX16 and the last argument, 1, is D3DPOOL_MANAGED.
    ASSERT_EQ(D3DXCreateMeshFVF(2, 6, D3DXMESH_MANAGED, kSceneFvf, device, &mesh), S_OK);
    auto created = device->CallsStartingWith("Create");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0], "CreateVertexBuffer(216, 0, 0x152, 1) -> vb#1");
    EXPECT_EQ(created[1], "CreateIndexBuffer(12, 0, 101, 1) -> ib#2");
    mesh->Release();
    mesh = nullptr;

    // With 32-bit indices the same mesh needs 6 * 4 = 24 bytes in format 102, D3DFMT_INDEX32. The
    // device numbers its objects in one sequence, so the second mesh has buffers 3 and 4.
    ASSERT_EQ(D3DXCreateMeshFVF(2, 6, D3DXMESH_MANAGED | D3DXMESH_32BIT, kSceneFvf, device, &mesh), S_OK);
    EXPECT_EQ(device->CallsStartingWith("CreateIndexBuffer").back(), "CreateIndexBuffer(24, 0, 102, 1) -> ib#4");
}

TEST_F(MeshTest, CreationFailureOfABufferIsPassedOn) {
    // The hook is asked with the name of the create call and makes it fail when it returns true.
    // The vertex buffer is created before the index buffer, so the failure comes when half of the
    // mesh already exists.
    device->failCreate = [](const std::string& what) { return what == "CreateIndexBuffer"; };
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, kSceneFvf, device, &mesh), E_OUTOFMEMORY);
    EXPECT_EQ(mesh, nullptr);
}

TEST_F(MeshTest, DrawSubsetDrawsOnlyItsFacesInContiguousRuns) {
    // Faces: 0 0 1 0 2 2 -> subset 0 is faces 0-1 and 3, subset 1 face 2, subset 2 faces 4-5.
    Build({0, 0, 1, 0, 2, 2}, FlatTriangles(6));
    // The scene is begun before the log is cleared, so the full comparison below sees nothing but
    // the calls DrawSubset makes.
    device->BeginScene();
    device->ClearLog();
    ASSERT_EQ(mesh->DrawSubset(0), S_OK);
    // Shader, stream and indices are set once, then each run gets one draw. The numbers are lowest
    // vertex, vertex count, first index and face count: faces 0-1 give 0, 6, 0, 2, and face 3
    // starts at 3 * 3 = 9, giving 9, 3, 9, 1.
    std::vector<std::string> expected = {
        "SetVertexShader(0x152)",
        "SetStreamSource(0, vb#1, 36)",
        "SetIndices(ib#2, 0)",
        "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 2)",
        "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 9, 3, 9, 1)",
    };
    EXPECT_EQ(device->calls, expected);

    device->ClearLog();
    ASSERT_EQ(mesh->DrawSubset(2), S_OK);
    EXPECT_EQ(device->CallsStartingWith("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 12, 6, 12, 2)"});

    device->ClearLog();
    ASSERT_EQ(mesh->DrawSubset(7), S_OK);  // no faces: no device call at all
    EXPECT_TRUE(device->calls.empty());
}

TEST_F(MeshTest, RewritingAttributesChangesTheSubsets) {
    Build({0, 0, 0}, FlatTriangles(3));
    DWORD* attributes = nullptr;
    // Flags of 0 make this a lock for writing, so the changed id counts at the next draw: face 1
    // alone, starting at index 3, becomes subset 5.
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), S_OK);
    attributes[1] = 5;
    ASSERT_EQ(mesh->UnlockAttributeBuffer(), S_OK);
    device->BeginScene();
    device->ClearLog();
    mesh->DrawSubset(5);
    EXPECT_EQ(device->CallsStartingWith("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 3, 3, 1)"});
}

// A lock for reading leaves the subsets as they were: an id written through it is taken only with
// the next lock for writing.
TEST_F(MeshTest, ReadOnlyAttributeLockKeepsTheSubsets) {
    Build({0, 0, 0}, FlatTriangles(3));
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), S_OK);
    EXPECT_EQ(attributes[1], 0u);
    // Written on purpose through a pointer that was locked for reading, to show that the subsets
    // do not follow the buffer's contents by themselves.
    attributes[1] = 5;
    ASSERT_EQ(mesh->UnlockAttributeBuffer(), S_OK);
    device->BeginScene();
    device->ClearLog();
    // Subset 5 still has no faces and adds no draw, so the log holds the one call for subset 0
    // with all three faces in a single run.
    mesh->DrawSubset(5);
    mesh->DrawSubset(0);
    EXPECT_EQ(device->CallsStartingWith("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 9, 0, 3)"});

    // Nothing is written under this lock; locking for writing and unlocking is enough for the mesh
    // to take up the 5 left in the buffer earlier.
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), S_OK);
    ASSERT_EQ(mesh->UnlockAttributeBuffer(), S_OK);
    device->ClearLog();
    mesh->DrawSubset(5);
    EXPECT_EQ(device->CallsStartingWith("DrawIndexedPrimitive"),
              std::vector<std::string>{"DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 3, 3, 1)"});
}

TEST_F(MeshTest, IndexOutsideTheVertexBufferIsNotDrawn) {
    Build({0, 1}, FlatTriangles(2));
    BYTE* ib = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, &ib), S_OK);
    // Two faces have vertices 0 to 5, so 6 is the first index out of range. Byte offset 2 is the
    // second 16-bit index, a corner of face 0.
    uint16_t bad = 6;
    std::memcpy(ib + 2, &bad, 2);  // face 0 points past the six vertices
    ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
    device->BeginScene();
    device->ClearLog();
    EXPECT_EQ(mesh->DrawSubset(0), D3DERR_INVALIDCALL);
    EXPECT_TRUE(device->CallsStartingWith("DrawIndexedPrimitive").empty());
    // The bad index belongs to subset 0, so subset 1 must still draw: the check applies to the
    // faces being drawn and does not condemn the whole mesh.
    EXPECT_EQ(mesh->DrawSubset(1), S_OK);
    EXPECT_EQ(device->CallsStartingWith("DrawIndexedPrimitive").size(), 1u);
}

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

TEST_F(MeshTest, ComputeNormalsGivesUnitFaceNormals) {
    // Face 0 is clockwise seen from -z (Direct3D's front): its normal points to -z.
    // Face 1 lies in the x-z plane; face 2 is degenerate (all corners on a line).
    std::vector<SceneVertex> v = {
        {0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0}, {0, 1, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0},
        {1, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0}, {0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0},
        {0, 0, 3, 0, 0, 0, 0xFFFFFFFF, 0, 0}, {5, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0},
        {0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0}, {1, 1, 1, 0, 0, 0, 0xFFFFFFFF, 0, 0},
        {2, 2, 2, 0, 0, 0, 0xFFFFFFFF, 0, 0},
    };
    Build({0, 0, 0}, v);
    ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), S_OK);
    BYTE* vb = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb), S_OK);
    std::vector<SceneVertex> out(9);
    std::memcpy(out.data(), vb, out.size() * sizeof(SceneVertex));
    mesh->UnlockVertexBuffer();
    // One row per face, picked by i / 3 below. The degenerate face must end with a zero normal; a
    // division by its zero length would give NaN, which EXPECT_NEAR does not accept.
    const float expected[3][3] = {{0, 0, -1}, {0, 1, 0}, {0, 0, 0}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(out[i].nx, expected[i / 3][0], 1e-6f) << "vertex " << i;
        EXPECT_NEAR(out[i].ny, expected[i / 3][1], 1e-6f) << "vertex " << i;
        EXPECT_NEAR(out[i].nz, expected[i / 3][2], 1e-6f) << "vertex " << i;
        EXPECT_EQ(out[i].diffuse, 0xFFFFFFFFu);  // the rest of the vertex is untouched
    }
    EXPECT_NEAR(Length(out[0].nx, out[0].ny, out[0].nz), 1.0f, 1e-6f);
}

TEST_F(MeshTest, SharedVertexGetsTheNormalisedSumOfItsFaces) {
    // Created by hand because Build gives each face its own vertices, and here vertices 0 and 1
    // must belong to both faces.
    ASSERT_EQ(D3DXCreateMeshFVF(2, 4, D3DXMESH_MANAGED, kSceneFvf, device, &mesh), S_OK);
    // Two faces meeting at a right angle along the edge 0-1: normals -z and +y.
    SceneVertex v[4] = {{0, 0, 0, 0, 0, 0, 0, 0, 0},
                        {1, 0, 0, 0, 0, 0, 0, 0, 0},
                        {0, 1, 0, 0, 0, 0, 0, 0, 0},
                        {0, 0, 1, 0, 0, 0, 0, 0, 0}};
    BYTE* vb = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &vb), S_OK);
    std::memcpy(vb, v, sizeof v);
    mesh->UnlockVertexBuffer();
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 1};
    BYTE* ib = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, &ib), S_OK);
    std::memcpy(ib, indices, sizeof indices);
    mesh->UnlockIndexBuffer();
    ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), S_OK);
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb), S_OK);
    std::memcpy(v, vb, sizeof v);
    mesh->UnlockVertexBuffer();
    // The sum (0, 1, -1) has length sqrt(2), so its parts become 0.7071 and -0.7071. Both faces
    // have the same area, so weighting by area would give the same answer. Vertices 2 and 3 belong
    // to one face each and keep that face's normal.
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(v[0].nx, 0.0f, 1e-6f);
    EXPECT_NEAR(v[0].ny, s, 1e-6f);
    EXPECT_NEAR(v[0].nz, -s, 1e-6f);
    EXPECT_NEAR(v[2].nz, -1.0f, 1e-6f);
    EXPECT_NEAR(v[3].ny, 1.0f, 1e-6f);
}

// Faces with vertices of their own take a shorter route; one vertex more that no face uses sends
// the same faces the general way. Both give the same bits, degenerate and tiny faces included.
TEST_F(MeshTest, FacesWithOwnVerticesGetTheNormalsOfTheGeneralRoute) {
    // Each row is one face as three x, y, z corners. In the tiny one the product of the edges is
    // about 1e-60, below what a float can hold.
    const float corners[][9] = {{0, 0, 0, 0, 1, 0, 1, 0, 0},          {0.3f, -2, 7, 1e-3f, 5, -0.25f, 9, 9, 9},
                                {1, 1, 1, 2, 2, 2, 3, 3, 3},          {0, 0, 0, 1e-30f, 0, 0, 0, 1e-30f, 0},
                                {-4, 1e8f, 2, 3e8f, -1, 0, 5, 5, -7}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 1, -0.0f, 0, 0, 0, 1}};  // a normal of -0 in x
    const DWORD faces = DWORD(std::size(corners));
    std::vector<SceneVertex> vertices;
    // The old normals are 7, so a vertex that one of the routes failed to write would stand out.
    for (const auto& face : corners)
        for (int k = 0; k < 3; ++k)
            vertices.push_back({face[3 * k], face[3 * k + 1], face[3 * k + 2], 7, 7, 7, 0xFFFFFFFF, 0, 0});
    std::vector<SceneVertex> normals[2];
    // The first pass has exactly 21 vertices for seven faces, the second has 22. The added vertex
    // is neither filled nor compared.
    for (DWORD extra = 0; extra < 2; ++extra) {
        ID3DXMesh* made = nullptr;
        ASSERT_EQ(D3DXCreateMeshFVF(faces, faces * 3 + extra, D3DXMESH_MANAGED, kSceneFvf, device, &made), S_OK);
        BYTE* vb = nullptr;
        ASSERT_EQ(made->LockVertexBuffer(0, &vb), S_OK);
        std::memcpy(vb, vertices.data(), vertices.size() * sizeof(SceneVertex));
        made->UnlockVertexBuffer();
        BYTE* ib = nullptr;
        ASSERT_EQ(made->LockIndexBuffer(0, &ib), S_OK);
        for (uint16_t i = 0; i < faces * 3; ++i) std::memcpy(ib + 2 * i, &i, 2);
        made->UnlockIndexBuffer();
        ASSERT_EQ(D3DXComputeNormals(made, nullptr), S_OK);
        ASSERT_EQ(made->LockVertexBuffer(D3DLOCK_READONLY, &vb), S_OK);
        normals[extra].resize(vertices.size());
        std::memcpy(normals[extra].data(), vb, vertices.size() * sizeof(SceneVertex));
        made->UnlockVertexBuffer();
        made->Release();
    }
    // Comparing 12 bytes also tells -0 from +0, which a float comparison would not. That matters
    // for the last face: adding -0 to a sum that starts at +0 gives +0, while a plain copy would
    // keep the sign.
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(std::memcmp(&normals[0][i].nx, &normals[1][i].nx, 12), 0) << "vertex " << i;
    EXPECT_NEAR(normals[0][0].nz, -1.0f, 1e-6f);
    // Vertex 15 is the first corner of face 5, whose three corners coincide.
    EXPECT_EQ(normals[0][15].nx, 0.0f);  // the face of one point has no normal
}

TEST_F(MeshTest, ComputeNormalsRefusesMeshesWithoutNormalsAndBadIndices) {
    // This format has no normal field to write to, so the call has to be refused.
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_DIFFUSE, device, &mesh), S_OK);
    EXPECT_EQ(D3DXComputeNormals(mesh, nullptr), D3DERR_INVALIDCALL);
    mesh->Release();
    mesh = nullptr;
    Build({0}, FlatTriangles(1));
    BYTE* ib = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, &ib), S_OK);
    // One face has vertices 0 to 2, so index 40 points far outside the vertex buffer.
    uint16_t bad = 40;
    std::memcpy(ib, &bad, 2);
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(D3DXComputeNormals(mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeNormals(nullptr, nullptr), D3DERR_INVALIDCALL);
    // The buffers were unlocked again.
    BYTE* vb = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(0, &vb), S_OK);
    mesh->UnlockVertexBuffer();
}

TEST_F(MeshTest, MeshHoldsItsDevice) {
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, kSceneFvf, device, &mesh), S_OK);
    IDirect3DDevice8* got = nullptr;
    ASSERT_EQ(mesh->GetDevice(&got), S_OK);
    EXPECT_EQ(got, device);
    // GetDevice hands out a reference of its own, which the caller has to give back.
    got->Release();
}

}  // namespace
