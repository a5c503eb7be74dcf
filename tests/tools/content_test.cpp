// pelmo-make-content run as a user runs it: the files it writes, byte for byte the same on every run,
// never over a file already there; scenes that load on the recording device and use every keyword
// test of the reader; textures and pictures the loader reads; music with its changes on the part
// boundaries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/recording/recording_device.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

namespace {

namespace fs = std::filesystem;

const char* const kScenes[] = {"terep2_2.ase", "gomb.ase",  "ut.ase",    "terem2_1.ase",
                               "wire1.ase",    "wire2.ase", "wire3.ase", "wire4.ase"};
const char* const kPictures[] = {"istenkep2.bmp", "szolthozzank.bmp", "demot.bmp", "koorrra.bmp", "asztan.bmp"};

// The build directory: PELMO_BUILD_DIR, else the one that holds tests/tools/<this test>.
fs::path BuildDir() {
    const char* dir = std::getenv("PELMO_BUILD_DIR");
    if (dir && *dir) return dir;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("build") : self.parent_path().parent_path().parent_path();
}

std::string Generator() { return (BuildDir() / "pelmo-make-content").string(); }

// Runs a command, keeping its standard output; returns its exit status.
int RunCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    std::string text;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::random_device seed;
        path = fs::temp_directory_path() / ("pelmo-content-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// One generated data directory shared by the tests of this file and by every test process (CTest runs
// each test in a process of its own): made once per generator build under the build directory, by
// whichever process takes the lock first.
class Content : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!output.empty() || status == 0) return;
        std::error_code ec;
        fs::path binary = Generator();
        if (!fs::exists(binary)) {
            output = "no generator at " + binary.string();
            return;
        }
        fs::path root = BuildDir() / "content-test-cache";
        std::string key = std::to_string(fs::file_size(binary)) + "-" +
                          std::to_string(fs::last_write_time(binary).time_since_epoch().count());
        fs::create_directories(root / key, ec);
        int lock = open((root / "lock").c_str(), O_CREAT | O_RDWR, 0644);
        if (lock >= 0) flock(lock, LOCK_EX);
        data = root / key / "data";
        // Folders made by earlier builds of the generator are stale.
        for (const auto& entry : fs::directory_iterator(root, ec))
            if (entry.is_directory() && entry.path().filename() != key) fs::remove_all(entry.path(), ec);
        if (fs::exists(root / key / "complete")) {
            status = 0;
        } else {
            fs::remove_all(root / key / "partial", ec);
            status = RunCommand(binary.string() + " --out '" + (root / key / "partial").string() + "'", &output);
            if (status == 0) {
                fs::remove_all(data, ec);
                fs::rename(root / key / "partial", data, ec);
                std::ofstream(root / key / "complete") << "done\n";
            }
        }
        if (lock >= 0) close(lock);
    }
    void SetUp() override {
        SetUpTestSuite();
        ASSERT_EQ(status, 0) << output;
    }
    static fs::path Data() { return data; }

    static fs::path data;
    static int status;
    static std::string output;
};
fs::path Content::data;
int Content::status = -1;
std::string Content::output;

TEST_F(Content, TwoRunsWriteTheSameBytes) {
    TempDir second;
    std::string out;
    ASSERT_EQ(RunCommand(Generator() + " --out '" + (second.path / "nested/data").string() + "'", &out), 0) << out;
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(Data())) {
        ++count;
        fs::path other = second.path / "nested/data" / entry.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(other)) << entry.path().filename() << " differs between runs";
    }
    EXPECT_EQ(count, static_cast<size_t>(
                         std::distance(fs::directory_iterator(second.path / "nested/data"), fs::directory_iterator())));
    for (const char* name : kScenes) EXPECT_TRUE(fs::exists(Data() / name)) << name;
    for (const char* name : kPictures) EXPECT_TRUE(fs::exists(Data() / name)) << name;
    EXPECT_TRUE(fs::exists(Data() / "valdrin.mp3"));
}

TEST_F(Content, FilesAlreadyThereAreNeverReplaced) {
    TempDir user;
    fs::path data = user.path / "data";
    fs::create_directories(data);
    std::ofstream(data / "gomb.ase", std::ios::binary) << "a user's own scene";
    std::ofstream(data / "valdrin.mp3", std::ios::binary) << "a user's own music";
    std::string out;
    ASSERT_EQ(RunCommand(Generator() + " --out '" + data.string() + "'", &out), 0) << out;
    EXPECT_EQ(ReadAll(data / "gomb.ase"), "a user's own scene");
    EXPECT_EQ(ReadAll(data / "valdrin.mp3"), "a user's own music");
    EXPECT_NE(out.find("skipped " + (data / "gomb.ase").string()), std::string::npos) << out;
    EXPECT_NE(out.find("skipped " + (data / "valdrin.mp3").string()), std::string::npos) << out;
    EXPECT_TRUE(ReadAll(data / "ut.ase") == ReadAll(Data() / "ut.ase"));
    // A second run over a complete directory writes nothing.
    ASSERT_EQ(RunCommand(Generator() + " --out '" + data.string() + "'", &out), 0) << out;
    EXPECT_EQ(out.find("wrote "), std::string::npos) << out;
}

// Under a limit on the size of files (ulimit -f) a file that does not fit fails the run with the
// reason instead of ending it by a signal, and neither its temporary file nor a cut-off file is
// left: what was written is whole.
TEST_F(Content, AFileSizeLimitFailsTheRunAndLeavesNoPartOfAFile) {
    TempDir user;
    fs::path data = user.path / "data";
    std::string out;
    // 400 blocks of 512 bytes: the small files fit, the scenes and the music do not.
    EXPECT_EQ(RunCommand("ulimit -f 400 && exec " + Generator() + " --out '" + data.string() + "'", &out), 1) << out;
    EXPECT_NE(out.find(std::strerror(EFBIG)), std::string::npos) << out;
    for (const auto& entry : fs::directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(fs::exists(Data() / name)) << name << " left behind";
        EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(Data() / name)) << name << " is not whole";
    }
}

