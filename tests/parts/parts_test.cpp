// The part classes on the recording device: set-up, projections, the trace of each Render at the
// times of their tables, camera hand-over, failures and release.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "parts/color_fader.h"
#include "parts/hall_part.h"
#include "parts/image_overlay.h"
#include "parts/road_part.h"
#include "parts/rotating_model.h"
#include "parts/terrain_part.h"
#include "parts/wire_part.h"
#include "platform/api/d3dx8.h"
#include "render/scene_camera.h"
#include "scene/scene.h"
#include "tests/parts/part_trace.h"
#include "tests/parts/test_content.h"

namespace {

using Trace = std::vector<std::string>;

// Sets up whole parts from small demo files in a scratch directory and checks what they build and
// draw on the recording device. The usual path is Init with a back buffer size, Update to hand
// over the camera, Render at a local time and Destroy. Frame wraps Render and reduces the logged
// calls to a short trace that is compared with the expected one. Times in a test mostly run
// forward, because overlay and fader entries switch off for good once passed. Files are removed
// before Init to provoke failures, and the RotatingModel tests at the end reuse the same fixture.
struct PartsTest : ::testing::Test {
    ScopedWorkDir work;
    DeviceRef<QuadDevice> dev;

    void SetUp() override { WriteDemoData(work.path()); }

