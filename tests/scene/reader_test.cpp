// The ASE reader on small inline scene texts: keyword tests, line endings and the log, the camera
// states, materials and sub-material ids, faces, keys, textures, limits and lines without targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/api/d3d_application.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

// Rotation angles read from a scene are shifted by this quarter turn in several places, and the
// tests below repeat that sum to get their expected values.
constexpr float kHalfPi = 1.5707964f;

TEST(Reader, KeywordTestsMatchOnlyWhereTheirTextOccurs) {
    struct Case {
        const char* line;
        HRESULT result;
        uint32_t lastFrame;  // after "*SCENE_LASTFRAME 7" was read first
    } cases[] = {
        {"*SCENE_LASTFRAME 90", S_OK, 90},
        {"*SCENE_LASTFRAME\t120", S_OK, 120},          // no blank in the test text: a tab follows fine
        {"*SCENE_LASTFRAME   -1", S_OK, 0xFFFFFFFFu},  // %u wraps like strtoul
        {"  *SCENE_LASTFRAME 90", E_FAIL, 7},          // found, but the format must match from the start
        {"*SCENE_LASTFRAMES 90", E_FAIL, 7},           // the text occurs; the format then fails
        {"*SCENE_LASTFRAME x", E_FAIL, 7},
        {"*SCENE_LASTFRAME", E_FAIL, 7},
        {"*SCENE_LAST_FRAME 90", S_OK, 7},               // no test text occurs: ignored
        {"*COMMENT \"*SCENE_LASTFRAME 5\"", E_FAIL, 7},  // the text occurs inside a comment
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps one line's result out of the next. No device is needed,
        // since these lines just set numbers.
        Scene scene(nullptr);
        // Setting 7 first lets a failing case prove that it left the old value alone, which a
        // default of 0 could not show as clearly.
        ASSERT_EQ(scene.ParseLine("*SCENE_LASTFRAME 7"), S_OK);
        EXPECT_EQ(scene.ParseLine(c.line), c.result) << c.line;
        EXPECT_EQ(scene.lastFrame, c.lastFrame) << c.line;
    }
}

// A keyword whose test text ends in a blank must be followed by a real blank, so a longer keyword
// or a tab makes the line unknown. Unknown lines return S_OK and change nothing, unlike a
// recognised line with a bad format, which fails.
TEST(Reader, TestTextsWithATrailingBlankRejectLongerKeywords) {
    Scene scene(nullptr);
    ASSERT_EQ(scene.ParseLine("*GEOMOBJECT {"), S_OK);
    GeomObject& node = *scene.objects[0];
    const char* ignored[] = {"*TM_SCALEAXIS 5 5 5",  "*TM_SCALEAXISANG 0.5",       "*TM_POS\t1 2 3",
                             "*TM_POSITION 1 2 3",   "*MESH_VERTEXNORMAL 0 1 1 1", "*NODE_NAMES \"x\"",
                             "*MATERIAL_REFERENCE 3"};
    for (const char* line : ignored) EXPECT_EQ(scene.ParseLine(line), S_OK) << line;
    EXPECT_EQ(node.transform.scale.x, 0.0f);
    EXPECT_EQ(node.transform.position.x, 0.0f);
    EXPECT_TRUE(node.name.Empty());
    ASSERT_EQ(scene.ParseLine("*TM_POS 1 2 3"), S_OK);
    ASSERT_EQ(scene.ParseLine("*TM_SCALE 4 5 6"), S_OK);
    // Positions swap their second and third numbers on reading: 1 2 3 in the file becomes x 1, y
    // 3, z 2. *TM_SCALE keeps the order of the file.
    EXPECT_EQ(node.transform.position.y, 3.0f);  // exchanged
    EXPECT_EQ(node.transform.position.z, 2.0f);
    EXPECT_EQ(node.transform.scale.y, 5.0f);  // not exchanged
}

