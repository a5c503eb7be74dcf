// The reader against files and machines that try to hurt it: memory and work bounded by the
// file's size, a sub-material without its table, a mesh defined twice, and a trace that never
// writes through a link, into another name of a file or over the scene being read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>

#include "platform/api/framework_codes.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Large tables announced by small files fail at the line that would go past the load's budget;
// real tables of the same size, backed by their lines, load.
TEST(Hostile, TablesBeyondWhatTheFileCanFillFailAtTheirLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string failingLine;
    } cases[] = {
        {"sub-material tables", "*MATERIAL_COUNT 8\n" + Repeat("*MATERIAL 0 {\n*NUMSUBMTLS 1048576\n", 8),
         "*NUMSUBMTLS 1048576"},
        {"material tables", Repeat("*MATERIAL_COUNT 1048576\n", 200), "*MATERIAL_COUNT 1048576"},
        {"mesh tables", "*GEOMOBJECT {\n*MESH_NUMVERTEX 4000000\n*MESH_NUMFACES 4000000\n", "*MESH_NUMFACES 4000000"},
        {"texture vertices", "*MESH_NUMTVERTEX 4294967295\n", "*MESH_NUMTVERTEX 4294967295"},
        // Small tables, but one mesh after another from a few bytes each (the first mesh makes
        // the object's vertex count 3 x 21845, which the next tables take).
        {"meshes", "*GEOMOBJECT {\n*MESH_NUMVERTEX 3\n" + Repeat("*MESH_NUMFACES 21845\n*WIREFRAME_COLOR 1 1 1\n", 100),
         "*MESH_NUMFACES 21845"},
    };
    for (const Case& c : cases) {
        LoadedScene loaded;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(loaded.Load(c.text), E_FAIL) << c.what;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 20.0) << c.what;  // a failsafe against the old minutes, not a timing test
        std::string log = loaded.Log();
        size_t lastPair = log.rfind(c.failingLine + "\n");
        ASSERT_NE(lastPair, std::string::npos) << c.what;
        EXPECT_EQ(log.find('\n', log.find('\n', lastPair) + 1), log.size() - 1) << c.what << ": the log goes on";
    }
    // The same counts with the lines that fill them.
    std::string faces = "*GEOMOBJECT {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 20000\n";
    for (int i = 0; i < 20000; ++i) faces += "*MESH_FACE " + std::to_string(i) + ": A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n";
    faces += "*WIREFRAME_COLOR 1 1 1\n";
    std::string materials = "*MATERIAL_COUNT 20000\n";
    for (int i = 0; i < 20000; ++i) materials += "*MATERIAL " + std::to_string(i) + " {\n*MATERIAL_DIFFUSE 1 1 1\n}\n";
    for (const std::string& text : {faces, materials}) {
        LoadedScene loaded;
        EXPECT_EQ(loaded.Load(text), S_OK);
    }
}

