// Scene::BuildMesh through the reader: corner order, node-space positions, colours, normals,
// texture coordinates and the failures of the mesh library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

// Loads a small text scene holding one object and inspects the mesh built from it. Object writes
// the scene text, LoadedScene loads it, and Vertices copies the mesh buffers out for comparison.
// This struct mirrors one vertex of the buffer byte for byte, 36 bytes in all, so its fields must
// change together with the mesh's vertex format.
struct Vertex {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};

// The third vertex ends in 10 rather than 9 because 9 would put all three points on one line and
// leave the face without a normal. Only face 0 gets a texture face, and with no faces that line is
// dropped.
std::string Object(const std::string& nodeTm, uint32_t faces = 1) {
    std::string text = "*GEOMOBJECT {\n*NODE_TM {\n" + nodeTm + "\n}\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES " +
                       std::to_string(faces) +
                       "\n"
                       "*MESH_VERTEX 0 1 2 3\n*MESH_VERTEX 1 4 5 6\n*MESH_VERTEX 2 7 8 10\n";
    for (uint32_t f = 0; f < faces; ++f)  // every face its line: a file may not declare more than it gives
        text += "*MESH_FACE " + std::to_string(f) + ": A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n";
    text += "*MESH_NUMTVERTEX 3\n*MESH_TVERT 0 0.25 0.5 0\n*MESH_TVERT 1 1 0 0\n*MESH_TVERT 2 0 1 0\n" +
            std::string(faces > 0 ? "*MESH_TFACE 0 0 1 2\n" : "") + "*WIREFRAME_COLOR 1 1 1\n}\n";
    return text;
}

// Copies the data while the buffer is locked, so the result stays valid after the unlock. The
// object must have a mesh. Indices are 16-bit, three to a face.
std::vector<Vertex> Vertices(GeomObject& object, std::vector<uint16_t>* indices = nullptr) {
    BYTE* bytes = nullptr;
    EXPECT_EQ(object.mesh->LockVertexBuffer(0, &bytes), S_OK);
    std::vector<Vertex> out(object.mesh->GetNumVertices());
    std::memcpy(out.data(), bytes, out.size() * sizeof(Vertex));
    object.mesh->UnlockVertexBuffer();
    if (indices) {
        EXPECT_EQ(object.mesh->LockIndexBuffer(0, &bytes), S_OK);
        indices->resize(object.mesh->GetNumFaces() * 3);
        std::memcpy(indices->data(), bytes, indices->size() * 2);
        object.mesh->UnlockIndexBuffer();
    }
    return out;
}

TEST(MeshBuilder, CornersComeInTheOrderACBWithTheirOwnTextureVertices) {
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(Object("*TM_SCALE 1 1 1")), S_OK);
    GeomObject& object = *loaded.scene->objects[0];
    ASSERT_NE(object.mesh, nullptr);
    // 0x152 combines position (0x002), normal (0x010), diffuse colour (0x040) and one texture
    // coordinate set (0x100), the layout Vertex relies on.
    EXPECT_EQ(object.mesh->GetFVF(), 0x152u);
    EXPECT_EQ(object.vertexCount, 3u);
    std::vector<uint16_t> indices;
    std::vector<Vertex> v = Vertices(object, &indices);
    // The indices simply count up, so the A, C, B order lies in the vertices themselves.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2}));
    // File vertices 0, 2, 1 with y and z exchanged; the identity node keeps them where they are.
    const float expected[3][3] = {{1, 3, 2}, {7, 10, 8}, {4, 6, 5}};
    // Taken from texture vertices 0, 2 and 1 with v turned into 1 - v: file (0, 1) becomes (0, 0)
    // and (1, 0) becomes (1, 1).
    const float uv[3][2] = {{0.25f, 0.5f}, {0, 0}, {1, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(v[k].x, expected[k][0], 1e-5f);
        EXPECT_NEAR(v[k].y, expected[k][1], 1e-5f);
        EXPECT_NEAR(v[k].z, expected[k][2], 1e-5f);
        EXPECT_EQ(v[k].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v[k].u, uv[k][0]);
        EXPECT_EQ(v[k].v, uv[k][1]);
    }
    // Every corner has the unit normal of its face.
    Vector3 e1(v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z),
        e2(v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z);
    // The edges (6, 7, 6) and (3, 3, 3) give the cross product (3, 0, -3).
    Vector3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    for (const Vertex& vertex : v) {
        // The absolute value accepts a normal on either side of the face. Together with the unit
        // length checked next, a result of 1 means the two are parallel.
        EXPECT_NEAR(std::fabs(vertex.nx * n.x + vertex.ny * n.y + vertex.nz * n.z) / length, 1.0f, 1e-5f);
        EXPECT_NEAR(vertex.nx * vertex.nx + vertex.ny * vertex.ny + vertex.nz * vertex.nz, 1.0f, 1e-5f);
    }
}

TEST(MeshBuilder, VerticesAreStoredInTheNodesSpaceAndDrawnAtTheFilePositions) {
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(Object("*TM_POS 10 0 0\n*TM_SCALE 1 1 1")), S_OK);
    GeomObject& object = *loaded.scene->objects[0];
    std::vector<Vertex> v = Vertices(object);
    EXPECT_NEAR(v[0].x, 1.0f - 10.0f, 1e-5f);
    Matrix4 world;
    std::memcpy(static_cast<float*>(world), &object.transform.matrix, 64);
    // The node's matrix must undo the shift: the stored x of -9 plus 10 gives the file's 1. The y
    // of 3 is the file's z.
    Vector3 drawn = world * Vector3(v[0].x, v[0].y, v[0].z);
    EXPECT_NEAR(drawn.x, 1.0f, 1e-5f);
    EXPECT_NEAR(drawn.y, 3.0f, 1e-5f);
}

TEST(MeshBuilder, ZeroScaleNodeGetsFinitePositions) {
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(Object("*TM_POS 1 1 1")), S_OK);  // no *TM_SCALE: scale (0, 0, 0)
    // Undoing a scale of zero has no finite answer by plain division, so only finiteness is
    // checked, not particular positions.
    for (const Vertex& v : Vertices(*loaded.scene->objects[0]))
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST(MeshBuilder, FaceCountsTheMeshLibraryRefusesFailTheLoad) {
    // Zero faces make an empty mesh, and 21846 faces need 65538 corners, more than 16-bit indices
    // can number; 21845 would need 65535.
    for (uint32_t faces : {0u, 21846u}) {
        LoadedScene loaded;
        EXPECT_EQ(loaded.Load(Object("*TM_SCALE 1 1 1", faces)), D3DERR_INVALIDCALL) << faces;
        // The object stays in the scene after the failed load, just without a mesh. The count is
        // asserted first because the next line reads element 0.
        ASSERT_EQ(loaded.scene->objectCount, 1u);
        EXPECT_EQ(loaded.scene->objects[0]->mesh, nullptr);
    }
}

}  // namespace