TEST(Reader, EveryLineIsHandledWhateverItsLineEnds) {
    const std::string body[] = {"*SCENE_FIRSTFRAME 3", "*SCENE_LASTFRAME 60", "*SCENE_FRAMESPEED 30",
                                "*SCENE_TICKSPERFRAME 160"};
    for (const char* ending : {"\r\n", "\n"}) {
        for (bool finalBreak : {true, false}) {
            std::string text;
            // The last line gets its ending only when finalBreak is set, so the final round of
            // each ending checks a line that the end of the file cuts off.
            for (size_t i = 0; i < 4; ++i) text += body[i] + ((i < 3 || finalBreak) ? ending : "");
            LoadedScene loaded;
            ASSERT_EQ(loaded.Load(text), S_OK);
            EXPECT_EQ(loaded.scene->firstFrame, 3u);
            EXPECT_EQ(loaded.scene->ticksPerFrame, 160u) << "last line lost";
            // Each line, then the bytes of the file consumed so far.
            std::string expected;
            size_t consumed = 0;
            for (size_t i = 0; i < 4; ++i) {
                // The count includes the line break as it stands in the file: the 19 characters of
                // the first line give 21 with "\r\n" and 20 with "\n", although the log itself
                // writes "\n".
                consumed += body[i].size() + ((i < 3 || finalBreak) ? std::strlen(ending) : 0);
                expected += body[i] + "\n" + std::to_string(consumed) + "\n";
            }
            EXPECT_EQ(loaded.Log(), expected);
        }
    }
}

// Leading tabs are dropped before a line is matched and logged, but they still count as consumed:
// 2 tabs, 19 characters and "\r\n" make 23. The second line starts with a blank, so its tab stays
// and the keyword is not at the start. It is logged with its count, and then loading stops.
TEST(Reader, LogShowsLinesWithoutLeadingTabsAndEndsAtTheFailingLine) {
    LoadedScene loaded;
    EXPECT_EQ(loaded.Load("\t\t*SCENE_FIRSTFRAME 1\r\n \t*SCENE_FRAMESPEED 30\r\n*SCENE_LASTFRAME 9\r\n"), E_FAIL);
    EXPECT_EQ(loaded.Log(), "*SCENE_FIRSTFRAME 1\n23\n \t*SCENE_FRAMESPEED 30\n47\n");
    EXPECT_EQ(loaded.scene->firstFrame, 1u);
    EXPECT_EQ(loaded.scene->lastFrame, 0u);
}

// An empty line is logged here because the file has no other. A file that ends in a line break
// gets no such extra entry, as the expected log in EveryLineIsHandledWhateverItsLineEnds shows.
TEST(Reader, EmptyFileIsOneEmptyLine) {
    LoadedScene loaded;
    EXPECT_EQ(loaded.Load(""), S_OK);
    EXPECT_EQ(loaded.Log(), "\n0\n");
    EXPECT_EQ(loaded.scene->objectCount, 0u);
}

TEST(Reader, MissingFileIsMediaNotFoundWithAnEmptyLog) {
    LoadedScene loaded;
    // The scene is called directly because the fixture's own Load would first write the file that
    // has to be absent.
    EXPECT_EQ(loaded.scene->Load("absent.ase", loaded.dir.dir().c_str(), loaded.camera.get()), D3DAPPERR_MEDIANOTFOUND);
    // ReadFile also returns an empty string when there is no file, so this holds whether or not a
    // log was created.
    EXPECT_EQ(loaded.Log(), "");
    // A directory of the right name can be found but not read as a scene, and it must give the
    // same result as a missing file.
    fs::create_directories(loaded.dir.path() / "folder.ase");
    EXPECT_EQ(loaded.scene->Load("folder.ase", loaded.dir.dir().c_str(), loaded.camera.get()), D3DAPPERR_MEDIANOTFOUND);
}

