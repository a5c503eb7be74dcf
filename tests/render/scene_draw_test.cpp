// Scene::Animate (looping over the scene's whole seconds) and Scene::Draw (the call sequence on the
// recording device, and the picture on a real headless OpenGL device).
#include <gtest/gtest.h>

#include "platform/testing/headless_device.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

std::string MovingObject(uint32_t lastFrame) {
    // x runs from 0 at frame 0 to 300 at frame 300 (ticks = frames x 160).
    return "*SCENE_LASTFRAME " + std::to_string(lastFrame) +
           "\n*GEOMOBJECT {\n*TM_SCALE 1 1 1\n*CONTROL_POS_TRACK {\n*CONTROL_POS_SAMPLE 0 0 0 0\n"
           "*CONTROL_POS_SAMPLE 48000 300 0 0\n}\n}\n";
}

TEST(SceneAnimate, ObjectsLoopOverTheScenesWholeSeconds) {
    struct Case {
        uint32_t lastFrame;
        float seconds, x;
    } cases[] = {
        {100, 3.5f, 15.0f},   // period 3 s: 3.5 s shows 0.5 s
        {100, 2.9f, 87.0f},   // frames from 90 on are never shown
        {30, 1.25f, 7.5f},    // period 1 s
        {30, -0.25f, -0.0f},  // fmod keeps the sign: before the first key
        {20, 5.0f, 150.0f},   // a period of 0 s: no looping
        {0, 2.0f, 60.0f},
    };
    for (const Case& c : cases) {
        LoadedScene loaded;
        ASSERT_EQ(loaded.Load(MovingObject(c.lastFrame)), S_OK);
        ASSERT_EQ(loaded.scene->Animate(c.seconds), S_OK);
        EXPECT_NEAR(loaded.scene->objects[0]->transform.position.x, c.x, 1e-3f) << c.lastFrame << " " << c.seconds;
        EXPECT_NEAR(loaded.scene->objects[0]->transform.matrix._41, c.x, 1e-3f);
    }
}

const char* kQuadMesh =
    "*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n"
    "*MESH_VERTEX 0 -1 0 -1\n*MESH_VERTEX 1 -1 0 1\n*MESH_VERTEX 2 1 0 1\n*MESH_VERTEX 3 1 0 -1\n"
    "*MESH_FACE 0: A: 0 B: 2 C: 1 AB: 1 BC: 1 CA: 1 *MESH_MTLID 0\n"
    "*MESH_FACE 1: A: 0 B: 3 C: 2 AB: 1 BC: 1 CA: 1 *MESH_MTLID 2\n"
    "*MESH_NUMTVERTEX 4\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 0 1 0\n*MESH_TVERT 2 1 1 0\n*MESH_TVERT 3 1 0 0\n"
    "*MESH_TFACE 0 0 2 1\n*MESH_TFACE 1 0 3 2\n";

std::string Quad(const std::string& endLine) {
    return std::string("*GEOMOBJECT {\n*NODE_TM {\n*TM_SCALE 1 1 1\n}\n") + kQuadMesh + endLine + "\n}\n";
}

