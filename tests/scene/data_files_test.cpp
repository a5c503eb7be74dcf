// Scene files and the textures they name, opened as on the original's file system: names in any
// letter case (the folder's too), and a FIFO is a missing file rather than a start-up that waits
// for ever, in the reader and in pelmo-inspect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/api/framework_codes.h"
#include "tests/platform/files/file_test_support.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace scene_test;

// The only content is one material, so the load stands or falls with its texture. The tests put
// grass.jpg beside the scene, which means the drive and folder in the path must not matter.
const char kTexturedScene[] = "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*BITMAP \"C:\\maps\\grass.jpg\"\n}\n";

TEST(DataFiles, ScenesAndTexturesAreFoundInAnyLetterCase) {
    LoadedScene loaded;
    fs::create_directories(loaded.dir.path() / "DATA");
    WriteFile(loaded.dir.path() / "DATA" / "GRASS.JPG", BmpBytes(4, 4, 0x336699));
    WriteFile(loaded.dir.path() / "DATA" / "Terep.ASE", kTexturedScene);
    // Folder, scene and texture each differ in case from what is on disk: data for DATA, terep.ase
    // for Terep.ASE, grass.jpg for GRASS.JPG.
    const std::string data = loaded.dir.dir() + "data/";
    ASSERT_EQ(loaded.scene->Load("terep.ase", data.c_str(), loaded.camera.get()), S_OK);
    // This must stop the test on failure, since the next line indexes the first material.
    ASSERT_EQ(loaded.scene->materialCount, 1u);
    EXPECT_NE(loaded.scene->materials[0].texture, nullptr);
}

TEST(DataFiles, AnAmbiguousNameIsMissingUnlessOneIsExact) {
    LoadedScene loaded;
    // Neither spelling equals grass.jpg, so no candidate is preferred. The two names are separate
    // files only on a file system that tells case apart.
    WriteFile(loaded.dir.path() / "Grass.jpg", BmpBytes(4, 4, 0x336699));
    WriteFile(loaded.dir.path() / "GRASS.JPG", BmpBytes(4, 4, 0x336699));
    EXPECT_EQ(loaded.Load(kTexturedScene), D3DAPPERR_MEDIANOTFOUND);
    // The two other spellings remain; the exact one now decides the lookup.
    WriteFile(loaded.dir.path() / "grass.jpg", BmpBytes(2, 2, 0x112233));
    EXPECT_EQ(loaded.Load(kTexturedScene), S_OK);
}

TEST(DataFiles, FifoSceneOrTextureIsAMissingFile) {
    TempDir dir;
    ASSERT_TRUE(file_test::MakeFifo((dir.path() / "fifo.ase").string()));
    ASSERT_TRUE(file_test::MakeFifo((dir.path() / "grass.jpg").string()));
    WriteFile(dir.path() / "textured.ase", kTexturedScene);
    // The cases are a FIFO as the scene, the same FIFO found through another letter case, and an
    // ordinary scene whose texture is a FIFO.
    for (const char* name : {"fifo.ase", "FIFO.ASE", "textured.ase"}) {
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here, hence
        // the limit of 20 seconds.
        const int code = file_test::ExitCodeWithin(20, [&] {
            RecordingDevice* device = new RecordingDevice();
            int result;
            {
                // The inner block destroys scene and camera before the device is released.
                SceneCamera camera(device);
                Scene scene(device);
                scene.imports = kRenderSceneImports;
                scene.logFile = (dir.path() / "log.txt").string();
                // Any other result, success included, becomes 1, so only the missing-file code
                // passes.
                result = scene.Load(name, dir.dir().c_str(), &camera) == D3DAPPERR_MEDIANOTFOUND ? 0 : 1;
            }
            device->Release();
            return result;
        });
        EXPECT_EQ(code, 0) << name << (code == -1 ? ": the load blocked" : "");
    }
}

TEST(DataFiles, InspectTakesAFifoForAMissingFile) {
    const char* build = std::getenv("PELMO_BUILD_DIR");
    if (!build || !fs::exists(fs::path(build) / "pelmo-inspect")) GTEST_SKIP() << "pelmo-inspect not built";
    TempDir dir;
    ASSERT_TRUE(file_test::MakeFifo((dir.path() / "fifo.ase").string()));
    const std::string command =
        "timeout -s KILL 20 " + std::string(build) + "/pelmo-inspect " + (dir.path() / "fifo.ase").string() + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Output is read to its end before pclose, so the tool cannot stall on a full pipe while the
    // test waits for it to exit.
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    // WEXITSTATUS means something only for a process that exited by itself, so this is asserted
    // first.
    ASSERT_TRUE(WIFEXITED(status)) << "pelmo-inspect was killed: it blocked on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 2);  // the load failed
    // The exit status says only that the load failed; the printed result shows with which code.
    EXPECT_NE(out.find("\"result\": \"0x8200000b\""), std::string::npos) << out;
}

}  // namespace