TEST(Reader, LongLinesAreReadWhole) {
    std::string name(5000, 'n');
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load("*GEOMOBJECT {\n*NODE_NAME \"" + name + "\"\n*TM_POS 1 2 3\n"), S_OK);
    // The name keeps the whole line, not just the quoted part: 12 characters up to and including
    // the opening quote, and 1 for the closing one.
    EXPECT_EQ(loaded.scene->objects[0]->name.Length(), name.size() + 13);
    // The line after the long one must still be read from its own start.
    EXPECT_EQ(loaded.scene->objects[0]->transform.position.x, 1.0f);
}

// Blocks are handed out by their order: the first *NODE_TM and the first *TM_ANIMATION go to the
// camera node, the second of each to the target node. A camera object adds nothing to the scene's
// object list.
TEST(Reader, CameraObjectGivesItsTwoNodesToTheCamera) {
    std::string text =
        "*GEOMOBJECT {\n*NODE_NAME \"first\"\n}\n"
        "*CAMERAOBJECT {\n"
        "\t*NODE_NAME \"Camera01\"\n"  // goes to the current node: the object above
        "\t*NODE_TM {\n\t\t*TM_POS 1 2 3\n\t\t*TM_ROTAXIS 0 0 1\n\t\t*TM_ROTANGLE 0.5\n\t}\n"
        "\t*NODE_TM {\n\t\t*TM_POS 4 5 6\n\t}\n"
        "\t*TM_ANIMATION {\n\t\t*CONTROL_POS_TRACK {\n\t\t\t*CONTROL_POS_SAMPLE 0 1 2 3\n"
        "\t\t\t*CONTROL_POS_SAMPLE 4800 11 2 3\n\t\t}\n\t}\n"
        "\t*TM_ANIMATION {\n\t\t*CONTROL_POS_TRACK {\n\t\t\t*CONTROL_POS_SAMPLE 0 4 5 6\n\t\t}\n\t}\n"
        "}\n"
        "*CAMERAOBJECT {\n\t*NODE_TM {\n\t\t*TM_POS 7 7 7\n\t}\n}\n";  // a second camera: lines go to N
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(text), S_OK);
    SceneCamera& camera = *loaded.camera;
    ASSERT_NE(camera.cameraNode, nullptr);
    ASSERT_NE(camera.targetNode, nullptr);
    // The state reached once both nodes have had their transform and animation blocks. The second
    // camera object does not start it again, so the target stays the current node.
    EXPECT_EQ(loaded.scene->cameraState, 5u);
    EXPECT_EQ(loaded.scene->objects[0]->name.str(), "*NODE_NAME \"Camera01\"");
    EXPECT_EQ(camera.cameraNode->transform.position.y, 3.0f);
    // Inside the camera object the angle becomes pi/2 - angle: rotation about (0, 1, 0) exchanged.
    EXPECT_NEAR(camera.cameraNode->transform.rotation.w, std::cos((kHalfPi - 0.5f) / 2), 1e-6f);
    EXPECT_TRUE(camera.cameraNode->transform.hasPosTrack);
    EXPECT_EQ(camera.cameraNode->transform.posTrack.keyCount, 2);
    // The text sets no ticks per frame, and 4800 ticks at 160 per frame give frame 30.
    EXPECT_EQ(camera.cameraNode->transform.posTrack.keys[1].frame, 30u);
    EXPECT_TRUE(camera.targetNode->transform.hasPosTrack);
    EXPECT_EQ(camera.targetNode->transform.position.x, 7.0f);  // the second camera's TM_POS
    EXPECT_EQ(loaded.scene->objectCount, 1u);
}

// The switch to the target waits for the next *TM_ANIMATION line, whichever object that line
// stands in. Here the camera has just one such block, so the rotation keys written inside the
// geometry object end up on the camera's target.
TEST(Reader, CameraWithOneAnimationBlockHandsTheNextOneToItsTarget) {
    std::string text =
        "*CAMERAOBJECT {\n\t*NODE_TM {\n\t}\n\t*NODE_TM {\n\t}\n"
        "\t*TM_ANIMATION {\n\t\t*CONTROL_POS_TRACK {\n\t\t\t*CONTROL_POS_SAMPLE 0 1 1 1\n\t\t}\n\t}\n}\n"
        "*GEOMOBJECT {\n\t*TM_ANIMATION {\n\t\t*CONTROL_ROT_TRACK {\n"
        "\t\t\t*CONTROL_ROT_SAMPLE 0 0 0 1 0\n\t\t}\n\t}\n}\n";
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(text), S_OK);
    EXPECT_TRUE(loaded.camera->targetNode->transform.hasRotTrack);
    EXPECT_FALSE(loaded.scene->objects[0]->transform.hasRotTrack);
}