// Files are written under temporary names first: names of their own, made exclusively, so a user's
// file of the name a plain "NAME.part" would have is neither replaced nor, as a symbolic link,
// followed; nothing temporary is left, and new files get the permissions the umask gives.
TEST_F(Content, TemporaryFilesNeverTouchAUsersFiles) {
    TempDir user;
    fs::path data = user.path / "data";
    fs::create_directories(data);
    std::ofstream(data / "gomb.ase.part", std::ios::binary) << "a user's own notes";
    std::ofstream(user.path / "precious.txt", std::ios::binary) << "a user's own file";
    fs::create_symlink(user.path / "precious.txt", data / "ut.ase.part");
    fs::create_symlink(user.path / "not-there", data / "wire1.ase.part");
    std::string out;
    ASSERT_EQ(RunCommand("umask 027 && " + Generator() + " --out '" + data.string() + "'", &out), 0) << out;

    EXPECT_EQ(ReadAll(data / "gomb.ase.part"), "a user's own notes");
    EXPECT_EQ(ReadAll(user.path / "precious.txt"), "a user's own file");
    EXPECT_TRUE(fs::is_symlink(data / "ut.ase.part"));
    EXPECT_TRUE(fs::is_symlink(data / "wire1.ase.part"));
    EXPECT_FALSE(fs::exists(user.path / "not-there"));
    std::set<std::string> expected = {"gomb.ase.part", "ut.ase.part", "wire1.ase.part"};
    for (const auto& entry : fs::directory_iterator(Data())) expected.insert(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(expected.count(name)) << name << " left behind";
        if (name.find(".part") != std::string::npos) continue;
        EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(Data() / name)) << name;
        EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()),
              std::distance(fs::directory_iterator(Data()), fs::directory_iterator()) + 3);
}

TEST(ContentCommandLine, BadArgumentsPrintUsageAndExitOne) {
    for (const char* args : {"--out", "--bogus", "extra", "--out ''"}) {
        std::string out;
        EXPECT_EQ(RunCommand(Generator() + " " + args, &out), 1) << args;
        EXPECT_NE(out.find("usage: "), std::string::npos) << args << ": " << out;
    }
}

// ---------------------------------------------------------------------------------------------
// Scenes

struct LoadedScene {
    RecordingDevice* device = new RecordingDevice();
    std::unique_ptr<SceneCamera> camera;
    std::unique_ptr<Scene> scene;
    HRESULT result = E_FAIL;

    LoadedScene(const fs::path& data, const char* file) {
        camera = std::make_unique<SceneCamera>(device);
        scene = std::make_unique<Scene>(device);
        scene->imports = kRenderSceneImports;
        scene->logFile = "";  // no trace
        result = scene->Load(file, (data.string() + "/").c_str(), camera.get());
    }
    ~LoadedScene() {
        scene.reset();
        camera.reset();
        device->Release();
    }
};