    // Renders one frame at localTime and returns its trace.
    template <typename Part>
    Trace Frame(Part& part, float localTime) {
        // Without this the trace would also hold the calls of Init or of the previous frame, and
        // quad indices would no longer match the draw calls.
        dev->ClearAll();
        part.Render(localTime);
        Trace trace = RenderTrace(*dev.device);
        // Render begins the scene but leaves it open, so it is closed here before the next frame
        // begins another.
        dev->EndScene();
        return trace;
    }
    std::string Name(const void* resource) { return dev->NameOf(resource); }
    const D3DMATRIX& Projection() { return dev->transforms[D3DTS_PROJECTION]; }
};

// Elements of the left-handed perspective matrix for a 45 degree field of view.
void ExpectProjection(const D3DMATRIX& m, float aspect, float nearPlane, float farPlane) {
    // The cotangent of half the field of view, about 2.4142, scales y; x is divided further by the
    // aspect, giving about 1.8107 for 640 x 480. With planes 1 and 1000, _33 is 1000 / 999 and _43
    // is the negative of the same value. The 1 in _34 copies view depth into w, the mark of a
    // left-handed projection.
    const float c = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
    EXPECT_NEAR(m._22, c, 1e-4f);
    EXPECT_NEAR(m._11, c / aspect, 1e-4f);
    EXPECT_NEAR(m._33, farPlane / (farPlane - nearPlane), 1e-5f);
    EXPECT_NEAR(m._43, -nearPlane * farPlane / (farPlane - nearPlane), 1e-4f);
    EXPECT_EQ(m._34, 1.0f);
}

TEST_F(PartsTest, TerrainSetsUpScenesOverlaysAndProjection) {
    TerrainPart part;
    ASSERT_EQ(part.Init(dev.device, 640, 480), S_OK);
    ASSERT_NE(part.scene, nullptr);
    ASSERT_NE(part.model, nullptr);
    // Init replaces the position a loaded model starts with, whose y is 100.
    EXPECT_EQ(part.model->position.x, 500.0f);
    EXPECT_EQ(part.model->position.y, -300.0f);
    EXPECT_EQ(part.model->position.z, -400.0f);
    EXPECT_EQ(part.flashOverlay->count, 2u);
    EXPECT_EQ(part.openingOverlay->count, 2u);
    EXPECT_EQ(part.openingOverlay->width, 640.0f);
    EXPECT_EQ(part.flashOverlay->picture, nullptr);
    EXPECT_EQ(dev->calls.back(), "SetTransform(D3DTS_PROJECTION)");
    // The aspect is 1 rather than 1.3333 because the width is divided by the height in whole
    // numbers here: 640 / 480 = 1.
    ExpectProjection(Projection(), 1.0f, 1.0f, 1000.0f);

    SceneCamera* active = nullptr;
    part.Update(0.0f, &active);
    EXPECT_EQ(active, part.camera);
    part.Destroy();
    EXPECT_EQ(part.camera, nullptr);
    EXPECT_EQ(part.scene, nullptr);
    EXPECT_EQ(part.model, nullptr);
    EXPECT_EQ(part.flashOverlay, nullptr);
    EXPECT_EQ(part.openingOverlay, nullptr);
    part.Destroy();  // twice is harmless
}

TEST_F(PartsTest, TerrainDrawsSceneModelFlashThenOpeningBlack) {
    TerrainPart part;
    ASSERT_EQ(part.Init(dev.device, 640, 480), S_OK);
    // Scene and model together make five world transforms, each followed by its mesh. The trace
    // merges only neighbouring mesh draws, so the transforms between them keep the five apart.
    const Trace sceneAndModel = {"clear", "begin", "world", "mesh", "world", "mesh",
                                 "world", "mesh",  "world", "mesh", "world", "mesh"};
    // The quads go at the end because the overlays are drawn after all geometry and so cover it.
    auto with = [&](std::initializer_list<std::string> quads) {
        Trace t = sceneAndModel;
        t.insert(t.end(), quads);
        return t;
    };
    EXPECT_EQ(Frame(part, 0.0f), with({"quad 255 null"}));
    EXPECT_EQ(Frame(part, 8.0f), with({"quad 255 null", "quad 255 null"}));  // the windows touch
    // The second opening entry took over at 8 and is now halfway through its fade, 127.5 cut to
    // 127; by 14.5 it is over and nothing covers the scene.
    EXPECT_EQ(Frame(part, 11.0f), with({"quad 127 null"}));
    EXPECT_EQ(Frame(part, 14.5f), with({}));
    EXPECT_EQ(Frame(part, 77.05f), with({"quad 127 null"}));
    // Another meeting point: one flash entry ends and the next begins at 77.1, so two quads are
    // drawn in this frame and one again at 77.5.
    EXPECT_EQ(Frame(part, 77.1f), with({"quad 255 null", "quad 255 null"}));
    EXPECT_EQ(Frame(part, 77.5f), with({"quad 255 null"}));
    // The opening black is plain black, the flash plain white.
    EXPECT_EQ(dev->quads.back().vertices[0].diffuse, 0xffffffffu);
    EXPECT_EQ(Frame(part, 1.0f), with({}));  // every entry is over for good
}

TEST_F(PartsTest, RoadFlashesAndFadesToWhite) {
    RoadPart part;
    ASSERT_EQ(part.Init(dev.device, 640, 480), S_OK);
    EXPECT_EQ(part.fader->count, 4u);
    // The table is not sorted by time: the closing white stands first, before flashes that start
    // about nine seconds earlier. Index 1 below is therefore the flash at 20.
    EXPECT_EQ(part.fader->entries[0].start, 29.4f);
    ExpectProjection(Projection(), 1.0f, 1.0f, 1000.0f);
    const Trace scene = {"clear", "begin", "world", "mesh"};
    auto with = [&](std::initializer_list<std::string> quads) {
        Trace t = scene;
        t.insert(t.end(), quads);
        return t;
    };
    EXPECT_EQ(Frame(part, 19.9f), scene);
    // Halfway through 20.0..20.1 the ramp is 127.5, cut to 127. At 20.1 it is full, and at 20.15
    // the entry is past, so the frame shows the bare scene again: each flash builds up and then
    // vanishes at once.
    EXPECT_EQ(Frame(part, 20.05f), with({"quad 127 null"}));
    EXPECT_EQ(Frame(part, 20.1f), with({"quad 255 null"}));
    EXPECT_EQ(Frame(part, 20.15f), scene);
    EXPECT_FALSE(part.fader->entries[1].active);
    EXPECT_EQ(Frame(part, 20.75f), with({"quad 127 null"}));
    EXPECT_EQ(Frame(part, 21.0f), scene);
    EXPECT_EQ(Frame(part, 21.45f), with({"quad 127 null"}));
    // The closing fade runs from 29.4 to 30.4, so 29.9 is its midpoint and 30.4 its last drawn
    // moment.
    EXPECT_EQ(Frame(part, 29.9f), with({"quad 127 null"}));
    EXPECT_EQ(Frame(part, 30.4f), with({"quad 255 null"}));
    EXPECT_EQ(dev->quads.back().vertices[0].diffuse, 0xffffffffu);
}

TEST_F(PartsTest, HallPlacesItsCameraAndShowsItsPicture) {
    HallPart part;
    ASSERT_EQ(part.Init(dev.device, 640, 480), S_OK);
    // This part divides the sizes as real numbers, so the aspect is 1.3333, unlike the other
    // parts.
    ExpectProjection(Projection(), 640.0f / 480.0f, 1.0f, 1000.0f);
    EXPECT_NEAR(part.camera->aspect, 1.3333f, 1e-4f);
    ASSERT_NE(part.camera->cameraNode, nullptr);
    ASSERT_NE(part.camera->targetNode, nullptr);
    EXPECT_EQ(part.camera->cameraNode->transform.position.y, 60.0f);
    EXPECT_EQ(part.camera->cameraNode->transform.position.z, 0.0f);
    EXPECT_EQ(part.camera->targetNode->transform.position.y, 60.0f);
    EXPECT_EQ(part.camera->targetNode->transform.position.z, 20.0f);
    ASSERT_NE(part.pictureOverlay->picture, nullptr);
    EXPECT_EQ(part.fader->count, 0u);
    // The fader has a buffer but no entries, so the quads seen in the frames below come from the
    // part's overlays.
    EXPECT_NE(part.fader->vertexBuffer, nullptr);

    // The view follows the placed nodes: the eye at (0, 60, 0) looking along +z.
    part.camera->Apply(0.0f);
    const D3DMATRIX& view = dev->transforms[D3DTS_VIEW];
    // With the view axes equal to the world axes, the translation row is just the negated eye
    // position, hence -60 for y. A 1 in _33 means the view direction is +z.
    EXPECT_NEAR(view._42, -60.0f, 1e-4f);
    EXPECT_NEAR(view._33, 1.0f, 1e-6f);

    // The number in a resource's name depends on how many were made before it, so the name is
    // looked up instead of being written into the expected traces.
    const std::string picture = Name(part.pictureOverlay->picture);
    const Trace scene = {"clear", "begin", "world", "mesh"};
    auto with = [&](std::initializer_list<std::string> quads) {
        Trace t = scene;
        t.insert(t.end(), quads);
        return t;
    };
    // The frame opens under full white, which is half gone at 6.0 and over by 12.5. The picture
    // then fades in, is full at 37.0 where two entries meet, holds, and is half gone again at
    // 46.0.
    EXPECT_EQ(Frame(part, 0.0f), with({"quad 255 null"}));
    EXPECT_EQ(dev->quads.back().vertices[0].diffuse, 0xffffffffu);
    EXPECT_EQ(Frame(part, 6.0f), with({"quad 127 null"}));
    EXPECT_EQ(Frame(part, 12.5f), scene);
    EXPECT_EQ(Frame(part, 36.0f), with({"quad 127 " + picture}));
    EXPECT_EQ(Frame(part, 37.0f), with({"quad 255 " + picture, "quad 255 " + picture}));
    EXPECT_EQ(Frame(part, 40.0f), with({"quad 255 " + picture}));
    EXPECT_EQ(Frame(part, 46.0f), with({"quad 127 " + picture}));
    EXPECT_EQ(Frame(part, 47.5f), scene);
}

TEST_F(PartsTest, WirePartsDrawThePictureBehindTheScene) {
    const struct {
        WirePartRow row;
        const char* picture;
        float nearPlane, farPlane;
    } rows[] = {
        {kWire1Row, "data/szolthozzank.bmp", 1.0f, 1000.0f},
        {kWire2Row, "data/demot.bmp", 0.1f, 5000.0f},
        {kWire3Row, "data/koorrra.bmp", 0.1f, 5000.0f},
        {kWire4Row, "data/asztan.bmp", 0.1f, 5000.0f},
    };
    // Scene names carry no folder, while the picture names in the rows already include data/.
    const char* scenes[] = {"wire1.ase", "wire2.ase", "wire3.ase", "wire4.ase"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(scenes[i]);
        EXPECT_STREQ(rows[i].row.sceneFile, scenes[i]);
        EXPECT_STREQ(rows[i].row.pictureFile, rows[i].picture);
        // One class serves all four rows here, so the scene, the picture and the planes must come
        // from the row and not from the class.
        Wire1Part part(rows[i].row);
        dev->ClearAll();
        ASSERT_EQ(part.Init(dev.device, 640, 480), S_OK);
        EXPECT_EQ(dev->calls.back(), "SetTransform(D3DTS_PROJECTION)");
        ExpectProjection(Projection(), 1.0f, rows[i].nearPlane, rows[i].farPlane);
        ASSERT_NE(part.pictureOverlay->picture, nullptr);
        EXPECT_EQ(part.fader->count, 0u);
        const std::string picture = "quad 255 " + Name(part.pictureOverlay->picture);
        const std::string half = "quad 127 " + Name(part.pictureOverlay->picture);
        const Trace tail = {"world", "mesh"};
        // The quads go between the scene's begin and its first transform. Drawn first and without
        // depth writes, the picture stays behind the wires, whatever their depth.
        auto with = [&](std::initializer_list<std::string> quads) {
            Trace t = {"clear", "begin"};
            t.insert(t.end(), quads);
            t.insert(t.end(), tail.begin(), tail.end());
            return t;
        };
        // The picture is at half alpha at 1.5 and full from 3.0 to 5.0, with two quads at each end
        // of that hold where neighbouring entries touch. It is half gone at 6.0 and absent at 7.5.
        EXPECT_EQ(Frame(part, 1.5f), with({half}));
        EXPECT_EQ(Frame(part, 3.0f), with({picture, picture}));
        EXPECT_EQ(Frame(part, 4.0f), with({picture}));
        EXPECT_EQ(Frame(part, 5.0f), with({picture, picture}));
        EXPECT_EQ(Frame(part, 6.0f), with({half}));
        EXPECT_EQ(Frame(part, 7.5f), with({}));
        SceneCamera* active = nullptr;
        part.Update(1.0f, &active);
        EXPECT_EQ(active, part.camera);
    }
}

// The device calls of each Init that are the part's own, in order: the fader's buffer, the
// picture's texture (the test pictures are 128 x 96 and 64 x 48) and the projection.
TEST_F(PartsTest, InitMakesItsOwnDeviceCallsInOrder) {
    // Picks out calls by their beginning and ignores those of the scene files, then empties the
    // log so that the next Init is judged alone.
    auto own = [&]() {
        Trace calls;
        for (const std::string& call : dev->calls) {
            if (call.rfind("CreateVertexBuffer(112, 8, 0x144, 1)", 0) == 0) calls.push_back("fader");
            if (call.rfind("CreateTexture(128, 96,", 0) == 0 || call.rfind("CreateTexture(64, 48,", 0) == 0)
                calls.push_back("picture");
            if (call == "SetTransform(D3DTS_PROJECTION)") calls.push_back("projection");
        }
        dev->ClearAll();
        return calls;
    };
    TerrainPart terrain;
    RoadPart road;
    HallPart hall;
    Wire2Part wire(kWire2Row);
    dev->ClearAll();
    ASSERT_EQ(terrain.Init(dev.device, 640, 480), S_OK);
    // No overlay buffer shows up, because overlays make theirs at the first draw that needs one.
    // The faders of the other parts make theirs during Init.
    EXPECT_EQ(own(), Trace{"projection"});
    ASSERT_EQ(road.Init(dev.device, 640, 480), S_OK);
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as a new macro argument.
    EXPECT_EQ(own(), (Trace{"fader", "projection"}));
    ASSERT_EQ(hall.Init(dev.device, 640, 480), S_OK);
    EXPECT_EQ(own(), (Trace{"fader", "projection", "picture"}));
    ASSERT_EQ(wire.Init(dev.device, 640, 480), S_OK);
    // The hall loads its picture after the projection is set, the wire part before its fader
    // buffer exists; both orders are fixed by these checks.
    EXPECT_EQ(own(), (Trace{"picture", "fader", "projection"}));
}

TEST_F(PartsTest, PartsWithTheSameClassKeepTheirOwnSceneAndCamera) {
    // Two objects of one class are alive at once, so a scene, camera or picture kept in shared
    // static storage would show up as equal pointers.
    Wire2Part wire2(kWire2Row), wire3(kWire3Row);
    ASSERT_EQ(wire2.Init(dev.device, 640, 480), S_OK);
    ASSERT_EQ(wire3.Init(dev.device, 640, 480), S_OK);
    EXPECT_NE(wire2.scene, wire3.scene);
    EXPECT_NE(wire2.camera, wire3.camera);
    EXPECT_NE(wire2.pictureOverlay->picture, wire3.pictureOverlay->picture);
}

TEST_F(PartsTest, IntegerAspectForAllButTheHall) {
    const struct {
        uint32_t width, height;
        float whole, real;
    } sizes[] = {
        {640, 480, 1.0f, 640.0f / 480.0f}, {800, 600, 1.0f, 800.0f / 600.0f}, {1280, 480, 2.0f, 1280.0f / 480.0f}};
    // The whole-number quotient drops the fraction: 1280 / 480 is 2, where the hall gets 2.6667.
    // For 800 x 600 the two values are 1 and 1.3333.
    for (const auto& s : sizes) {
        TerrainPart terrain;
        RoadPart road;
        HallPart hall;
        Wire1Part wire(kWire1Row);
        ASSERT_EQ(terrain.Init(dev.device, s.width, s.height), S_OK);
        EXPECT_EQ(terrain.camera->aspect, s.whole);
        ASSERT_EQ(road.Init(dev.device, s.width, s.height), S_OK);
        EXPECT_EQ(road.camera->aspect, s.whole);
        ASSERT_EQ(wire.Init(dev.device, s.width, s.height), S_OK);
        EXPECT_EQ(wire.camera->aspect, s.whole);
        ASSERT_EQ(hall.Init(dev.device, s.width, s.height), S_OK);
        EXPECT_EQ(hall.camera->aspect, s.real);
    }
}

TEST_F(PartsTest, DegenerateBackBufferGivesAUsableProjection) {
    // Narrower than tall: the whole-number quotient would be 0 and the projection infinite.
    TerrainPart terrain;
    ASSERT_EQ(terrain.Init(dev.device, 480, 640), S_OK);
    // 480 / 640 is 0 in whole numbers, and dividing the x scale by it would give infinity, so 1 is
    // used in its place.
    EXPECT_EQ(terrain.camera->aspect, 1.0f);
    EXPECT_TRUE(std::isfinite(Projection()._11));
    HallPart hall;
    // With both sizes 0 even the real quotient has no value; the same fallback of 1 applies and
    // Init still succeeds.
    ASSERT_EQ(hall.Init(dev.device, 0, 0), S_OK);
    EXPECT_EQ(hall.camera->aspect, 1.0f);
    EXPECT_TRUE(std::isfinite(Projection()._11));
}

TEST_F(PartsTest, MissingSceneFailsInitAndDestroyReleasesWhatWasMade) {
    std::filesystem::remove("data/terep2_2.ase");
    std::filesystem::remove("data/ut.ase");
    std::filesystem::remove("data/terem2_1.ase");
    std::filesystem::remove("data/wire3.ase");
    TerrainPart terrain;
    RoadPart road;
    HallPart hall;
    Wire2Part wire3(kWire3Row);
    EXPECT_EQ(terrain.Init(dev.device, 640, 480), E_FAIL);
    EXPECT_EQ(road.Init(dev.device, 640, 480), E_FAIL);
    EXPECT_EQ(hall.Init(dev.device, 640, 480), E_FAIL);
    EXPECT_EQ(wire3.Init(dev.device, 640, 480), E_FAIL);
    // Camera and scene objects are made before the file is read, so they exist after the failure,
    // while the model step was not reached. A caller must still run Destroy after a failed Init to
    // release them.
    EXPECT_NE(terrain.camera, nullptr);
    EXPECT_NE(terrain.scene, nullptr);
    EXPECT_EQ(terrain.model, nullptr);
    terrain.Destroy();
    road.Destroy();
    hall.Destroy();
    wire3.Destroy();
    EXPECT_EQ(terrain.scene, nullptr);
    EXPECT_EQ(hall.scene, nullptr);
}

TEST_F(PartsTest, MissingModelFailsTerrainInit) {
    std::filesystem::remove("data/gomb.ase");
    TerrainPart terrain;
    EXPECT_EQ(terrain.Init(dev.device, 640, 480), E_FAIL);
    EXPECT_NE(terrain.scene, nullptr);
    // The failure comes one step later here: the model object exists but its file could not be
    // loaded, and the overlays that follow were not made.
    EXPECT_NE(terrain.model, nullptr);
    EXPECT_EQ(terrain.flashOverlay, nullptr);
}

TEST_F(PartsTest, MissingPictureLeavesTheEntriesUntextured) {
    std::filesystem::remove("data/asztan.bmp");
    std::filesystem::remove("data/istenkep2.bmp");
    Wire1Part wire4(kWire4Row);
    ASSERT_EQ(wire4.Init(dev.device, 640, 480), S_OK);
    EXPECT_EQ(wire4.pictureOverlay->picture, nullptr);
    // A missing picture does not fail Init. The entry keeps its place in the frame, before the
    // scene here and after it in the hall, and shows its own colour with no texture.
    EXPECT_EQ(Frame(wire4, 4.0f), (Trace{"clear", "begin", "quad 255 null", "world", "mesh"}));
    HallPart hall;
    ASSERT_EQ(hall.Init(dev.device, 640, 480), S_OK);
    EXPECT_EQ(Frame(hall, 40.0f), (Trace{"clear", "begin", "world", "mesh", "quad 255 null"}));
}

TEST_F(PartsTest, PartsWithoutInitDrawAndReleaseNothing) {
    TerrainPart terrain;
    RoadPart road;
    HallPart hall;
    Wire1Part wire(kWire1Row);
    // The pointer starts as a non-null dummy that is not dereferenced, so the null found
    // afterwards proves that Update wrote it even without a camera.
    SceneCamera* active = reinterpret_cast<SceneCamera*>(&terrain);
    terrain.Update(1.0f, &active);
    EXPECT_EQ(active, nullptr);
    terrain.Render(1.0f);
    road.Render(1.0f);
    hall.Render(1.0f);
    wire.Render(1.0f);
    // Not even a clear or a scene begin may be logged: Render has to notice the absent set-up
    // before its first device call.
    EXPECT_TRUE(dev->calls.empty());
    terrain.Destroy();
    wire.Destroy();
}

// RotatingModel ---------------------------------------------------------------------------------

struct ModelTest : PartsTest {
    // Writes a model file of n squares (object 0 on material 0, the others on the textured one).
    void WriteModel(int n) {
        TestScene model;
        model.camera = false;
        model.bitmap = "gomb.bmp";
        // Squares are spaced 30 apart along the first coordinate. With n = 0 the file holds no
        // objects, which the tests use as the empty model.
        for (int i = 0; i < n; ++i) model.squares.push_back(TestSquare{float(i) * 30, 0, 0, 10, i == 0 ? 0u : 1u});
        WriteTextFile("data/model.ase", AseText(model));
    }
};

bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-6f) return false;
    return true;
}