// A table is as large as the lines after it can fill, whatever the file's size: counts within the
// load's budget fail at their line when what follows is too short to hold their entries (here a
// megabyte of blank lines comes before them), and two tables never count on the same bytes.
TEST(Hostile, TablesTheRestOfTheFileCannotFillFailAtTheirLine) {
    const std::string blank(1 << 20, '\n');
    // Room after the first mesh's tables for one mesh of 4000 faces (33 bytes each, and what may
    // be left unfilled), not two.
    const std::string mesh = "*GEOMOBJECT {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 4000\n*WIREFRAME_COLOR 1 1 1\n";
    const std::string room(4000 * 33 + 3 * 16 - kUnfilledTableBytes + 100, '\n');
    struct Case {
        const char* what;
        std::string text;
        std::string failingLine;
    } cases[] = {
        {"mesh tables", blank + "*GEOMOBJECT {\n*MESH_NUMVERTEX 100000\n*MESH_NUMFACES 100000\n}\n",
         "*MESH_NUMFACES 100000"},
        {"texture vertices", blank + "*MESH_NUMTVERTEX 1000000\n}\n", "*MESH_NUMTVERTEX 1000000"},
        {"materials", blank + "*MATERIAL_COUNT 20000\n}\n", "*MATERIAL_COUNT 20000"},
        {"sub-materials", blank + "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*NUMSUBMTLS 20000\n}\n", "*NUMSUBMTLS 20000"},
        {"two meshes on one room", mesh + mesh + room, "*MESH_NUMFACES 4000"},
    };
    for (const Case& c : cases) {
        LoadedScene loaded;
        EXPECT_EQ(loaded.Load(c.text), E_FAIL) << c.what;
        std::string log = loaded.Log();
        size_t lastPair = log.rfind(c.failingLine + "\n");
        ASSERT_NE(lastPair, std::string::npos) << c.what;
        EXPECT_EQ(log.find('\n', log.find('\n', lastPair) + 1), log.size() - 1) << c.what << ": the log goes on";
    }
    // The first of the two meshes, and tables followed by the lines that fill them, load.
    std::string vertices = "*GEOMOBJECT {\n*MESH_NUMVERTEX 3000\n*MESH_NUMFACES 1000\n";
    for (int i = 0; i < 3000; ++i) vertices += "*MESH_VERTEX " + std::to_string(i) + " 1 2 3\n";
    for (int i = 0; i < 1000; ++i)
        vertices += "*MESH_FACE " + std::to_string(i) + ": A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n";
    vertices += "*MESH_NUMTVERTEX 3000\n";
    for (int i = 0; i < 3000; ++i) vertices += "*MESH_TVERT " + std::to_string(i) + " 0 0 0\n";
    vertices += "*WIREFRAME_COLOR 1 1 1\n";
    std::string subMaterials = "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*NUMSUBMTLS 3000\n";
    for (int i = 0; i < 3000; ++i) subMaterials += "*SUBMATERIAL " + std::to_string(i) + " {\n}\n";
    for (const std::string& text : {mesh + room, vertices, subMaterials}) {
        LoadedScene loaded;
        EXPECT_EQ(loaded.Load(text), S_OK) << text.substr(0, 80);
    }
}