// *NODE_TM and *TM_ANIMATION lines move nodes to the camera only after a *CAMERAOBJECT line, so an
// ordinary object with both blocks must leave the two pointers null.
TEST(Reader, SceneWithoutCameraLeavesTheCameraUntouched) {
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load("*GEOMOBJECT {\n*NODE_TM {\n}\n*TM_ANIMATION {\n}\n}\n"), S_OK);
    EXPECT_EQ(loaded.camera->cameraNode, nullptr);
    EXPECT_EQ(loaded.camera->targetNode, nullptr);
}

// Material 1 lists its sub-material 1 before sub-material 0, which lets the tests tell numbering
// by order in the file from numbering by index.
const char* kMaterials =
    "*MATERIAL_LIST {\n"
    "\t*MATERIAL_COUNT 2\n"
    "\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"multi\"\n\t\t*MATERIAL_DIFFUSE 0.5 0.25 1\n"
    "\t\t*NUMSUBMTLS 3\n"
    "\t\t*SUBMATERIAL 0 {\n\t\t\t*MATERIAL_DIFFUSE 0.1 0.2 0.3\n\t\t}\n"
    "\t\t*SUBMATERIAL 1 {\n\t\t}\n\t\t*SUBMATERIAL 2 {\n\t\t}\n\t}\n"
    "\t*MATERIAL 1 {\n\t\t*MATERIAL_AMBIENT 1 0 0\n\t\t*NUMSUBMTLS 2\n"
    "\t\t*SUBMATERIAL 1 {\n\t\t}\n\t\t*SUBMATERIAL 0 {\n\t\t}\n\t}\n"
    "}\n";

// Ids are given in the order in which *SUBMATERIAL lines appear and do not restart for each
// material. With two materials the first id is 3, so material 0 takes 3, 4 and 5. Material 1 then
// gives 6 to its index 1 and 7 to its index 0.
TEST(Reader, SubMaterialIdsRunAcrossTheSceneFromMaterialCountPlusOne) {
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(kMaterials), S_OK);
    const Scene& s = *loaded.scene;
    ASSERT_EQ(s.materialCount, 2u);
    EXPECT_EQ(s.materials[0].name.str(), "*MATERIAL_NAME \"multi\"");
    EXPECT_EQ(s.materials[0].material.Diffuse.g, 0.25f);
    // A colour line inside a sub-material block belongs to that sub-material. The parent keeps the
    // diffuse colour read before it, as the check above shows.
    EXPECT_EQ(s.materials[0].subMaterials[0].material.Diffuse.b, 0.3f);
    EXPECT_EQ(s.materials[1].material.Ambient.r, 1.0f);
    // The last 0 is just filler: material 1 has two sub-materials, and the loop stops at their
    // count.
    uint32_t expected[2][3] = {{3, 4, 5}, {7, 6, 0}};
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t i = 0; i < s.materials[m].subMaterialCount; ++i)
            EXPECT_EQ(s.materials[m].subMaterials[i].id, expected[m][i]) << m << " " << i;
}

std::vector<DWORD> Attributes(GeomObject& object) {
    DWORD* attributes = nullptr;
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(object.mesh->LockAttributeBuffer(0, &attributes), S_OK);
    // The values are copied out before the unlock, since the pointer may be used only while the
    // buffer is locked. There is one entry for each face.
    std::vector<DWORD> out(attributes, attributes + object.faceCount);
    object.mesh->UnlockAttributeBuffer();
    return out;
}

