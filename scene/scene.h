// The in-memory form of one ASE scene file: header values, materials (with sub-materials) and
// geometry objects with their meshes and node transforms. Scene::Load reads a file into it.
// Ownership is single: a Scene owns its materials and objects, a GeomObject its mesh and tracks,
// a Material its texture and sub-materials.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/node_transform.h"
#include "maths/utils.h"
#include "platform/d3d8.h"
#include "platform/d3dx8.h"

struct SceneCamera;

struct GeomObject {
    String name;              // the whole *NODE_NAME line
    ID3DXMesh* mesh = nullptr;  // owned; null for camera nodes and objects without a built mesh
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t materialRef = 0;  // index into Scene::materials; materialCount + 1 for *WIREFRAME_COLOR
    NodeTransform transform;

    GeomObject() = default;
    ~GeomObject();
    GeomObject(const GeomObject&) = delete;
    GeomObject& operator=(const GeomObject&) = delete;
};

struct Material {
    IDirect3DTexture8* texture = nullptr;  // owned; null when none
    D3DMATERIAL8 material{};
    String textureFile;
    String name;
    std::unique_ptr<Material[]> subMaterials;
    uint32_t subMaterialCount = 0;
    uint32_t id = 0;  // sub-materials only: the scene-wide attribute id

    Material() = default;
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
};

struct MeshFace {
    uint32_t a = 0, b = 0, c = 0;
    uint8_t edgeAB = 1, edgeBC = 1, edgeCA = 1;
    uint32_t ta = 0, tb = 0, tc = 0;
    uint32_t materialId = 0;
};

struct Scene {
    String fileName;
    uint32_t firstFrame = 0;
    uint32_t lastFrame = 0;
    uint32_t frameSpeed = 0;
    uint32_t ticksPerFrame = 0;
    RGBColor ambient{1, 1, 1, 1};
    std::unique_ptr<Material[]> materials;
    uint32_t materialCount = 0;
    std::vector<std::unique_ptr<GeomObject>> objects;  // in file order; objects[i] for i < objectCount
    uint32_t objectCount = 0;
    IDirect3DDevice8* device = nullptr;  // not owned
    String directory = "./";

    // Reader state (see the reader).
    uint32_t currentMaterial = 0;
    GeomObject* currentNode = nullptr;
    SceneCamera* camera = nullptr;
    uint32_t cameraState = 0;
    int32_t currentSubMaterial = -1;
    uint32_t lastSubMaterialId = 0;
    Vector3 rotAxis{0, 0, 0};
    float rotAngle = 0.0f;
    std::vector<Vector3> meshVertices;
    uint32_t meshVertexCount = 0;
    std::vector<Vector3> meshTexVertices;
    uint32_t meshTexVertexCount = 0;
    std::vector<MeshFace> meshFaces;
    uint32_t meshFaceCount = 0;
    std::vector<RotKey> rotKeyBuffer;
    std::vector<VectorKey> posKeyBuffer;
    std::vector<VectorKey> scaleKeyBuffer;
    uint32_t bufferedKeyCount = 0;
    uint32_t controlState = 0;

    explicit Scene(IDirect3DDevice8* device);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Reads directory + fileName; hands the file's camera nodes to camera.
    HRESULT Load(const String& fileName, const String& directory, SceneCamera* camera);
    HRESULT ParseLine(const char* line);
    HRESULT BuildMesh();  // the current node's mesh from the reader's buffers
    HRESULT Animate(float seconds);
    HRESULT Draw();
};
