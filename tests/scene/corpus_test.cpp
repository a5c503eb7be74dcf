// The real exports of ../shared/corpus: each loads with result 0 when its textures are present,
// with the objects and meshes the reading rules give; static node matrices equal the file's
// *TM_ROW matrices with y and z exchanged; pelmo-inspect prints no non-finite number.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/scene/corpus_fixture.h"

namespace {

using namespace scene_test;

struct Expected {
    const char* file;
    uint32_t objects;
    uint32_t meshes;
    const char* why;
};

// What each file holds, and why some objects have no mesh.
const Expected kExpected[] = {
    {"asea__woman_01_all.ASE", 51, 51,
     "3ds Max 2002, 51 objects (past 50), *CONTROL_ROT_TCB keys, *BITMAP paths with \"./\""},
    {"assimp__CameraRollAnim.ase", 1, 1, "camera object with rolled animation, *WIREFRAME_COLOR"},
    {"assimp__CameraRollAnimWithChildObject.ase", 2, 2, "camera plus a child object"},
    {"assimp__MotionCaptureROM.ase", 26, 26,
     "26 parts with long sampled tracks, *MESH_SMOOTHING without a value; helper objects' node lines go to the object "
     "before"},
    {"assimp__Rifle2.ase", 1, 1,
     "AC3D export, a blank after *3DSMAX_ASCIIEXPORT, 23 materials, a *BITMAP with forward slashes"},
    {"assimp__RotatingCube.ASE", 1, 1, "LF line ends, *MATERIAL_COUNT 0 and *WIREFRAME_COLOR"},
    {"assimp__TargetCameraAnim.ase", 1, 1, "LF line ends, animated target camera"},
    {"assimp__anim2.ASE", 2, 2, "camera, light and a scale track"},
    {"dr__gauge_needle.ase", 1, 1, "LF, a *BITMAP without extension"},
    {"dr__tiles.ase", 1, 1, "DarkRadiant's own writer"},
    {"gls__room.ASE", 26, 26, "Multi/Sub-Object materials, *MESH_SMOOTHING with commas, a second mapping channel"},
    {"gls__scn_lmap.ASE", 5, 5, "*MESH_MAPPINGCHANNEL 2 with its own texture-vertex list; .dds bitmaps"},
    {"gls__scn_stex.ASE", 1, 0, "no material list and no *MATERIAL_REF: the object's definition never ends"},
    {"s3d__apache.ase", 3, 3, "*MATERIAL_COUNT 0 followed by an empty line; *WIREFRAME_COLOR only"},
    {"s3d__tank2.ase", 4, 4, "3ds Max 2001, *WIREFRAME_COLOR only"},
    {"st15__mundo_tree2a.ase", 1, 1, "header blank after *MATERIAL_COUNT; *BITMAP \"None\" with trailing blanks"},
    {"st15__shrub01a.ase", 1, 0, "Q3Map2 separates keywords and values by tabs: \"*MESH_NUMFACES \" never matches"},
    {"vega__ceilinglight2.ase", 1, 1, "*NUMSUBMTLS / *SUBMATERIAL"},
    {"vega__console.ase", 2, 2,
     "Blender 2.53 exporter, vertex colours, *BITMAP without extension, no final line break"},
    {"vega__flashlight.ase", 1, 1, "Blender 2.49, *MESH_SMOOTHING with no value"},
};

TEST(Corpus, EveryFileLoadsWithTheObjectsAndMeshesItsLinesGive) {
    PELMO_REQUIRE_CORPUS();
    std::vector<std::string> files = CorpusFiles();
    ASSERT_EQ(files.size(), std::size(kExpected));
    for (const Expected& e : kExpected) {
        LoadedScene loaded;
        StageCorpusFile(e.file, loaded.dir.path());
        HRESULT hr = loaded.scene->Load(e.file, loaded.dir.dir().c_str(), loaded.camera.get());
        EXPECT_EQ(hr, S_OK) << e.file;
        uint32_t meshes = 0;
        for (uint32_t i = 0; i < loaded.scene->objectCount; ++i) meshes += loaded.scene->objects[i]->mesh ? 1 : 0;
        EXPECT_EQ(loaded.scene->objectCount, e.objects) << e.file << ": " << e.why;
        EXPECT_EQ(meshes, e.meshes) << e.file << ": " << e.why;
    }
}

// The *TM_ROW0..3 matrix of the last node block that reached each geometry object before its
// matrix was built: the blocks between its *GEOMOBJECT and its end-of-object line (the mesh build
// evaluates a static node once), or the next *GEOMOBJECT or *CAMERAOBJECT when it has none
// (helpers and lights in between write to it too).
std::vector<std::array<float, 16>> FileMatrices(const std::string& text) {
    std::vector<std::array<float, 16>> matrices;
    std::istringstream lines(text);
    std::string line;
    bool inObject = false;
    while (std::getline(lines, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        std::string_view l(line.c_str() + start);
        if (l.rfind("*GEOMOBJECT", 0) == 0) {
            matrices.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
            inObject = true;
        } else if (l.rfind("*CAMERAOBJECT", 0) == 0 || l.rfind("*MATERIAL_REF ", 0) == 0 ||
                   l.rfind("*WIREFRAME_COLOR ", 0) == 0) {
            inObject = false;
        } else if (inObject && l.rfind("*TM_ROW", 0) == 0 && l.size() > 8) {
            int row = l[7] - '0';
            float x, y, z;
            if (row >= 0 && row <= 3 && std::sscanf(line.c_str() + start + 8, "%f %f %f", &x, &y, &z) == 3) {
                auto& m = matrices.back();
                m[row * 4 + 0] = x;
                m[row * 4 + 1] = y;
                m[row * 4 + 2] = z;
            }
        }
    }
    return matrices;
}

TEST(Corpus, StaticNodeMatricesAreTheFileMatricesWithYAndZExchanged) {
    PELMO_REQUIRE_CORPUS();
    int compared = 0;
    float worst = 0;
    for (const Expected& e : kExpected) {
        LoadedScene loaded;
        std::string text = StageCorpusFile(e.file, loaded.dir.path());
        ASSERT_EQ(loaded.scene->Load(e.file, loaded.dir.dir().c_str(), loaded.camera.get()), S_OK) << e.file;
        loaded.scene->Animate(0.0f);
        std::vector<std::array<float, 16>> file = FileMatrices(text);
        ASSERT_EQ(file.size(), loaded.scene->objectCount) << e.file;
        for (uint32_t i = 0; i < loaded.scene->objectCount; ++i) {
            const NodeTransform& t = loaded.scene->objects[i]->transform;
            if (t.flags & kNodeAnimated) continue;
            const Vector3& s = t.scale;
            float big = std::fmax(std::fabs(s.x), std::fmax(std::fabs(s.y), std::fabs(s.z)));
            if (big == 0 || std::fabs(s.x - s.y) > 1e-4f * big || std::fabs(s.y - s.z) > 1e-4f * big) continue;
            // A mirrored node (negative determinant) has a scale its *TM_SCALE line cannot express, and
            // the Blender 2.53 exporter writes a zero third row (determinant 0) beside a unit scale.
            const auto& f = file[i];
            float det = f[0] * (f[5] * f[10] - f[6] * f[9]) - f[1] * (f[4] * f[10] - f[6] * f[8]) +
                        f[2] * (f[4] * f[9] - f[5] * f[8]);
            if (det < 1e-6f) continue;
            // Exchanging y and z of rows and columns: element (r, c) comes from (p(r), p(c)).
            const int p[4] = {0, 2, 1, 3};
            const float* ours = &t.matrix._11;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    float expected = file[i][p[r] * 4 + p[c]];
                    // The file prints rows, axis and angle to 4 decimals: a rotation rebuilt from the
                    // rounded axis and angle can differ from the rounded rows by up to about 2e-4.
                    float tolerance = (r < 3 ? 2.5e-4f * big : 1e-4f) * std::fmax(1.0f, std::fabs(expected));
                    worst =
                        std::fmax(worst, std::fabs(ours[r * 4 + c] - expected) / std::fmax(1.0f, std::fabs(expected)));
                    EXPECT_NEAR(ours[r * 4 + c], expected, tolerance)
                        << e.file << " object " << i << " element " << r << "," << c;
                }
            ++compared;
        }
    }
    EXPECT_GT(compared, 50);
    std::printf("compared %d static nodes, largest relative difference %g\n", compared, worst);
}

TEST(Corpus, InspectPrintsOnlyFiniteNumbersAtASpreadOfTimes) {
    PELMO_REQUIRE_CORPUS();
    const char* build = std::getenv("PELMO_BUILD_DIR");
    if (!build) GTEST_SKIP() << "PELMO_BUILD_DIR not set";
    fs::path tool = fs::path(build) / "pelmo-inspect";
    if (!fs::exists(tool)) GTEST_SKIP() << "pelmo-inspect not built";
    for (const Expected& e : kExpected) {
        TempDir dir;
        StageCorpusFile(e.file, dir.path());
        std::string command = tool.string() +
                              " --at -2 --at 0 --at 0.4 --at 1.25 --at 3.3 --at 9.75 --at 37 --at 250 '" +
                              (dir.path() / e.file).string() + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << e.file;
        EXPECT_NE(out.find("\"result\": \"0x00000000\""), std::string::npos) << e.file;
        EXPECT_EQ(out.find("NaN"), std::string::npos) << e.file;
        EXPECT_EQ(out.find("Infinity"), std::string::npos) << e.file;
        EXPECT_NE(out.find("\"nonFinite\": 0\n}"), std::string::npos) << e.file;
        EXPECT_NE(out.find("\"times\": [-2, 0, 0.400000006, 1.25"), std::string::npos) << e.file;
    }
}

}  // namespace