// The mesh is built when the line that ends an object is read, either *MATERIAL_REF or
// *WIREFRAME_COLOR, so the face table must be complete by then. A face's material id is taken
// modulo the number of sub-materials to pick the attribute.
TEST(Reader, FaceAttributesFollowTheMaterialAndTheFacesMaterialIds) {
    std::string faces;
    for (int i = 0; i < 5; ++i)
        faces += "*MESH_FACE " + std::to_string(i) + ": A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1,2 " +
                 "\t*MESH_MTLID " + std::to_string(i) + "\n";
    // The objects differ just in their ending line, so any difference in attributes comes from
    // that line.
    auto object = [&](const std::string& endLine) {
        return "*GEOMOBJECT {\n*NODE_TM {\n*TM_SCALE 1 1 1\n}\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 5\n" + faces +
               endLine + "\n}\n";
    };
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(std::string(kMaterials) + object("*MATERIAL_REF 0") + object("*MATERIAL_REF 1") +
                          object("*WIREFRAME_COLOR 1 1 1")),
              S_OK);
    ASSERT_EQ(loaded.scene->objectCount, 3u);
    // Material 0 has 3 sub-materials (ids 3, 4, 5): ids 0..4 pick sub-materials 0, 1, 2, 0, 1.
    EXPECT_EQ(Attributes(*loaded.scene->objects[0]), (std::vector<DWORD>{3, 4, 5, 3, 4}));
    // Material 1 has two sub-materials, so ids 0 to 4 pick 0, 1, 0, 1, 0, whose scene ids are 7
    // and 6.
    EXPECT_EQ(Attributes(*loaded.scene->objects[1]), (std::vector<DWORD>{7, 6, 7, 6, 7}));
    // *WIREFRAME_COLOR: materialCount + 1 on every face.
    EXPECT_EQ(loaded.scene->objects[2]->materialRef, 3u);
    // The round brackets make a vector of five elements of value 3; with braces it would hold the
    // two values 5 and 3.
    EXPECT_EQ(Attributes(*loaded.scene->objects[2]), (std::vector<DWORD>(5, 3)));
}

TEST(Reader, FacesWithAndWithoutMaterialIds) {
    struct Case {
        const char* extra;
        HRESULT result;
        uint32_t id;
    } cases[] = {
        {"", S_OK, 0},
        {"\t*MESH_SMOOTHING 2 \t*MESH_MTLID 3", S_OK, 3},
        {"\t*MESH_SMOOTHING \t*MESH_MTLID 3", S_OK, 3},  // a smoothing group without a value
        {"\t*MESH_MTLID", S_OK, 0},                      // no blank after the keyword: not a material id
        {"\t*MESH_MTLID x", E_FAIL, 0},
    };
    for (const Case& c : cases) {
        // Reading a face only fills the scene's own face table, so the test needs no device and
        // looks at the table before a mesh is built.
        Scene scene(nullptr);
        for (const char* line : {"*GEOMOBJECT {", "*MESH_NUMVERTEX 3", "*MESH_NUMFACES 1"})
            ASSERT_EQ(scene.ParseLine(line), S_OK);
        // The corners run 2, 1, 0 so that a mix-up of a and c would show.
        std::string line = std::string("*MESH_FACE 0: A: 2 B: 1 C: 0 AB: 257 BC: 0 CA: 1") + c.extra;
        EXPECT_EQ(scene.ParseLine(line.c_str()), c.result) << line;
        if (c.result == S_OK) {
            EXPECT_EQ(scene.meshFaces[0].materialId, c.id) << line;
            EXPECT_EQ(scene.meshFaces[0].a, 2u);
            EXPECT_EQ(scene.meshFaces[0].edgeAB, 1u);  // low 8 bits of 257
        }
    }
}

