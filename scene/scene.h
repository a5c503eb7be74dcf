// The in-memory form of one ASE scene file: header values, materials (with sub-materials) and
// geometry objects with their meshes and node transforms. Scene::Load reads a file into it, taking
// textures, meshes and the camera's hand-over from its imports (scene_imports.h).
// Ownership is single: a Scene owns its materials and objects, a GeomObject its mesh and tracks,
// a Material its texture and sub-materials. Coordinates are stored with the file's y and z
// exchanged (x, z, y); times are frames at 30 per second (file ticks / 160).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "animation/node_transform.h"
#include "maths/utils.h"
#include "platform/api/com_ref.h"
#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"
#include "scene/scene_imports.h"

// What one load may allocate for the scene's tables, meshes, keys and names: a small multiple of
// the file's size. A line whose table would go past it fails the load with E_FAIL, so neither
// memory nor work can grow beyond the file that asks for them. Textures are not counted.
// Besides, a table is only as large as the file's bytes after its line can fill: each entry needs
// a line of its own there, at least as long as the fewest bytes such a line takes, and bytes that
// an earlier table still waits for are not counted twice; a count beyond that fails the same way.
// The tables may together wait for kUnfilledTableBytes more than the file holds, so that a small
// file declaring entries it never gives still loads.
constexpr uint64_t kLoadBudgetBase = 8u << 20;
constexpr uint64_t kLoadBudgetPerByte = 32;
constexpr uint64_t kUnfilledTableBytes = 64u << 10;

// What the textures of one load may take, every level of each counted and each at least
// kTextureLeastBytes (its object and the device's record of it): a texture whose image has more
// pixels than an eighth of what is left (the most bytes a pixel can take with its mip levels)
// fails the load with E_OUTOFMEMORY before its memory is taken. A path named by several *BITMAP
// lines is one texture, counted once.
constexpr uint64_t kTexelBudget = 256u << 20;
constexpr uint64_t kTextureLeastBytes = 4u << 10;

struct SceneText;

// One geometry object, or one of the camera's two nodes (which have no mesh).
struct GeomObject {
    String name;               // the whole *NODE_NAME line
    ComRef<ID3DXMesh> mesh;    // empty for camera nodes and objects whose definition never ended
    uint32_t vertexCount = 0;  // *MESH_NUMVERTEX; 3 x faceCount once the mesh is built
    uint32_t faceCount = 0;
    uint32_t materialRef = 0;  // index into Scene::materials; materialCount + 1 for *WIREFRAME_COLOR
    NodeTransform transform;

    GeomObject() = default;
    GeomObject(const GeomObject&) = delete;
    GeomObject& operator=(const GeomObject&) = delete;
};

// A material or a sub-material.
struct Material {
    ComRef<IDirect3DTexture8> texture;  // empty when none
    D3DMATERIAL8 material{};            // colours as read; alpha 1, no emissive, power 0
    String textureFile;                 // directory + base name of the loaded texture
    String name;                        // the whole *MATERIAL_NAME line
    std::unique_ptr<Material[]> subMaterials;
    uint32_t subMaterialCount = 0;
    uint32_t id = 0;  // sub-materials only: the scene-wide attribute id (materialCount + 1 upwards)

    Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
};

// One face as read, kept until the object's mesh is built.
struct MeshFace {
    uint32_t a = 0, b = 0, c = 0;  // vertex indices
    uint8_t edgeAB = 1, edgeBC = 1, edgeCA = 1;
    uint32_t ta = 0, tb = 0, tc = 0;  // texture-vertex indices
    uint32_t materialId = 0;          // *MESH_MTLID; 0 when the line has none
};