float Distance(const Vector3& a, const Vector3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---------------------------------------------------------------------------------------------
// Scene geometry where the demo draws it: the built meshes moved by their nodes' matrices.

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Normalised(const Vector3& a) { return a * (1.0f / std::sqrt(Dot(a, a))); }
Vector3 Moved(const D3DMATRIX& m, const Vector3& p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// An object's name without the *NODE_NAME keyword and quotes.
std::string ObjectName(const GeomObject& g) {
    std::string line = g.name.c_str();
    size_t open = line.find('"'), close = line.rfind('"');
    return open == std::string::npos || close <= open ? line : line.substr(open + 1, close - open - 1);
}

struct Triangle {
    Vector3 a, b, c;
    Vector3 low, high;  // bounds
};

// The mesh of object `index`, in its node's space, one triangle a face.
std::vector<Triangle> MeshTriangles(const GeomObject& g, const D3DMATRIX& matrix) {
    std::vector<Triangle> out;
    if (!g.mesh || g.mesh->GetFVF() != 0x152) return out;
    BYTE* bytes = nullptr;
    if (FAILED(g.mesh->LockVertexBuffer(0, &bytes))) return out;
    const DWORD vertices = g.mesh->GetNumVertices();
    auto at = [&](DWORD i) {
        const float* p = reinterpret_cast<const float*>(bytes + 36 * i);
        return Moved(matrix, {p[0], p[1], p[2]});
    };
    for (DWORD i = 0; i + 2 < vertices; i += 3) {
        Triangle t{at(i), at(i + 1), at(i + 2), {}, {}};
        t.low = {std::min({t.a.x, t.b.x, t.c.x}), std::min({t.a.y, t.b.y, t.c.y}), std::min({t.a.z, t.b.z, t.c.z})};
        t.high = {std::max({t.a.x, t.b.x, t.c.x}), std::max({t.a.y, t.b.y, t.c.y}), std::max({t.a.z, t.b.z, t.c.z})};
        out.push_back(t);
    }
    g.mesh->UnlockVertexBuffer();
    return out;
}

// The triangles of every object whose name `keep` accepts, with the scene animated to `seconds`.
std::vector<Triangle> SceneTriangles(Scene& scene, float seconds, const std::function<bool(const std::string&)>& keep) {
    scene.Animate(seconds);
    std::vector<Triangle> out;
    for (uint32_t i = 0; i < scene.objectCount; ++i) {
        const GeomObject& g = *scene.objects[i];
        if (!keep(ObjectName(g))) continue;
        std::vector<Triangle> t = MeshTriangles(g, g.transform.matrix);
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Whether the segment p-q crosses the triangle (Moller and Trumbore).
bool SegmentHits(const Vector3& p, const Vector3& q, const Triangle& t) {
    const Vector3 low{std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)};
    const Vector3 high{std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)};
    if (t.high.x < low.x || t.low.x > high.x || t.high.y < low.y || t.low.y > high.y || t.high.z < low.z ||
        t.low.z > high.z)
        return false;
    Vector3 d = q - p, e1 = t.b - t.a, e2 = t.c - t.a, h = Cross(d, e2);
    float det = Dot(e1, h);
    if (std::fabs(det) < 1e-9f) return false;
    Vector3 s = p - t.a;
    float u = Dot(s, h) / det;
    if (u < 0 || u > 1) return false;
    Vector3 k = Cross(s, e1);
    float v = Dot(d, k) / det;
    if (v < 0 || u + v > 1) return false;
    float along = Dot(e2, k) / det;
    return along >= 0 && along <= 1;
}

// The distance from p to the triangle's nearest point (Ericson's closest-point regions).
float DistanceToTriangle(const Vector3& p, const Triangle& t) {
    Vector3 ab = t.b - t.a, ac = t.c - t.a, ap = p - t.a;
    float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return Distance(p, t.a);
    Vector3 bp = p - t.b;
    float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return Distance(p, t.b);
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Distance(p, t.a + ab * (d1 / (d1 - d3)));
    Vector3 cp = p - t.c;
    float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return Distance(p, t.c);
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Distance(p, t.a + ac * (d2 / (d2 - d6)));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return Distance(p, t.b + (t.c - t.b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    float denom = 1.0f / (va + vb + vc);
    return Distance(p, t.a + ab * (vb * denom) + ac * (vc * denom));
}

// The distance from p to the nearest of the triangles (up to `limit`: farther ones are not measured).
float Clearance(const Vector3& p, const std::vector<Triangle>& triangles, float limit) {
    float best = limit;
    for (const Triangle& t : triangles) {
        if (t.high.x < p.x - best || t.low.x > p.x + best || t.high.y < p.y - best || t.low.y > p.y + best ||
            t.high.z < p.z - best || t.low.z > p.z + best)
            continue;
        best = std::min(best, DistanceToTriangle(p, t));
    }
    return best;
}

TEST_F(Content, EveryGeneratedSceneLoadsWithItsCameraAndMeshes) {
    struct Expect {
        const char* file;
        float window;  // the part's length in seconds
    } scenes[] = {{"terep2_2.ase", 77.6f}, {"gomb.ase", 0},  {"ut.ase", 30.4f}, {"terem2_1.ase", 52},
                  {"wire1.ase", 7},        {"wire2.ase", 7}, {"wire3.ase", 7},  {"wire4.ase", 7}};
    for (const Expect& e : scenes) {
        SCOPED_TRACE(e.file);
        LoadedScene loaded(Data(), e.file);
        ASSERT_EQ(loaded.result, S_OK);
        ASSERT_NE(loaded.camera->cameraNode, nullptr);
        ASSERT_NE(loaded.camera->targetNode, nullptr);
        const Scene& s = *loaded.scene;
        EXPECT_GE(s.objectCount, 1u);
        EXPECT_LE(s.objectCount, 50u);
        for (uint32_t i = 0; i < s.objectCount; ++i) {
            EXPECT_NE(s.objects[i]->mesh, nullptr) << "object " << i;
            EXPECT_LE(s.objects[i]->faceCount, 21845u) << "object " << i;
        }
        // The scene's objects do not wrap inside the part's window.
        EXPECT_GE(static_cast<float>(s.lastFrame / 30), e.window);
    }
}

TEST_F(Content, CamerasSuitTheirParts) {
    {
        // The flight passes close to the spinning model, which stands at (500, -300, -400).
        LoadedScene terrain(Data(), "terep2_2.ase");
        ASSERT_EQ(terrain.result, S_OK);
        NodeTransform& eye = terrain.camera->cameraNode->transform;
        NodeTransform& target = terrain.camera->targetNode->transform;
        ASSERT_TRUE(eye.hasPosTrack && target.hasPosTrack);
        float closest = 1e9f;
        for (float t = 0; t <= 77.6f; t += 0.1f) {
            eye.Evaluate(t);
            closest = std::min(closest, Distance(eye.position, {500, -300, -400}));
        }
        EXPECT_LT(closest, 350.0f);
        EXPECT_GT(closest, 150.0f);
    }
    {
        // HallPart places the eye and the target: no position track may overwrite them.
        LoadedScene hall(Data(), "terem2_1.ase");
        ASSERT_EQ(hall.result, S_OK);
        EXPECT_FALSE(hall.camera->cameraNode->transform.hasPosTrack);
        EXPECT_FALSE(hall.camera->targetNode->transform.hasPosTrack);
    }
    {
        // The road's camera moves on sampled tracks, one key a frame over the whole window.
        LoadedScene road(Data(), "ut.ase");
        ASSERT_EQ(road.result, S_OK);
        const NodeTransform& eye = road.camera->cameraNode->transform;
        EXPECT_TRUE(eye.hasPosTrack && eye.hasRotTrack);
        EXPECT_GE(eye.posTrack.keyCount, 913);
        EXPECT_EQ(eye.posTrack.keys[1].tension, 0.0f);
    }
}

// The landscape flight as a viewer sees it: the eye keeps clear of the land, the stones, the trees
// and the crystals; whenever the model is in the picture nothing stands between it and the eye, and
// it is in the picture for much of the part; the land reaches past the sky dome wherever the eye is,
// so the dome's painted land and hills meet real ground all round.
TEST_F(Content, TheFlightClearsTheLandAndNothingHidesTheModel) {
    LoadedScene terrain(Data(), "terep2_2.ase");
    ASSERT_EQ(terrain.result, S_OK);
    Scene& scene = *terrain.scene;
    const Vector3 model{500, -300, -400};
    auto isCrystal = [](const std::string& name) { return name.rfind("Crystal", 0) == 0; };
    std::vector<Triangle> still =
        SceneTriangles(scene, 0, [&](const std::string& name) { return name != "SkyDome" && !isCrystal(name); });
    ASSERT_GT(still.size(), 10000u);
    std::vector<Triangle> land =
        SceneTriangles(scene, 0, [](const std::string& name) { return name.rfind("Terrain", 0) == 0; });
    std::vector<Triangle> dome = SceneTriangles(scene, 0, [](const std::string& name) { return name == "SkyDome"; });
    ASSERT_FALSE(land.empty());
    ASSERT_FALSE(dome.empty());
    // The dome rides with the eye: its radius from where it is at time 0.
    float domeRadius = 0;
    for (uint32_t i = 0; i < scene.objectCount; ++i)
        if (ObjectName(*scene.objects[i]) == "SkyDome")
            domeRadius = Distance(Moved(scene.objects[i]->transform.matrix, {0, 0, 0}), dome[0].a);
    ASSERT_GT(domeRadius, 500.0f);
    Vector3 landLow = land[0].low, landHigh = land[0].high;
    for (const Triangle& t : land) {
        landLow = {std::min(landLow.x, t.low.x), 0, std::min(landLow.z, t.low.z)};
        landHigh = {std::max(landHigh.x, t.high.x), 0, std::max(landHigh.z, t.high.z)};
    }
    NodeTransform& eyeNode = terrain.camera->cameraNode->transform;
    NodeTransform& targetNode = terrain.camera->targetNode->transform;
    float lowest = 1e9f, inView = 0;
    std::string hidden, beyondLand;
    for (float t = 0; t < 77.6f; t += 0.25f) {
        eyeNode.Evaluate(t);
        targetNode.Evaluate(t);
        const Vector3 eye = eyeNode.position, look = Normalised(targetNode.position - eye);
        std::vector<Triangle> crystals = SceneTriangles(scene, t, isCrystal);
        lowest = std::min({lowest, Clearance(eye, still, 100), Clearance(eye, crystals, 100)});
        if (landLow.x > eye.x - domeRadius || landHigh.x < eye.x + domeRadius || landLow.z > eye.z - domeRadius ||
            landHigh.z < eye.z + domeRadius)
            beyondLand += " " + std::to_string(t).substr(0, std::to_string(t).find('.') + 3);
        Vector3 toModel = model - eye;
        float distance = std::sqrt(Dot(toModel, toModel));
        // In the picture: inside the dome (beyond it the dome covers it) and near the middle.
        if (distance > domeRadius || Dot(Normalised(toModel), look) < std::cos(18.0f * 3.14159265f / 180)) continue;
        inView += 0.25f;
        // Sight lines to the middle and to points halfway out to its outer ring (radius 80) above,
        // below and to both sides, each ending short of the ring.
        Vector3 side = Normalised(Cross({0, 1, 0}, toModel)), up = Normalised(Cross(toModel, side));
        bool blocked = false;
        for (const Vector3& offset : {Vector3{}, up * 40, up * -40, side * 40, side * -40}) {
            Vector3 to = model + offset - eye, end = eye + to * (1 - 85 / std::sqrt(Dot(to, to)));
            for (const std::vector<Triangle>* set : {&still, &crystals})
                for (const Triangle& tri : *set) blocked = blocked || SegmentHits(eye, end, tri);
        }
        if (blocked) hidden += " " + std::to_string(t).substr(0, std::to_string(t).find('.') + 3);
    }
    EXPECT_GT(lowest, 25.0f);
    EXPECT_GT(inView, 30.0f);
    EXPECT_EQ(hidden, "") << "the model is hidden at these times (s)";
    EXPECT_EQ(beyondLand, "") << "the dome reaches past the land at these times (s)";
}

// The spinning rings never sink into the ground: whenever any point of the sphere they turn in
// (radius 85 about the model) is in the picture (the 45 degree square of the part's projection,
// inside the dome), the sight line from the eye to it crosses no face of the land.
TEST_F(Content, TheModelsRingsAreClearOfTheGroundWheneverTheyAreInThePicture) {
    LoadedScene terrain(Data(), "terep2_2.ase");
    ASSERT_EQ(terrain.result, S_OK);
    Scene& scene = *terrain.scene;
    const Vector3 model{500, -300, -400};
    std::vector<Triangle> land =
        SceneTriangles(scene, 0, [](const std::string& name) { return name.rfind("Terrain", 0) == 0; });
    ASSERT_FALSE(land.empty());
    // The land's faces in columns of 100 x 100 units (program x and z), for the sight lines' walk.
    const float cell = 100;
    std::map<std::pair<int, int>, std::vector<const Triangle*>> columns;
    for (const Triangle& t : land)
        for (int i = int(std::floor(t.low.x / cell)); i <= int(std::floor(t.high.x / cell)); ++i)
            for (int k = int(std::floor(t.low.z / cell)); k <= int(std::floor(t.high.z / cell)); ++k)
                columns[{i, k}].push_back(&t);
    std::vector<Vector3> sphere;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x || y || z) sphere.push_back(model + Normalised({float(x), float(y), float(z)}) * 85.0f);
    NodeTransform& eyeNode = terrain.camera->cameraNode->transform;
    NodeTransform& targetNode = terrain.camera->targetNode->transform;
    const float halfView = std::tan(22.5f * 3.14159265f / 180), domeRadius = 900;
    std::string sunk;
    float shown = 0;
    for (float t = 0; t < 77.6f; t += 0.25f) {
        eyeNode.Evaluate(t);
        targetNode.Evaluate(t);
        const Vector3 eye = eyeNode.position, look = Normalised(targetNode.position - eye);
        const Vector3 right = Normalised(Cross({0, 1, 0}, look)), up = Cross(look, right);
        bool inPicture = false, hidden = false;
        for (const Vector3& p : sphere) {
            Vector3 to = p - eye;
            float depth = Dot(to, look);
            if (depth < 1 || std::fabs(Dot(to, right)) > halfView * depth ||
                std::fabs(Dot(to, up)) > halfView * depth || Dot(to, to) > domeRadius * domeRadius)
                continue;
            inPicture = true;
            std::set<const Triangle*> near;
            for (int i = int(std::floor(std::min(eye.x, p.x) / cell));
                 i <= int(std::floor(std::max(eye.x, p.x) / cell)); ++i)
                for (int k = int(std::floor(std::min(eye.z, p.z) / cell));
                     k <= int(std::floor(std::max(eye.z, p.z) / cell)); ++k) {
                    auto found = columns.find({i, k});
                    if (found != columns.end()) near.insert(found->second.begin(), found->second.end());
                }
            for (const Triangle* tri : near) hidden = hidden || SegmentHits(eye, p, *tri);
        }
        if (inPicture) shown += 0.25f;
        if (hidden) sunk += " " + std::to_string(t).substr(0, std::to_string(t).find('.') + 3);
    }
    std::printf("the model in the picture for %.2f s; behind the ground at:%s\n", shown, sunk.c_str());
    EXPECT_GT(shown, 30.0f);
    EXPECT_EQ(sunk, "") << "the ground hides part of the rings at these times (s)";
}

// The land's faces as the eye meets them on the slopes: no long thin triangle (the longest edge
// squared over twice the area is 2 for half a square, 1.15 for an equilateral triangle), and no
// face that stretches its texture much more one way than the other (the ratio of the two singular
// values of the map from texture to space).
TEST_F(Content, TheLandHasNoLongThinFacesAndNoStretchedTexture) {
    LoadedScene terrain(Data(), "terep2_2.ase");
    ASSERT_EQ(terrain.result, S_OK);
    Scene& scene = *terrain.scene;
    scene.Animate(0);
    size_t faces = 0;
    float worstShape = 0, worstStretch = 0;
    Vector3 worstShapeAt{}, worstStretchAt{};
    for (uint32_t i = 0; i < scene.objectCount; ++i) {
        const GeomObject& g = *scene.objects[i];
        if (ObjectName(g).rfind("Terrain", 0) != 0) continue;
        BYTE* bytes = nullptr;
        ASSERT_EQ(g.mesh->LockVertexBuffer(0, &bytes), S_OK);
        for (DWORD v = 0; v + 2 < g.mesh->GetNumVertices(); v += 3) {
            Vector3 p[3];
            float uv[3][2];
            for (int k = 0; k < 3; ++k) {
                const float* f = reinterpret_cast<const float*>(bytes + 36 * (v + k));
                p[k] = Moved(g.transform.matrix, {f[0], f[1], f[2]});
                uv[k][0] = f[7], uv[k][1] = f[8];
            }
            Vector3 e1 = p[1] - p[0], e2 = p[2] - p[0], e3 = p[2] - p[1];
            Vector3 n = Cross(e1, e2);
            float area2 = std::sqrt(Dot(n, n));
            if (area2 <= 0) continue;
            float longest = std::max({Dot(e1, e1), Dot(e2, e2), Dot(e3, e3)});
            float shape = longest / area2;
            // Space per texture unit: J = [e1 e2] [d1 d2]^-1, its singular values from J^T J.
            float a = uv[1][0] - uv[0][0], b = uv[2][0] - uv[0][0], c = uv[1][1] - uv[0][1], d = uv[2][1] - uv[0][1];
            float det = a * d - b * c;
            if (std::fabs(det) < 1e-12f) {
                worstStretch = 1e9f;
                continue;
            }
            Vector3 ju = (e1 * d - e2 * c) * (1 / det), jv = (e2 * a - e1 * b) * (1 / det);
            float p11 = Dot(ju, ju), p22 = Dot(jv, jv), p12 = Dot(ju, jv);
            float mean = (p11 + p22) / 2, spread = std::sqrt((p11 - p22) * (p11 - p22) / 4 + p12 * p12);
            float stretch = std::sqrt((mean + spread) / std::max(mean - spread, 1e-12f));
            if (shape > worstShape) worstShape = shape, worstShapeAt = p[0];
            if (stretch > worstStretch) worstStretch = stretch, worstStretchAt = p[0];
            ++faces;
        }
        g.mesh->UnlockVertexBuffer();
    }
    std::printf(
        "land: %zu faces; longest edge squared over twice the area at most %.2f (at %.0f %.0f %.0f), "
        "texture stretch at most %.2f (at %.0f %.0f %.0f)\n",
        faces, worstShape, worstShapeAt.x, worstShapeAt.y, worstShapeAt.z, worstStretch, worstStretchAt.x,
        worstStretchAt.y, worstStretchAt.z);
    RecordProperty("largest_shape_ratio", std::to_string(worstShape));
    RecordProperty("largest_texture_stretch", std::to_string(worstStretch));
    EXPECT_GT(faces, 10000u);
    EXPECT_LT(worstShape, 3.0f);
    EXPECT_LT(worstStretch, 1.6f);
}

// The road as a viewer sees it: a course that bends one way and then the other, again and again,
// with a straight for the flashes; and oncoming cars that face the way they drive.
TEST_F(Content, TheRoadWindsAndItsCarsFaceTheWayTheyDrive) {
    LoadedScene road(Data(), "ut.ase");
    ASSERT_EQ(road.result, S_OK);
    NodeTransform& eye = road.camera->cameraNode->transform;
    // The road's turn between frames where the camera is (about the vertical): the camera node turns
    // with the road's heading, wherever across and above the road the shots put the eye.
    std::vector<float> turn;
    float previous = 0;
    for (int frame = 0; frame <= 912; ++frame) {
        eye.Evaluate(frame / 30.0f);
        float heading = std::atan2(eye.matrix._13, eye.matrix._11);
        if (frame >= 2) turn.push_back(std::remainder(heading - previous, 2 * 3.14159265f));
        previous = heading;
    }
    int changes = 0, sign = 0;
    float straightest = 0;
    for (size_t i = 0; i < turn.size(); ++i) {
        float t = (i + 2) / 30.0f;
        if (t > 19.8f && t < 21.8f) straightest = std::max(straightest, std::fabs(turn[i]));
        int now = turn[i] > 0.002f ? 1 : turn[i] < -0.002f ? -1 : 0;
        if (now != 0 && sign != 0 && now != sign) ++changes;
        if (now != 0) sign = now;
    }
    EXPECT_GE(changes, 6) << "bends to alternate sides";
    EXPECT_LT(straightest, 0.001f) << "straight through the flashes";

    int cars = 0;
    Scene& scene = *road.scene;
    for (uint32_t i = 0; i < scene.objectCount; ++i) {
        GeomObject& car = *scene.objects[i];
        if (ObjectName(car).rfind("Car", 0) != 0) continue;
        ++cars;
        for (float t = 1; t < 30; t += 0.5f) {
            car.transform.Evaluate(t);
            Vector3 at = Moved(car.transform.matrix, {0, 0, 0});
            Vector3 front =
                Normalised(Vector3{car.transform.matrix._11, car.transform.matrix._12, car.transform.matrix._13});
            car.transform.Evaluate(t + 0.1f);
            Vector3 moved = Moved(car.transform.matrix, {0, 0, 0}) - at;
            if (Dot(moved, moved) < 4.0f) continue;  // parked at the start of the road, long passed
            EXPECT_GT(Dot(front, Normalised(moved)), 0.97f) << ObjectName(car) << " at " << t << " s";
        }
    }
    EXPECT_GE(cars, 3);
}

// The road's framing follows the music: the camera's height over the road (which lies flat at
// height 0.3) ranges from low over the tarmac to high above the lamps, changes smoothly between
// frames except for one cut under each of the three flashes (local 20.0 to 20.1, 20.7 to 20.8,
// 21.4 to 21.5, at full white at their ends), where the eye jumps across or up.
TEST_F(Content, TheRoadsCameraChangesItsFramingAndCutsAtTheFlashes) {
    LoadedScene road(Data(), "ut.ase");
    ASSERT_EQ(road.result, S_OK);
    NodeTransform& eye = road.camera->cameraNode->transform;
    std::vector<Vector3> at;
    for (int frame = 0; frame <= 912; ++frame) {
        eye.Evaluate(frame / 30.0f);
        at.push_back(eye.position);
    }
    float lowest = 1e9f, highest = -1e9f;
    std::string cuts;
    for (size_t i = 0; i < at.size(); ++i) {
        lowest = std::min(lowest, at[i].y), highest = std::max(highest, at[i].y);
        if (i < 2 || i + 1 >= at.size()) continue;
        // A cut: a step far from both the step before it and the step after it.
        Vector3 step = at[i] - at[i - 1], before = step - (at[i - 1] - at[i - 2]), after = step - (at[i + 1] - at[i]);
        if (std::sqrt(Dot(before, before)) > 2.0f && std::sqrt(Dot(after, after)) > 2.0f)
            cuts += " " + std::to_string(i);
    }
    std::printf("the road's camera from %.1f to %.1f over the road; cuts at frames:%s\n", lowest, highest,
                cuts.c_str());
    EXPECT_LT(lowest, 6.0f);
    EXPECT_GT(highest, 25.0f);
    // Each flash's last frames: 20.067 to 20.1, 20.767 to 20.8, 21.467 to 21.5 (frames 603, 624, 645).
    EXPECT_EQ(cuts, " 603 624 645");
}

// The hall, whose camera the part holds still for 52 s, moves by itself: every object is somewhere
// else by the end, the banners swing back and forth, and the star's faces carry shades of their own.
TEST_F(Content, TheHallMovesAroundItsStillCamera) {
    LoadedScene hall(Data(), "terem2_1.ase");
    ASSERT_EQ(hall.result, S_OK);
    Scene& scene = *hall.scene;
    auto where = [](GeomObject& g, float t) {
        g.transform.Evaluate(t);
        return Moved(g.transform.matrix, {0, 0, 0});
    };
    int banners = 0;
    for (uint32_t i = 0; i < scene.objectCount; ++i) {
        GeomObject& g = *scene.objects[i];
        std::string name = ObjectName(g);
        EXPECT_GT(Distance(where(g, 2), where(g, 50)), 50.0f) << name;
        if (name.rfind("Banner", 0) != 0) continue;
        // The banner's foot, 80 units below its rod, away from and back towards the wall.
        float nearest = 1e9f, farthest = -1e9f;
        for (float t = 0; t < 52; t += 0.25f) {
            g.transform.Evaluate(t);
            float x = std::fabs(Moved(g.transform.matrix, {0, -80, 0}).x);
            nearest = std::min(nearest, x), farthest = std::max(farthest, x);
        }
        EXPECT_GT(farthest - nearest, 8.0f) << name;
        EXPECT_LT(farthest, 130.0f) << name << " stays inside the hall";
        ++banners;
    }
    EXPECT_GE(banners, 6);
    for (uint32_t i = 0; i < scene.objectCount; ++i) {
        GeomObject& g = *scene.objects[i];
        if (ObjectName(g) != "Star") continue;
        BYTE* bytes = nullptr;
        ASSERT_EQ(g.mesh->LockVertexBuffer(0, &bytes), S_OK);
        std::set<std::pair<int, int>> shades;  // the texture's 4 x 4 tiles the faces use
        for (DWORD v = 0; v < g.mesh->GetNumVertices(); ++v) {
            const float* uv = reinterpret_cast<const float*>(bytes + 36 * v + 28);
            shades.insert({static_cast<int>(uv[0] * 4), static_cast<int>(uv[1] * 4)});
        }
        g.mesh->UnlockVertexBuffer();
        EXPECT_GE(shades.size(), 8u);
    }
}

// The scenes are ordinary 3ds Max exports to other readers too: assimp's ASE importer takes each one
// with its meshes and its camera.
TEST_F(Content, AnotherAseReaderLoadsTheScenes) {
    if (RunCommand("command -v assimp") != 0) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    for (const char* file : kScenes) {
        std::string out;
        EXPECT_EQ(RunCommand("assimp info '" + (Data() / file).string() + "'", &out), 0) << file << ": " << out;
        EXPECT_NE(out.find("Cameras:            1"), std::string::npos) << file << ": " << out;
        EXPECT_EQ(out.find("Meshes:             0"), std::string::npos) << file << ": " << out;
    }
}

// Every static object's matrix is the file's *TM_ROW0..3 with y and z exchanged (rows and columns):
// the rows written agree with *TM_POS, *TM_ROTAXIS, *TM_ROTANGLE and *TM_SCALE as the reader reads them.
TEST_F(Content, NodeMatricesMatchTheWrittenRows) {
    for (const char* file : kScenes) {
        SCOPED_TRACE(file);
        std::string text = ReadAll(Data() / file);
        std::vector<std::array<float, 12>> rows;  // per geometry object, its first node transform's rows
        for (size_t at = text.find("*GEOMOBJECT {"); at != std::string::npos; at = text.find("*GEOMOBJECT {", at + 1)) {
            std::array<float, 12> r{};
            for (int i = 0; i < 4; ++i) {
                std::string key = "*TM_ROW" + std::to_string(i) + " ";
                size_t k = text.find(key, at);
                ASSERT_NE(k, std::string::npos);
                ASSERT_EQ(
                    std::sscanf(text.c_str() + k + key.size(), "%f %f %f", &r[i * 3], &r[i * 3 + 1], &r[i * 3 + 2]), 3);
            }
            rows.push_back(r);
        }
        LoadedScene loaded(Data(), file);
        ASSERT_EQ(loaded.result, S_OK);
        ASSERT_EQ(rows.size(), loaded.scene->objectCount);
        const int swap[3] = {0, 2, 1};
        for (uint32_t i = 0; i < loaded.scene->objectCount; ++i) {
            const NodeTransform& t = loaded.scene->objects[i]->transform;
            if (t.flags & 2) continue;  // animated: its tracks decide
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c) {
                    float expected = rows[i][(r < 3 ? swap[r] : 3) * 3 + swap[c]];
                    EXPECT_NEAR(t.matrix.m[r][c], expected, 1e-4f) << "object " << i << " row " << r << " column " << c;
                }
        }
    }
}

// The reader's keyword tests: the test text and whether the line must begin with it (tests that
// read values), and for "}" the kind of block it closes.
struct KeywordTest {
    const char* text;
    int closes;  // 0: an ordinary test; 1 rotation, 2 position, 3 scale: "}" closing that block
};
const KeywordTest kKeywordTests[] = {
    {"*SCENE_FILENAME", 0},
    {"*SCENE_FIRSTFRAME", 0},
    {"*SCENE_LASTFRAME", 0},
    {"*SCENE_FRAMESPEED", 0},
    {"*SCENE_TICKSPERFRAME", 0},
    {"*SCENE_AMBIENT_STATIC", 0},
    {"*CAMERAOBJECT ", 0},
    {"*NODE_TM ", 0},
    {"*TM_ANIMATION ", 0},
    {"*MATERIAL_COUNT", 0},
    {"*MATERIAL ", 0},
    {"*NUMSUBMTLS ", 0},
    {"*SUBMATERIAL ", 0},
    {"*MATERIAL_NAME", 0},
    {"*MATERIAL_AMBIENT", 0},
    {"*MATERIAL_DIFFUSE", 0},
    {"*MATERIAL_SPECULAR", 0},
    {"*BITMAP ", 0},
    {"*GEOMOBJECT", 0},
    {"*NODE_NAME ", 0},
    {"*TM_POS ", 0},
    {"*TM_SCALE ", 0},
    {"*TM_ROTAXIS ", 0},
    {"*TM_ROTANGLE ", 0},
    {"*MESH_NUMVERTEX", 0},
    {"*MESH_NUMFACES ", 0},
    {"*MESH_VERTEX ", 0},
    {"*MESH_FACE ", 0},
    {"*MESH_NUMTVERTEX ", 0},
    {"*MESH_TVERT ", 0},
    {"*MESH_TFACE ", 0},
    {"*MATERIAL_REF ", 0},
    {"*CONTROL_ROT_TCB ", 0},
    {"*CONTROL_ROT_TRACK ", 0},
    {"*CONTROL_ROT_SAMPLE ", 0},
    {"*CONTROL_TCB_ROT_KEY ", 0},
    {"}", 1},
    {"*CONTROL_POS_TCB ", 0},
    {"*CONTROL_POS_TRACK ", 0},
    {"*CONTROL_POS_SAMPLE ", 0},
    {"*CONTROL_TCB_POS_KEY ", 0},
    {"}", 2},
    {"*CONTROL_SCALE_TCB ", 0},
    {"*CONTROL_TCB_SCALE_KEY ", 0},
    {"}", 3},
};

TEST_F(Content, TheScenesUseEveryKeywordTestOfTheReader) {
    std::set<size_t> used;
    bool mtlIdFace = false;
    for (const char* file : kScenes) {
        std::string text = ReadAll(Data() / file);
        ASSERT_NE(text.find("*3DSMAX_ASCIIEXPORT"), std::string::npos) << file;
        int open = 0;  // block kind opened by the last opening line
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            ASSERT_TRUE(!line.empty() && line.back() == '\r') << file << ": lines end with CR LF";
            line.pop_back();
            size_t first = line.find_first_not_of('\t');
            line = first == std::string::npos ? "" : line.substr(first);
            ASSERT_TRUE(line.empty() || line[0] != ' ') << file << ": indented with blanks: " << line;
            if (line.rfind("*MESH_FACE ", 0) == 0 && line.find("*MESH_MTLID ") != std::string::npos &&
                line.find("*MESH_MTLID 0") == std::string::npos)
                mtlIdFace = true;
            for (size_t i = 0; i < std::size(kKeywordTests); ++i) {
                const KeywordTest& k = kKeywordTests[i];
                if (k.closes ? (open == k.closes && line.find('}') != std::string::npos) : line.rfind(k.text, 0) == 0)
                    used.insert(i);
            }
            if (line.rfind("*CONTROL_ROT_TCB ", 0) == 0 || line.rfind("*CONTROL_ROT_TRACK ", 0) == 0)
                open = 1;
            else if (line.rfind("*CONTROL_POS_TCB ", 0) == 0 || line.rfind("*CONTROL_POS_TRACK ", 0) == 0)
                open = 2;
            else if (line.rfind("*CONTROL_SCALE_TCB ", 0) == 0)
                open = 3;
            else if (line.find('}') != std::string::npos)
                open = 0;
        }
    }
    for (size_t i = 0; i < std::size(kKeywordTests); ++i)
        EXPECT_TRUE(used.count(i)) << "no generated scene has a line for \"" << kKeywordTests[i].text << "\" ("
                                   << kKeywordTests[i].closes << ")";
    EXPECT_TRUE(mtlIdFace) << "no face selects a sub-material other than 0";
}

// Every object is drawn with a texture: it refers to a material of its scene (no *WIREFRAME_COLOR
// line, whose objects the demo draws without one), and that material, or each of its sub-materials,
// has a texture.
TEST_F(Content, EveryObjectHasATexturedMaterial) {
    for (const char* file : kScenes) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ReadAll(Data() / file).find("*WIREFRAME_COLOR"), std::string::npos);
        LoadedScene loaded(Data(), file);
        ASSERT_EQ(loaded.result, S_OK);
        const Scene& s = *loaded.scene;
        for (uint32_t i = 0; i < s.objectCount; ++i) {
            const GeomObject& g = *s.objects[i];
            ASSERT_LT(g.materialRef, s.materialCount) << ObjectName(g);
            const Material& m = s.materials[g.materialRef];
            bool textured = m.subMaterialCount == 0 ? bool(m.texture) : true;
            for (uint32_t k = 0; k < m.subMaterialCount; ++k) textured = textured && bool(m.subMaterials[k].texture);
            EXPECT_TRUE(textured) << ObjectName(g);
        }
    }
}