TEST_F(ModelTest, FourObjectsSpinThreeAboutFixedAxes) {
    WriteModel(4);
    RotatingModel model(dev.device);
    ASSERT_EQ(model.Load("model.ase", "data/"), S_OK);
    EXPECT_EQ(model.position.y, 100.0f);
    // The first object stands still, so four objects have only three rotations, and rotation i
    // belongs to object i + 1.
    ASSERT_EQ(model.rotationCount, 3u);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(SameMatrix(model.rotations[i], identity));

    const float quarter = DegToRad(90.0f);
    // The times jump back from 1.0 to 0.25 on purpose of the check: each rotation must follow from
    // the given time alone, not from a sum of earlier steps.
    for (float time : {0.0f, 1.0f, 0.25f}) {
        SCOPED_TRACE(time);
        model.Update(time);
        // The angle grows by 6 radians per unit of time, so 0.25 gives 1.5. The arguments below
        // are in the order yaw, pitch, roll, that is about y, x and z.
        const float a = 6.0f * time;
        D3DXMATRIX r0, r1, r2;
        D3DXMatrixRotationYawPitchRoll(&r0, a, a, 0.0f);
        D3DXMatrixRotationYawPitchRoll(&r1, 0.0f, quarter + a, 0.0f);
        D3DXMatrixRotationYawPitchRoll(&r2, a, a, quarter);
        EXPECT_TRUE(SameMatrix(model.rotations[0], r0));
        EXPECT_TRUE(SameMatrix(model.rotations[1], r1));
        EXPECT_TRUE(SameMatrix(model.rotations[2], r2));
    }
    // At time 0 the three are (0, 0, 0), pitch 90 degrees and roll 90 degrees.
    model.Update(0.0f);
    EXPECT_TRUE(SameMatrix(model.rotations[0], identity));
    EXPECT_NEAR(model.rotations[1]._23, 1.0f, 1e-6f);  // pitch about x: y goes to z
    EXPECT_NEAR(model.rotations[2]._12, 1.0f, 1e-6f);  // roll about z: x goes to y

    model.position = Vector3(500.0f, -300.0f, -400.0f);
    model.Update(0.5f);
    dev->BeginScene();
    dev->ClearAll();
    // These logs are emptied as well, so the counts below belong to this one Draw.
    dev->transformLog.clear();
    dev->materialLog.clear();
    EXPECT_EQ(model.Draw(), S_OK);
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 500.0f, -300.0f, -400.0f);
    ASSERT_EQ(dev->transformLog.size(), 4u);
    EXPECT_TRUE(SameMatrix(dev->transformLog[0].second, t));
    for (uint32_t i = 0; i < 3; ++i) {
        D3DXMATRIX world;
        // With row vectors the left matrix acts first: the object turns about its own origin and
        // is then moved. The other order would swing it around the world origin.
        D3DXMatrixMultiply(&world, &model.rotations[i], &t);
        EXPECT_TRUE(SameMatrix(dev->transformLog[i + 1].second, world)) << i;
    }
    const std::string texture = Name(model.scene->materials[1].texture);
    // The first square is on the untextured material and must bind null; the others bind the
    // shared texture, once per object.
    EXPECT_EQ(dev->CallsStartingWith("SetTexture"),
              (std::vector<std::string>{"SetTexture(0, null)", "SetTexture(0, " + texture + ")",
                                        "SetTexture(0, " + texture + ")", "SetTexture(0, " + texture + ")"}));
    ASSERT_EQ(dev->materialLog.size(), 4u);
    EXPECT_EQ(dev->materialLog[0].Diffuse.r, 1.0f);
    EXPECT_EQ(dev->materialLog[0].Ambient.a, 1.0f);
    // Zero specular colour and zero power leave the model without highlights.
    EXPECT_EQ(dev->materialLog[0].Specular.r, 0.0f);
    EXPECT_EQ(dev->materialLog[0].Power, 0.0f);
    EXPECT_EQ(Trace(RenderTrace(*dev.device)),
              (Trace{"world", "mesh", "world", "mesh", "world", "mesh", "world", "mesh"}));
}