struct Scene {
    String fileName;  // the whole *SCENE_FILENAME line
    uint32_t firstFrame = 0;
    uint32_t lastFrame = 0;  // objects loop over lastFrame / kFramesPerSecond whole seconds
    uint32_t frameSpeed = 0;
    uint32_t ticksPerFrame = 0;
    RGBColor ambient{1, 1, 1, 1};
    std::unique_ptr<Material[]> materials;  // materialCount entries, once *MATERIAL_COUNT was read
    uint32_t materialCount = 0;
    std::vector<std::unique_ptr<GeomObject>> objects;  // in file order; objectCount entries, no limit
    uint32_t objectCount = 0;
    IDirect3DDevice8* device = nullptr;  // not owned; meshes and textures are created on it
    SceneImports imports;                // what Load takes from above; none until the caller sets them
    String directory = "./";             // of the scene file and its textures, with its trailing separator

    // Where Load writes its trace (each handled line and the bytes consumed so far); empty: nowhere.
    // Relative paths are taken from the working directory.
    String logFile = "log.txt";
    // Set by Load when a trace was asked for and could not be created or written in full (loading
    // goes on without it).
    bool logFailed = false;

    // Reader state.
    uint32_t currentMaterial = 0;
    GeomObject* currentNode = nullptr;  // the record that node lines fill; null before the first node
    SceneCamera* camera = nullptr;      // not owned
    uint32_t cameraState = 0;           // 0 none seen .. 5 camera done
    int32_t currentSubMaterial = -1;    // -1: material lines go to the material itself
    uint32_t lastSubMaterialId = 0;
    Vector3 rotAxis{0, 0, 0};
    float rotAngle = 0.0f;
    std::vector<Vector3> meshVertices;
    uint32_t meshVertexCount = 0;
    std::vector<Vector3> meshTexVertices;  // (u, 1 - v, w)
    uint32_t meshTexVertexCount = 0;
    std::vector<MeshFace> meshFaces;
    uint32_t meshFaceCount = 0;
    bool hasMeshTables = false;        // *MESH_NUMFACES made the vertex and face tables
    bool hasTexVertexTable = false;    // *MESH_NUMTVERTEX made the texture-vertex table
    std::vector<RotKey> rotKeyBuffer;  // rotations made absolute as they are read
    std::vector<VectorKey> posKeyBuffer;
    std::vector<VectorKey> scaleKeyBuffer;
    uint32_t bufferedKeyCount = 0;
    uint32_t controlState = 0;  // open block: 0 none, 1 rotation, 2 position, 3 scale
    // Bytes the reader may still allocate (see kLoadBudgetBase); Load sets it from the file's size.
    uint64_t loadBudget = kLoadBudgetBase;
    // The file being read, for the bytes after the line being handled; null outside Load (a line
    // given to ParseLine has no such bound). owedBytes: the fewest bytes the lines still missing
    // from the tables declared so far take.
    const SceneText* reading = nullptr;
    uint64_t owedBytes = 0;
    // The textures this load made, by the path they were loaded from, so that each is made once;
    // emptied when Load ends (the materials keep theirs).
    std::unordered_map<std::string, ComRef<IDirect3DTexture8>> loadedTextures;
    // The texel bytes the load's textures may still take (kTexelBudget unless the caller sets
    // less before Load).
    uint64_t texelBudget = kTexelBudget;

    explicit Scene(IDirect3DDevice8* device);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Reads directory + fileName into this freshly constructed scene through its imports and hands
    // the file's camera nodes to camera. 0, 0x8200000b (file or texture not loadable), E_FAIL (a
    // line's values do not convert, an index beyond its table, no memory, or more than the load's
    // budget) or the mesh builder's code. No exception leaves it.
    HRESULT Load(const String& fileName, const String& directory, SceneCamera* camera);
    // Handles one line (without its line break, leading tabs removed). No exception leaves it.
    HRESULT ParseLine(const char* line);
    void FreeMeshTables();

    // Defined by render/, above this layer (the reader reaches BuildMesh only through its imports):
    HRESULT BuildMesh();             // the current node's mesh from the reader's tables (mesh_builder.cpp)
    HRESULT Animate(float seconds);  // scene_draw.cpp
    HRESULT Draw();
};

// The part of path after its last backslash or forward slash (the whole path when it has none).
const char* BaseName(const char* path);