TEST_F(Content, TexturesComeInEveryFormatTheLoaderReads) {
    std::set<std::string> named;
    for (const char* file : kScenes) {
        std::string text = ReadAll(Data() / file);
        for (size_t pos = text.find("*BITMAP \""); pos != std::string::npos; pos = text.find("*BITMAP \"", pos + 1)) {
            size_t end = text.find('"', pos + 9);
            std::string path = text.substr(pos + 9, end - pos - 9);
            EXPECT_EQ(path.rfind("C:\\", 0), 0u) << path << ": an absolute Windows path";
            named.insert(path.substr(path.rfind('\\') + 1));
        }
    }
    const std::map<std::string, std::string> magic = {
        {".bmp", "BM"}, {".jpg", "\xFF\xD8\xFF"}, {".png", "\x89PNG"}, {".dds", "DDS "}};
    std::set<std::string> formats;
    for (const std::string& name : named) {
        std::string bytes = ReadAll(Data() / name);
        std::string ext = fs::path(name).extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        ASSERT_TRUE(magic.count(ext)) << name;
        EXPECT_EQ(bytes.rfind(magic.at(ext), 0), 0u) << name;
        formats.insert(ext);
    }
    EXPECT_EQ(formats.size(), 4u);
}

TEST_F(Content, PicturesAre640By480TwentyFourBitBitmaps) {
    for (const char* name : kPictures) {
        std::string b = ReadAll(Data() / name);
        ASSERT_GE(b.size(), 54u) << name;
        auto u32 = [&](size_t at) {
            return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                   uint32_t(uint8_t(b[at + 3])) << 24;
        };
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(u32(18), 640u) << name;
        EXPECT_EQ(u32(22), 480u) << name;
        EXPECT_EQ(uint8_t(b[28]), 24) << name;
        EXPECT_EQ(b.size(), 54u + 640 * 480 * 3) << name;
        // A designed picture, not a flat fill: many distinct colours.
        std::set<uint32_t> colours;
        for (size_t i = 54; i + 3 <= b.size(); i += 3 * 97) colours.insert(u32(i) & 0xFFFFFF);
        EXPECT_GT(colours.size(), 200u) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Music

struct Pcm {
    long rate = 0;
    int channels = 0;
    std::vector<float> mono;  // the two channels averaged, -1..1
};

Pcm Decode(const fs::path& path) {
    Pcm pcm;
    mpg123_init();
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return pcm;
    mpg123_param(h, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    if (mpg123_open(h, path.string().c_str()) == MPG123_OK) {
        int encoding = 0;
        mpg123_getformat(h, &pcm.rate, &pcm.channels, &encoding);
        mpg123_format_none(h);
        mpg123_format(h, pcm.rate, pcm.channels, MPG123_ENC_SIGNED_16);
        std::vector<int16_t> buffer(16384);
        size_t done = 0;
        int r;
        while ((r = mpg123_read(h, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size() * 2, &done)) ==
                   MPG123_OK ||
               r == MPG123_NEW_FORMAT || (r == MPG123_DONE && done > 0)) {
            size_t samples = done / 2;
            for (size_t i = 0; i + 1 < samples + 1 && i + pcm.channels <= samples; i += pcm.channels) {
                float sum = 0;
                for (int c = 0; c < pcm.channels; ++c) sum += buffer[i + c] / 32768.0f;
                pcm.mono.push_back(sum / pcm.channels);
            }
            if (r == MPG123_DONE) break;
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    return pcm;
}

class Music : public Content {
protected:
    static void SetUpTestSuite() {
        Content::SetUpTestSuite();
        if (status == 0) pcm = Decode(Data() / "valdrin.mp3");
    }
    // Energy of 10 ms windows (441 samples at 44.1 kHz: no drift).
    static std::vector<double> Energy() {
        const size_t hop = static_cast<size_t>(pcm.rate / 100);
        std::vector<double> e;
        for (size_t i = 0; i + hop <= pcm.mono.size(); i += hop) {
            double sum = 0;
            for (size_t k = i; k < i + hop; ++k) sum += double(pcm.mono[k]) * pcm.mono[k];
            e.push_back(sum / hop);
        }
        return e;
    }
    static Pcm pcm;
};
Pcm Music::pcm;

TEST_F(Music, DecodesToTheDemosLengthAt44100HzStereo) {
    EXPECT_EQ(pcm.rate, 44100);
    EXPECT_EQ(pcm.channels, 2);
    double seconds = double(pcm.mono.size()) / 44100.0;
    EXPECT_GE(seconds, 188.0);
    EXPECT_LT(seconds, 192.0);
}

TEST_F(Music, IsNeverSilentWhileTheDemoRuns) {
    std::vector<double> e = Energy();
    // Every second of the demo has sound (RMS above -40 dBFS).
    for (size_t s = 0; s < 188; ++s) {
        double sum = 0;
        for (size_t k = s * 100; k < (s + 1) * 100 && k < e.size(); ++k) sum += e[k];
        EXPECT_GT(std::sqrt(sum / 100), 0.01) << "second " << s;
    }
}

// The last chord fades out smoothly and is silent from 187.5 s on, before the program stops at 188 s.
TEST_F(Music, FadesToSilenceBeforeTheDemoEnds) {
    std::vector<double> e = Energy();
    ASSERT_GE(e.size(), 18800u);
    auto rms = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t k = from; k < to; ++k) sum += e[k];
        return std::sqrt(sum / (to - from));
    };
    EXPECT_GT(rms(18650, 18660), 0.05) << "the last chord at 186.5 s";
    // 100 ms windows from 186.7 s: each quieter than the one before, the last below -60 dBFS.
    double previous = rms(18660, 18670);
    for (size_t k = 18670; k < 18750; k += 10) {
        double level = rms(k, k + 10);
        EXPECT_LT(level, previous) << k / 100.0 << " s";
        previous = level;
    }
    EXPECT_LT(rms(18740, 18750), 0.001);
    EXPECT_LT(rms(18750, e.size()), 0.001) << "after 187.5 s";
}

// The strongest attack near each part boundary and each flash falls on it.
TEST_F(Music, SectionChangesAndAccentsLandOnTheirMoments) {
    std::vector<double> e = Energy();
    const double moments[] = {77.6, 108.0, 160.0, 167.0, 174.0, 181.0, 97.6, 98.3, 99.0};
    for (double m : moments) {
        // Attack strength: a window's energy over the mean of the 100 ms before it.
        size_t from = static_cast<size_t>((m - 0.4) * 100), to = static_cast<size_t>((m + 0.4) * 100);
        double best = 0;
        size_t at = from;
        for (size_t k = from; k <= to; ++k) {
            double before = 0;
            for (size_t j = k - 10; j < k; ++j) before += e[j];
            double ratio = e[k] / (before / 10 + 1e-7);
            if (ratio > best) best = ratio, at = k;
        }
        double t = at / 100.0;
        EXPECT_NEAR(t, m, 0.05) << "strongest attack at " << t << " s, expected at " << m << " s";
        EXPECT_GT(best, 8.0) << m;
    }
}

}  // namespace
