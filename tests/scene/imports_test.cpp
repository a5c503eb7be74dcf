// The reader's imports: each is called at its line with what it needs and its failure ends the
// load as the reader's own would; without them the same records and trace are read, with no
// textures, meshes or camera nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api/framework_codes.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

const char kScene[] =
    "*SCENE_LASTFRAME 60\n"
    "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*BITMAP \"C:\\maps\\red.bmp\"\n}\n"
    "*GEOMOBJECT {\n*NODE_NAME \"Quad\"\n*TM_SCALE 1 1 1\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
    "*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n"
    "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n*MATERIAL_REF 0\n}\n"
    "*CAMERAOBJECT {\n*NODE_TM {\n*TM_POS 0 -10 0\n}\n*NODE_TM {\n*TM_POS 0 0 0\n}\n}\n";

TEST(SceneImports, WithoutThemTheSameRecordsAndTraceAreReadWithNoDeviceObjects) {
    LoadedScene full;
    WriteFile(full.dir.path() / "red.bmp", BmpBytes(4, 4, 0xFF0000));
    ASSERT_EQ(full.Load(kScene), S_OK);
    LoadedScene bare;
    bare.scene->imports = {};
    ASSERT_EQ(bare.Load(kScene), S_OK);  // no red.bmp beside it: no texture file is opened

    const Scene& a = *full.scene;
    const Scene& b = *bare.scene;
    EXPECT_EQ(bare.Log(), full.Log());
    EXPECT_EQ(b.lastFrame, a.lastFrame);
    ASSERT_EQ(b.materialCount, 1u);
    EXPECT_NE(a.materials[0].texture, nullptr);
    EXPECT_EQ(b.materials[0].texture, nullptr);
    EXPECT_EQ(b.materials[0].textureFile.str(), bare.dir.dir() + "red.bmp");
    ASSERT_EQ(b.objectCount, 1u);
    EXPECT_EQ(b.objects[0]->name.str(), a.objects[0]->name.str());
    EXPECT_EQ(b.objects[0]->faceCount, 1u);
    EXPECT_EQ(b.objects[0]->materialRef, 0u);
    EXPECT_NE(a.objects[0]->mesh, nullptr);
    EXPECT_EQ(b.objects[0]->mesh, nullptr);
    EXPECT_EQ(a.objects[0]->vertexCount, 3u);  // three per face, from the mesh builder
    EXPECT_EQ(b.objects[0]->vertexCount, 3u);  // as read
    EXPECT_TRUE(b.meshFaces.empty());          // the tables are freed at the object's end all the same
    EXPECT_NE(full.camera->cameraNode, nullptr);
    EXPECT_NE(full.camera->targetNode, nullptr);
    EXPECT_EQ(bare.camera->cameraNode, nullptr);  // the camera lines went nowhere
    EXPECT_EQ(bare.camera->targetNode, nullptr);
    EXPECT_EQ(b.cameraState, a.cameraState);
}

TEST(SceneImports, BitmapLinesFailWithoutATextureImportOnlyWhenTheyNameNoFile) {
    struct Case {
        const char* bitmap;
        HRESULT withTextures;
        HRESULT withoutTextures;
    } cases[] = {
        {"C:\\maps\\absent.bmp", D3DAPPERR_MEDIANOTFOUND, S_OK},
        {"C:\\maps\\", D3DAPPERR_MEDIANOTFOUND, D3DAPPERR_MEDIANOTFOUND},
        {"..", D3DAPPERR_MEDIANOTFOUND, D3DAPPERR_MEDIANOTFOUND},
    };
    for (const Case& c : cases) {
        std::string text = std::string("*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*BITMAP \"") + c.bitmap + "\"\n}\n";
        LoadedScene full;
        EXPECT_EQ(full.Load(text), c.withTextures) << c.bitmap;
        LoadedScene bare;
        bare.scene->imports.loadTexture = nullptr;
        EXPECT_EQ(bare.Load(text), c.withoutTextures) << c.bitmap;
    }
}

// Imports that record what they were given and answer with the codes set here.
struct Calls {
    std::vector<std::string> texturePaths;
    std::vector<IDirect3DDevice8*> textureDevices;
    HRESULT textureResult = S_OK;
    std::vector<uint32_t> meshFaceCounts;  // the reader's face table when the mesh was asked for
    std::vector<std::string> meshNodes;
    HRESULT meshResult = S_OK;
    std::vector<SceneCamera*> cameras;
    GeomObject* nodes[2] = {nullptr, nullptr};
};
Calls* g_calls = nullptr;

SceneImports RecordingImports(Calls& calls) {
    g_calls = &calls;
    SceneImports imports;
    imports.loadTexture = [](IDirect3DDevice8* device, const String& path, IDirect3DTexture8** texture) {
        g_calls->textureDevices.push_back(device);
        g_calls->texturePaths.push_back(path.str());
        *texture = nullptr;
        return g_calls->textureResult;
    };
    imports.buildMesh = [](Scene& scene) {
        g_calls->meshFaceCounts.push_back(scene.meshFaceCount);
        g_calls->meshNodes.push_back(scene.currentNode ? scene.currentNode->name.str() : "");
        return g_calls->meshResult;
    };
    imports.cameraNodeSlot = [](SceneCamera* camera, CameraNode node) {
        g_calls->cameras.push_back(camera);
        return &g_calls->nodes[node == CameraNode::kCamera ? 0 : 1];
    };
    return imports;
}

TEST(SceneImports, EachIsCalledAtItsLineWithWhatItNeedsAndItsFailureEndsTheLoad) {
    {
        Calls calls;
        LoadedScene loaded;
        loaded.scene->imports = RecordingImports(calls);
        ASSERT_EQ(loaded.Load(kScene), S_OK);
        EXPECT_EQ(calls.texturePaths, std::vector<std::string>{loaded.dir.dir() + "red.bmp"});
        EXPECT_EQ(calls.textureDevices, std::vector<IDirect3DDevice8*>{loaded.device});
        EXPECT_EQ(calls.meshFaceCounts, std::vector<uint32_t>{1});
        EXPECT_EQ(calls.meshNodes, std::vector<std::string>{"*NODE_NAME \"Quad\""});
        // Both camera nodes went to the slots of the camera given to Load.
        EXPECT_EQ(calls.cameras, std::vector<SceneCamera*>(2, loaded.camera.get()));
        ASSERT_NE(calls.nodes[0], nullptr);
        ASSERT_NE(calls.nodes[1], nullptr);
        EXPECT_EQ(calls.nodes[0]->transform.position.z, -10.0f);  // exchanged
        delete calls.nodes[0];
        delete calls.nodes[1];
        EXPECT_EQ(loaded.camera->cameraNode, nullptr);  // the imports' slots, not the camera's
    }
    {
        Calls calls;
        calls.textureResult = E_OUTOFMEMORY;
        LoadedScene loaded;
        loaded.scene->imports = RecordingImports(calls);
        EXPECT_EQ(loaded.Load(kScene), D3DAPPERR_MEDIANOTFOUND);
        EXPECT_TRUE(calls.meshNodes.empty());  // the load ended at the *BITMAP line
    }
    {
        Calls calls;
        calls.meshResult = D3DERR_INVALIDCALL;
        LoadedScene loaded;
        loaded.scene->imports = RecordingImports(calls);
        EXPECT_EQ(loaded.Load(kScene), D3DERR_INVALIDCALL);  // the builder's own code
        EXPECT_TRUE(loaded.scene->meshFaces.empty());
        EXPECT_TRUE(calls.cameras.empty());
    }
}

}  // namespace
