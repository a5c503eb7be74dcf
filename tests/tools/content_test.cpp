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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/recording/recording_device.h"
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
    EXPECT_EQ(count, static_cast<size_t>(std::distance(fs::directory_iterator(second.path / "nested/data"),
                                                       fs::directory_iterator())));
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

TEST_F(Content, EveryGeneratedSceneLoadsWithItsCameraAndMeshes) {
    struct Expect {
        const char* file;
        float window;  // the part's length in seconds
    } scenes[] = {{"terep2_2.ase", 77.6f}, {"gomb.ase", 0}, {"ut.ase", 30.4f}, {"terem2_1.ase", 52},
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
                ASSERT_EQ(std::sscanf(text.c_str() + k + key.size(), "%f %f %f", &r[i * 3], &r[i * 3 + 1], &r[i * 3 + 2]), 3);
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
    {"*SCENE_FILENAME", 0}, {"*SCENE_FIRSTFRAME", 0}, {"*SCENE_LASTFRAME", 0}, {"*SCENE_FRAMESPEED", 0},
    {"*SCENE_TICKSPERFRAME", 0}, {"*SCENE_AMBIENT_STATIC", 0}, {"*CAMERAOBJECT ", 0}, {"*NODE_TM ", 0},
    {"*TM_ANIMATION ", 0}, {"*MATERIAL_COUNT", 0}, {"*MATERIAL ", 0}, {"*NUMSUBMTLS ", 0},
    {"*SUBMATERIAL ", 0}, {"*MATERIAL_NAME", 0}, {"*MATERIAL_AMBIENT", 0}, {"*MATERIAL_DIFFUSE", 0},
    {"*MATERIAL_SPECULAR", 0}, {"*BITMAP ", 0}, {"*GEOMOBJECT", 0}, {"*NODE_NAME ", 0},
    {"*TM_POS ", 0}, {"*TM_SCALE ", 0}, {"*TM_ROTAXIS ", 0}, {"*TM_ROTANGLE ", 0},
    {"*MESH_NUMVERTEX", 0}, {"*MESH_NUMFACES ", 0}, {"*MESH_VERTEX ", 0}, {"*MESH_FACE ", 0},
    {"*MESH_NUMTVERTEX ", 0}, {"*MESH_TVERT ", 0}, {"*MESH_TFACE ", 0}, {"*MATERIAL_REF ", 0},
    {"*WIREFRAME_COLOR ", 0}, {"*CONTROL_ROT_TCB ", 0}, {"*CONTROL_ROT_TRACK ", 0}, {"*CONTROL_ROT_SAMPLE ", 0},
    {"*CONTROL_TCB_ROT_KEY ", 0}, {"}", 1}, {"*CONTROL_POS_TCB ", 0}, {"*CONTROL_POS_TRACK ", 0},
    {"*CONTROL_POS_SAMPLE ", 0}, {"*CONTROL_TCB_POS_KEY ", 0}, {"}", 2}, {"*CONTROL_SCALE_TCB ", 0},
    {"*CONTROL_TCB_SCALE_KEY ", 0}, {"}", 3},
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
            if (line.rfind("*CONTROL_ROT_TCB ", 0) == 0 || line.rfind("*CONTROL_ROT_TRACK ", 0) == 0) open = 1;
            else if (line.rfind("*CONTROL_POS_TCB ", 0) == 0 || line.rfind("*CONTROL_POS_TRACK ", 0) == 0) open = 2;
            else if (line.rfind("*CONTROL_SCALE_TCB ", 0) == 0) open = 3;
            else if (line.find('}') != std::string::npos) open = 0;
        }
    }
    for (size_t i = 0; i < std::size(kKeywordTests); ++i)
        EXPECT_TRUE(used.count(i)) << "no generated scene has a line for \"" << kKeywordTests[i].text << "\" ("
                                   << kKeywordTests[i].closes << ")";
    EXPECT_TRUE(mtlIdFace) << "no face selects a sub-material other than 0";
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