// Key times become whole frames by dividing by 160 and dropping the rest, so 320 gives 2 and 319
// gives 1. Keys stay in file order even when their frames run backwards. The five TCB values are
// multiplied by 2500, for example 0.5 to 1250 and -0.0008 to -2.
TEST(Reader, KeysTicksTcbScalingAndFirstAngleAdjustments) {
    std::string text =
        "*GEOMOBJECT {\n*TM_ANIMATION {\n"
        "*CONTROL_POS_TCB {\n"
        "*CONTROL_TCB_POS_KEY 320 1 2 3 0.5 0.0004 -0.0008 0.2 0.1\n"
        "*CONTROL_TCB_POS_KEY 319 4 5 6 0 0 0 0 0\n}\n"
        "*CONTROL_ROT_TCB {\n"
        "*CONTROL_TCB_ROT_KEY 0 0 0 1 0 0 0 0 0 0\n"
        "*CONTROL_TCB_ROT_KEY 160 0 0 1 0.25 0 0 0 0 0\n}\n"
        "*CONTROL_SCALE_TCB {\n"
        "*CONTROL_TCB_SCALE_KEY 480 1 2 3 9 9 9 0.4 0 0 0 0\n}\n"
        "}\n}\n";
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(text), S_OK);
    NodeTransform& t = loaded.scene->objects[0]->transform;
    // The comparison with the whole mask requires each of its bits to be set, not just one of
    // them.
    EXPECT_EQ(t.flags & kNodeAnimated, kNodeAnimated);
    ASSERT_EQ(t.posTrack.keyCount, 2);
    EXPECT_EQ(t.posTrack.keys[0].frame, 2u);
    EXPECT_EQ(t.posTrack.keys[1].frame, 1u);
    EXPECT_FLOAT_EQ(t.posTrack.keys[0].tension, 1250.0f);
    EXPECT_FLOAT_EQ(t.posTrack.keys[0].continuity, 1.0f);
    EXPECT_FLOAT_EQ(t.posTrack.keys[0].bias, -2.0f);
    EXPECT_FLOAT_EQ(t.posTrack.keys[0].easeIn, 500.0f);
    EXPECT_FLOAT_EQ(t.posTrack.keys[0].easeOut, 250.0f);
    EXPECT_EQ(t.posTrack.keys[0].value.y, 3.0f);
    // First TCB angle 0 becomes pi/2 about the exchanged axis (0, 1, 0); the next keeps its angle
    // and is accumulated onto it.
    ASSERT_EQ(t.rotTrack.keyCount, 2);
    Quaternion first = t.rotTrack.keys[0].value;
    EXPECT_NEAR(first.y, std::sin(kHalfPi / 2), 1e-6f);
    EXPECT_NEAR(first.w, std::cos(kHalfPi / 2), 1e-6f);
    // Keys hold the total rotation so far, so the second key stands for pi/2 + 0.25 although its
    // own line says 0.25.
    EXPECT_NEAR(t.rotTrack.keys[1].value.w, std::cos((kHalfPi + 0.25f) / 2), 1e-6f);
    ASSERT_EQ(t.scaleTrack.keyCount, 1);
    EXPECT_EQ(t.scaleTrack.keys[0].frame, 3u);
    // Scale keys swap the second and third numbers as positions do, unlike the *TM_SCALE line.
    EXPECT_EQ(t.scaleTrack.keys[0].value.y, 3.0f);
    // The three 9s after the scale are not taken as TCB values: the tension comes from the 0.4
    // behind them, times 2500.
    EXPECT_FLOAT_EQ(t.scaleTrack.keys[0].tension, 1000.0f);
}