TEST(SceneDraw, CallSequenceFollowsObjectsSubsetsAndMaterials) {
    std::string text =
        "*MATERIAL_LIST {\n*MATERIAL_COUNT 2\n"
        "*MATERIAL 0 {\n*MAP_DIFFUSE {\n*BITMAP \"red.bmp\"\n}\n}\n"
        "*MATERIAL 1 {\n*NUMSUBMTLS 3\n*SUBMATERIAL 0 {\n}\n*SUBMATERIAL 1 {\n}\n"
        "*SUBMATERIAL 2 {\n*BITMAP \"red.bmp\"\n}\n}\n}\n" +
        Quad("*MATERIAL_REF 0") + Quad("*MATERIAL_REF 1") + Quad("*WIREFRAME_COLOR 1 1 1") +
        "*GEOMOBJECT {\n*NODE_NAME \"no mesh\"\n}\n";
    LoadedScene loaded;
    WriteFile(loaded.dir.path() / "red.bmp", BmpBytes(4, 4, 0xFF0000));
    ASSERT_EQ(loaded.Load(text), S_OK);
    Scene& scene = *loaded.scene;
    ASSERT_EQ(scene.objectCount, 4u);
    RecordingDevice& device = *loaded.device;
    std::string plainTexture = device.NameOf(scene.materials[0].texture);
    std::string subTexture = device.NameOf(scene.materials[1].subMaterials[2].texture);
    ASSERT_NE(plainTexture, "null");
    device.BeginScene();
    device.ClearLog();
    ASSERT_EQ(scene.Draw(), S_OK);
    std::vector<std::string> seen;
    for (const std::string& call : device.calls)
        if (call.rfind("SetTransform", 0) == 0 || call.rfind("SetTexture", 0) == 0 ||
            call.rfind("SetMaterial", 0) == 0 || call.rfind("DrawIndexedPrimitive", 0) == 0)
            seen.push_back(call);
    const std::string draw1 = "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1)";
    const std::string draw1b = "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 3, 3, 1)";
    const std::string draw2 = "DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 2)";
    std::vector<std::string> expected = {
        // Material without sub-materials: one subset, all faces.
        "SetTransform(D3DTS_WORLD)",
        "SetTexture(0, " + plainTexture + ")",
        "SetMaterial()",
        draw2,
        // Three sub-materials: the material's own subset draws nothing, then ids 3, 4, 5; faces
        // with ids 0 and 2 pick sub-materials 0 and 2.
        "SetTransform(D3DTS_WORLD)",
        "SetTexture(0, null)",
        "SetMaterial()",
        "SetTexture(0, null)",
        "SetMaterial()",
        draw1,
        "SetTexture(0, null)",
        "SetMaterial()",
        "SetTexture(0, " + subTexture + ")",
        "SetMaterial()",
        draw1b,
        // *WIREFRAME_COLOR: untextured, white.
        "SetTransform(D3DTS_WORLD)",
        "SetTexture(0, null)",
        "SetMaterial()",
        draw2,
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(device.materialLog.size(), 6u);
    EXPECT_EQ(device.materialLog.back().Diffuse.r, 1.0f);
    EXPECT_EQ(device.materialLog.back().Diffuse.g, 1.0f);
}

TEST(SceneDraw, ObjectWhoseLinesWentToTheCameraTargetIsSkipped) {
    // A camera with one node transform: the object's *NODE_TM makes the target node current, so
    // the object's mesh is built on the target node and the object has none.
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load("*CAMERAOBJECT {\n*NODE_TM {\n*TM_POS 0 -10 0\n}\n}\n" + Quad("*WIREFRAME_COLOR 1 1 1")),
              S_OK);
    ASSERT_EQ(loaded.scene->objectCount, 1u);
    EXPECT_EQ(loaded.scene->objects[0]->mesh, nullptr);
    ASSERT_NE(loaded.camera->targetNode, nullptr);
    EXPECT_NE(loaded.camera->targetNode->mesh, nullptr);
    loaded.device->BeginScene();
    loaded.device->ClearLog();
    EXPECT_EQ(loaded.scene->Draw(), S_OK);
    EXPECT_TRUE(loaded.device->calls.empty());
}

TEST(SceneDraw, TexturedQuadShowsItsTextureWhereItProjects) {
    auto headless = CreateHeadlessDevice(64, 64);
    if (!headless->ok()) GTEST_SKIP() << headless->error;
    IDirect3DDevice8* device = headless->device;
    TempDir dir;
    WriteFile(dir.path() / "red.bmp", BmpBytes(8, 8, 0xFF0000));
    std::string text = "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*BITMAP \"C:\\\\maps\\\\red.bmp\"\n}\n}\n" +
                       Quad("*MATERIAL_REF 0") +
                       "*CAMERAOBJECT {\n*NODE_TM {\n*TM_POS 0 -10 0\n}\n*NODE_TM {\n*TM_POS 0 0 0\n}\n}\n";
    WriteFile(dir.path() / "quad.ase", text);
    {
        SceneCamera camera(device);
        Scene scene(device);
        scene.imports = kRenderSceneImports;
        scene.logFile = "";
        ASSERT_EQ(scene.Load("quad.ase", dir.dir().c_str(), &camera), S_OK);
        camera.SetProjection(1, 100, 45, 1);
        camera.Restore();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        scene.Animate(0.0f);
        camera.Apply(0.0f);
        ASSERT_EQ(scene.Draw(), S_OK);
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer(device);
        ASSERT_EQ(pixels.size(), 64u * 64u);
        // The quad spans about +-7.7 pixels around the centre; the corners show the clear colour.
        EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(pixels[28 * 64 + 36] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(pixels[2 * 64 + 2] & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(pixels[32 * 64 + 50] & 0xFFFFFF, 0x0000FFu);
    }
}

}  // namespace