std::string Materials(const std::vector<std::string>& bitmaps) {
    std::string text = "*MATERIAL_COUNT " + std::to_string(bitmaps.size()) + "\n";
    for (size_t i = 0; i < bitmaps.size(); ++i)
        text += "*MATERIAL " + std::to_string(i) + " {\n*BITMAP \"C:\\maps\\" + bitmaps[i] + "\"\n}\n";
    return text;
}

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Every *BITMAP naming a file already loaded shares its texture (each material holds a reference;
// all go with the scene), and the textures of a load stay within its texel budget: a texture
// whose pixels the budget no longer has room for fails the load with E_OUTOFMEMORY at its line,
// before its memory is taken (8 bytes a pixel: a 64 x 64 texture needs 32 KiB of room).
TEST(Hostile, ATextureNamedAgainIsSharedAndALoadsTexturesStayWithinTheirBudget) {
    {
        LoadedScene loaded;
        WriteFile(loaded.dir.path() / "wall.bmp", BmpBytes(64, 64, 0x808080));
        loaded.scene->texelBudget = 8 * 64 * 64;  // room for one
        ULONG before = References(loaded.device);
        ASSERT_EQ(loaded.Load(Materials(std::vector<std::string>(20, "wall.bmp"))), S_OK);
        IDirect3DTexture8* shared = loaded.scene->materials[0].texture.get();
        ASSERT_NE(shared, nullptr);
        for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(loaded.scene->materials[i].texture.get(), shared) << i;
        EXPECT_EQ(References(shared), 20u);
        loaded.scene.reset();
        EXPECT_EQ(References(loaded.device), before) << "the texture went with the scene";
    }
    struct Case {
        const char* what;
        uint64_t budget;
        std::vector<std::string> bitmaps;
        HRESULT result;
    } cases[] = {
        {"two files with room for one", 8 * 64 * 64, {"wall.bmp", "wall.bmp", "floor.bmp"}, E_OUTOFMEMORY},
        {"one file larger than the room", 8 * 64 * 64 - 1, {"wall.bmp"}, E_OUTOFMEMORY},
        {"two files with room for two", 2 * 8 * 64 * 64, {"wall.bmp", "floor.bmp", "wall.bmp"}, S_OK},
        {"the default budget", kTexelBudget, {"wall.bmp", "floor.bmp"}, S_OK},
    };
    for (const Case& c : cases) {
        LoadedScene loaded;
        WriteFile(loaded.dir.path() / "wall.bmp", BmpBytes(64, 64, 0x808080));
        WriteFile(loaded.dir.path() / "floor.bmp", BmpBytes(64, 64, 0x404040));
        loaded.scene->texelBudget = c.budget;
        EXPECT_EQ(loaded.Load(Materials(c.bitmaps)), c.result) << c.what;
        if (c.result == E_OUTOFMEMORY) {
            std::string log = loaded.Log();
            size_t last = log.rfind("*BITMAP");
            ASSERT_NE(last, std::string::npos) << c.what;
            EXPECT_EQ(log.find('\n', log.find('\n', last) + 1), log.size() - 1) << c.what << ": the log goes on";
        }
    }
}

// A *SUBMATERIAL before its material's *NUMSUBMTLS has no table: its lines go nowhere.
TEST(Hostile, SubMaterialWithoutATableLeavesItsMaterialAlone) {
    LoadedScene loaded;
    WriteFile(loaded.dir.path() / "wall.bmp", BmpBytes(2, 2, 0x808080));
    ASSERT_EQ(loaded.Load("*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MATERIAL_DIFFUSE 0.5 0.5 0.5\n"
                          "*SUBMATERIAL 0 {\n*MATERIAL_DIFFUSE 1 0 0\n*BITMAP \"wall.bmp\"\n}\n"
                          "*SUBMATERIAL 7 {\n*MATERIAL_AMBIENT 0 1 0\n}\n}\n"),
              S_OK);
    const Material& m = loaded.scene->materials[0];
    EXPECT_EQ(m.material.Diffuse.r, 0.5f);
    EXPECT_EQ(m.material.Ambient.g, 0.0f);
    EXPECT_EQ(m.texture, nullptr);
    EXPECT_EQ(m.subMaterialCount, 0u);
    EXPECT_EQ(loaded.scene->lastSubMaterialId, 1u);  // no ids handed out
}

// An object whose mesh is defined again keeps the later mesh; the earlier one and its device
// reference are released.
TEST(Hostile, MeshDefinedTwiceKeepsTheLaterOne) {
    LoadedScene loaded;
    ULONG before = References(loaded.device);
    std::string once = "*MESH_NUMFACES 1\n*WIREFRAME_COLOR 1 1 1\n";
    ASSERT_EQ(loaded.Load("*GEOMOBJECT {\n" + once + "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 2\n*WIREFRAME_COLOR 1 1 1\n"),
              S_OK);
    GeomObject& object = *loaded.scene->objects[0];
    ASSERT_NE(object.mesh, nullptr);
    EXPECT_EQ(object.mesh->GetNumFaces(), 2u);
    loaded.scene->objects.clear();
    loaded.scene->objectCount = 0;
    EXPECT_EQ(References(loaded.device), before);
}

struct TraceCase {
    TempDir dir;
    RecordingDevice* device = new RecordingDevice();
    ~TraceCase() { device->Release(); }
    fs::path Path(const char* name) const { return dir.path() / name; }
    // Loads the scene file name with the trace at log.
    HRESULT Load(const std::string& name, const fs::path& log, bool* logFailed = nullptr) {
        SceneCamera camera(device);
        Scene scene(device);
        scene.imports = kRenderSceneImports;
        scene.logFile = log.string();
        HRESULT hr = scene.Load(name.c_str(), dir.dir().c_str(), &camera);
        if (logFailed) *logFailed = scene.logFailed;
        return hr;
    }
};

const char kScene[] = "*SCENE_LASTFRAME 9\n";
const char kTrace[] = "*SCENE_LASTFRAME 9\n19\n";

TEST(Hostile, TraceReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    TraceCase t;
    WriteFile(t.Path("s.ase"), kScene);
    WriteFile(t.Path("precious.txt"), "a user's file");
    fs::create_symlink(t.Path("precious.txt"), t.Path("log.txt"));
    fs::create_symlink(t.Path("nowhere"), t.Path("dangling.txt"));
    EXPECT_EQ(t.Load("s.ase", t.Path("log.txt")), S_OK);
    EXPECT_EQ(t.Load("s.ase", t.Path("dangling.txt")), S_OK);
    EXPECT_EQ(ReadFile(t.Path("precious.txt")), "a user's file");
    for (const char* name : {"log.txt", "dangling.txt"}) {
        EXPECT_FALSE(fs::is_symlink(t.Path(name))) << name;
        EXPECT_EQ(ReadFile(t.Path(name)), kTrace) << name;
    }
    EXPECT_FALSE(fs::exists(t.Path("nowhere")));
}

TEST(Hostile, TraceLeavesOtherNamesOfItsFileAlone) {
    TraceCase t;
    WriteFile(t.Path("s.ase"), kScene);
    WriteFile(t.Path("precious.txt"), "a user's file");
    fs::create_hard_link(t.Path("precious.txt"), t.Path("log.txt"));
    EXPECT_EQ(t.Load("s.ase", t.Path("log.txt")), S_OK);
    EXPECT_EQ(ReadFile(t.Path("precious.txt")), "a user's file");
    EXPECT_EQ(ReadFile(t.Path("log.txt")), kTrace);
    // A trace from an earlier load is replaced in place.
    WriteFile(t.Path("s.ase"), "*SCENE_FIRSTFRAME 1\n");
    EXPECT_EQ(t.Load("s.ase", t.Path("log.txt")), S_OK);
    EXPECT_EQ(ReadFile(t.Path("log.txt")), "*SCENE_FIRSTFRAME 1\n20\n");
}

TEST(Hostile, TraceIsNeverWrittenOverTheSceneBeingRead) {
    TraceCase t;
    WriteFile(t.Path("s.ase"), kScene);
    fs::create_hard_link(t.Path("s.ase"), t.Path("same.ase"));
    fs::create_symlink(t.Path("s.ase"), t.Path("link.ase"));
    for (const char* log : {"s.ase", "same.ase"}) {
        bool logFailed = false;
        EXPECT_EQ(t.Load("s.ase", t.Path(log), &logFailed), S_OK) << log;
        EXPECT_TRUE(logFailed) << log;
        EXPECT_EQ(ReadFile(t.Path("s.ase")), kScene) << log;
    }
    // A link to the scene is replaced by the trace; the scene stays.
    EXPECT_EQ(t.Load("s.ase", t.Path("link.ase")), S_OK);
    EXPECT_EQ(ReadFile(t.Path("s.ase")), kScene);
}

TEST(Hostile, TraceThatCannotBeWrittenLetsTheLoadGoOn) {
    TraceCase t;
    WriteFile(t.Path("s.ase"), kScene);
    ASSERT_EQ(mkfifo(t.Path("fifo").c_str(), 0600), 0);
    fs::create_directories(t.Path("folder"));
    struct Case {
        fs::path log;
        bool fails;
    } cases[] = {{t.Path("fifo"), true},  // no reader: refused at once instead of waiting for one
                 {t.Path("folder"), true},
                 {t.Path("missing/log.txt"), true},
                 {"/dev/null", false}};
    for (const Case& c : cases) {
        bool logFailed = !c.fails;
        EXPECT_EQ(t.Load("s.ase", c.log, &logFailed), S_OK) << c.log;
        EXPECT_EQ(logFailed, c.fails) << c.log;
    }
    if (fs::exists("/dev/full")) {
        bool logFailed = false;
        EXPECT_EQ(t.Load("s.ase", "/dev/full", &logFailed), S_OK);
        EXPECT_TRUE(logFailed);
    }
}

// Only regular files are read: a FIFO, a folder or a device is a scene that cannot be loaded,
// and the trace is then started empty.
TEST(Hostile, SceneThatIsNotARegularFileIsNotFound) {
    TraceCase t;
    ASSERT_EQ(mkfifo(t.Path("fifo.ase").c_str(), 0600), 0);
    fs::create_directories(t.Path("folder.ase"));
    for (const char* name : {"fifo.ase", "folder.ase", "../../../../../../../../dev/zero"}) {
        WriteFile(t.Path("log.txt"), "old");
        EXPECT_EQ(t.Load(name, t.Path("log.txt")), D3DAPPERR_MEDIANOTFOUND) << name;
        EXPECT_EQ(ReadFile(t.Path("log.txt")), "") << name;
    }
}

}  // namespace