// A sampled track takes pi/2 away from its first angle where a TCB track adds it, so an angle of 0
// starts at -pi/2. The rule applies anew in each block.
TEST(Reader, FirstSampledAngleIsTurnedTheOtherWay) {
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load("*GEOMOBJECT {\n*CONTROL_ROT_TRACK {\n*CONTROL_ROT_SAMPLE 0 0 0 1 0\n}\n"
                          "*CONTROL_ROT_TRACK {\n*CONTROL_ROT_SAMPLE 0 0 0 1 0\n*CONTROL_ROT_SAMPLE 160 0 0 1 0\n}\n"),
              S_OK);
    NodeTransform& t = loaded.scene->objects[0]->transform;
    // A count of 3 would mean that the keys of the first block were carried over.
    ASSERT_EQ(t.rotTrack.keyCount, 2);  // the second block replaced the first
    EXPECT_NEAR(t.rotTrack.keys[0].value.y, std::sin(-kHalfPi / 2), 1e-6f);
    // The second sample keeps its angle 0: accumulated, it stays at -pi/2.
    EXPECT_NEAR(t.rotTrack.keys[1].value.y, std::sin(-kHalfPi / 2), 1e-6f);
}

// A track may be attached and still hold no keys. Animating must then leave the position that
// *TM_POS gave instead of reading a first key that does not exist.
TEST(Reader, BlockWithoutKeysAttachesAnEmptyTrack) {
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load("*GEOMOBJECT {\n*TM_POS 1 2 3\n*CONTROL_POS_TCB {\n}\n"), S_OK);
    NodeTransform& t = loaded.scene->objects[0]->transform;
    EXPECT_TRUE(t.hasPosTrack);
    EXPECT_EQ(t.posTrack.keyCount, 0);
    loaded.scene->Animate(1.0f);
    EXPECT_EQ(t.position.x, 1.0f);
}

// The counts are large enough to show that neither objects nor keys stop at a small fixed limit.
// The track stands after the last closing brace and still goes to object 59, because a brace does
// not end the current node.
TEST(Reader, ManyObjectsAndLongTracksAreKept) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "*GEOMOBJECT {\n}\n";
    text += "*CONTROL_POS_TRACK {\n";
    for (int i = 0; i < 2500; ++i) text += "*CONTROL_POS_SAMPLE " + std::to_string(i * 160) + " 0 0 0\n";
    text += "}\n";
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(text), S_OK);
    EXPECT_EQ(loaded.scene->objectCount, 60u);
    EXPECT_EQ(loaded.scene->objects[59]->transform.posTrack.keyCount, 2500);
}

// Each bad index equals the size of its table, the first value past the end, so a check that is
// off by one would let it through. With 3 vertices, for example, 2 is the last valid index and 3
// must fail.
TEST(Reader, IndicesBeyondTheirTablesFailAtTheirLine) {
    const std::string mesh = "*GEOMOBJECT {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_NUMTVERTEX 2\n";
    const char* bad[] = {
        "*MESH_VERTEX 3 0 0 0",
        "*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1",
        "*MESH_FACE 0: A: 0 B: 3 C: 2 AB: 1 BC: 1 CA: 1",
        "*MESH_TVERT 2 0 0 0",
        "*MESH_TFACE 1 0 0 0",
        "*MESH_TFACE 0 0 2 0",
        "*MATERIAL_REF 0",
    };
    for (const char* line : bad) {
        LoadedScene loaded;
        EXPECT_EQ(loaded.Load(mesh + line + "\n*SCENE_LASTFRAME 5\n"), E_FAIL) << line;
        std::string log = loaded.Log();
        std::string lastPair = std::string(line) + "\n";
        // The failing line must be in the log, and the line after it must not, which together show
        // where loading stopped.
        EXPECT_NE(log.find(lastPair), std::string::npos) << log;
        EXPECT_EQ(log.find("SCENE_LASTFRAME"), std::string::npos);
    }
    const char* badMaterials[] = {"*MATERIAL_COUNT 1\n*MATERIAL 1 {\n",
                                  "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*NUMSUBMTLS 2\n*SUBMATERIAL 2 {\n",
                                  "*MATERIAL_COUNT 1\n*GEOMOBJECT {\n*MATERIAL_REF 1\n"};
    for (const char* text : badMaterials) {
        LoadedScene loaded;
        EXPECT_EQ(loaded.Load(text), E_FAIL) << text;
    }
}