TEST_F(ModelTest, FewerObjectsWriteOnlyTheRotationsThatExist) {
    for (int n : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(n);
        WriteModel(n);
        RotatingModel model(dev.device);
        ASSERT_EQ(model.Load("model.ase", "data/"), S_OK);
        // The empty model needs its own case, since n - 1 would wrap to a huge unsigned count.
        EXPECT_EQ(model.rotationCount, n > 0 ? uint32_t(n - 1) : 0u);
        model.Update(1.0f);  // writes only what exists (ASan checks the bounds)
        if (n == 5) {
            D3DXMATRIX identity;
            D3DXMatrixIdentity(&identity);
            // Five objects have four rotations, but Update writes only the first three; the last
            // keeps the identity it got on loading, so its object is moved but not turned.
            EXPECT_TRUE(SameMatrix(model.rotations[3], identity));  // a fourth rotation never turns
        }
        dev->BeginScene();
        dev->ClearAll();
        model.Draw();
        EXPECT_EQ(dev->CallsStartingWith("SetTransform(D3DTS_WORLD)").size(), size_t(n));
        if (n == 0) {
            EXPECT_TRUE(dev->calls.empty());
        }
        dev->EndScene();
    }
}

TEST_F(ModelTest, LoadPassesTheScenesFailureOn) {
    RotatingModel model(dev.device);
    // The loader's own code comes through unchanged instead of a general E_FAIL. The cast is
    // needed because the value is too large for a signed 32-bit literal.
    EXPECT_EQ(model.Load("missing.ase", "data/"), static_cast<HRESULT>(0x8200000Bu));
    EXPECT_EQ(model.rotationCount, 0u);
    dev->ClearAll();
    // After a failed load there are no objects and no rotations, so both calls do nothing and Draw
    // still reports success.
    model.Update(1.0f);
    EXPECT_EQ(model.Draw(), S_OK);
    EXPECT_TRUE(dev->calls.empty());
}

}  // namespace