// Here the tables and nodes were never created, which differs from an index past the end of an
// existing table: *MATERIAL 4 without a *MATERIAL_COUNT is skipped, while *MATERIAL 1 after a
// count of 1 fails. The bitmap is not even looked for, or the load would report missing media.
TEST(Reader, LinesWhoseTargetDoesNotExistAreIgnored) {
    const char* lines =
        "*NODE_NAME \"nobody\"\n*TM_POS 1 2 3\n*TM_ROTANGLE 1\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 2\n"
        "*MATERIAL 4 {\n*MATERIAL_DIFFUSE 1 1 1\n*BITMAP \"missing.bmp\"\n*NUMSUBMTLS 2\n*SUBMATERIAL 0 {\n"
        "*CONTROL_POS_SAMPLE 0 1 1 1\n*CONTROL_TCB_ROT_KEY 0 0 0 1 0 0 0 0 0 0\n*WIREFRAME_COLOR 1 1 1\n"
        "*CONTROL_ROT_TRACK {\n*CONTROL_ROT_SAMPLE 0 0 0 1 0\n}\n"
        "*GEOMOBJECT {\n*MESH_VERTEX 0 1 1 1\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n*MESH_TVERT 0 0 0 0\n"
        "*MESH_TFACE 0 0 0 0\n*WIREFRAME_COLOR 1 1 1\n"
        "*CONTROL_POS_TRACK {\n*CONTROL_ROT_SAMPLE 0 0 0 1 0\n}\n";
    LoadedScene loaded;
    ASSERT_EQ(loaded.Load(lines), S_OK);
    ASSERT_EQ(loaded.scene->objectCount, 1u);
    GeomObject& object = *loaded.scene->objects[0];
    EXPECT_EQ(object.mesh, nullptr);  // no mesh tables: the end-of-object line did nothing
    EXPECT_EQ(object.materialRef, 0u);
    EXPECT_EQ(object.transform.position.x, 0.0f);
    // The sample's type must match the open track, so a rotation sample inside a position block
    // adds no key and starts no rotation track.
    EXPECT_TRUE(object.transform.hasPosTrack);  // the rotation sample went nowhere
    EXPECT_EQ(object.transform.posTrack.keyCount, 0);
    EXPECT_FALSE(object.transform.hasRotTrack);
}

// The directory part of the path is dropped, whether it uses slashes or backslashes, and the rest
// is joined to the scene's directory. Blanks after the closing quote do not count. An empty name
// or ".." names no file and fails as missing media.
TEST(Reader, BitmapsAreLookedForByBaseNameInTheScenesDirectory) {
    struct Case {
        const char* line;
        const char* file;  // expected under the scene's directory; null: the load fails
    } cases[] = {
        {"*BITMAP \"C:\\maps\\wall.jpg\"", "wall.jpg"},
        {"*BITMAP \"../../maps/wall.jpg\"", "wall.jpg"},
        {"*BITMAP \"None\"                       ", "None"},
        {"*BITMAP \"maps/..\"", nullptr},
        {"*BITMAP \"\"", nullptr},
        {"*BITMAP \"C:\\maps\\absent.jpg\"", nullptr},
    };
    for (const Case& c : cases) {
        LoadedScene loaded;
        WriteFile(loaded.dir.path() / "wall.jpg", BmpBytes(4, 4, 0x336699));
        // "None" is treated as a file name like any other, so the file has to exist for that case
        // to load.
        WriteFile(loaded.dir.path() / "None", BmpBytes(2, 2, 0xFFFFFF));
        HRESULT hr = loaded.Load(std::string("*MATERIAL_COUNT 1\n*MATERIAL 0 {\n") + c.line + "\n}\n");
        if (!c.file) {
            EXPECT_EQ(hr, D3DAPPERR_MEDIANOTFOUND) << c.line;
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.line;
        const Material& m = loaded.scene->materials[0];
        EXPECT_NE(m.texture, nullptr);
        EXPECT_EQ(m.textureFile.str(), loaded.dir.dir() + c.file);
    }
}

}  // namespace
