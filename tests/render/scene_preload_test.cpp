// Scenes read ahead (render/scene_preload.h) against Scene::Load on the real exports of
// ../shared/corpus: the same result, the same objects, meshes, materials, textures and camera
// nodes, the same messages on standard error, and on a failure the same trace in log.txt; a scene
// read ahead and taken leaves log.txt alone. Each file with all its textures, with its first
// texture missing and with its last one missing, and a file whose read fails half-way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "render/scene_preload.h"
#include "tests/scene/corpus_fixture.h"

namespace {

using namespace scene_test;

// The working directory changed to dir for the object's life (log.txt is written there).
class InDirectory {
public:
    // The old path is read in the initialiser list, before the body changes directory, so the
    // object holds the directory to go back to. Objects may nest as long as they end in reverse
    // order, as locals do.
    explicit InDirectory(const fs::path& dir) : previous(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() {
        // A destructor that throws ends the program, so the overload with an error code is used
        // and a failed return to the old directory is passed over.
        std::error_code ignored;
        fs::current_path(previous, ignored);
    }

private:
    fs::path previous;
};

// The length is given explicitly, so zero bytes inside a buffer are kept and the hash covers all
// of it.
std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// What a loaded scene holds, written out: objects with their meshes' bytes, materials with their
// textures, the camera's nodes.
std::string Describe(Scene* scene, SceneCamera* camera) {
    std::ostringstream out;
    // A load that hands back no scene gets a text of its own, which still compares unequal to the
    // text of any loaded scene.
    if (!scene) return "no scene";
    out << "objects " << scene->objects.size() << " of " << scene->objectCount << "\n";
    for (const auto& object : scene->objects) {
        out << object->name.c_str() << " material " << object->materialRef << " faces " << object->faceCount
            << " vertices " << object->vertexCount << "\n";
        ID3DXMesh* mesh = object->mesh.get();
        if (!mesh) continue;
        BYTE* bytes = nullptr;
        DWORD* ids = nullptr;
        out << "mesh " << mesh->GetNumFaces() << " " << mesh->GetNumVertices() << " fvf " << mesh->GetFVF() << "\n";
        IDirect3DDevice8* device = nullptr;
        // GetDevice adds a reference to the device it returns, hence the Release two lines on. The
        // text says only whose device it is: each load makes its own, so a printed address would
        // differ between two equal scenes.
        mesh->GetDevice(&device);
        out << "on " << (device == scene->device ? "the scene's device" : "another device") << "\n";
        if (device) device->Release();
        if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes))) {
            // 36 is the vertex stride in bytes, so 8 vertices hash 288 bytes; it has to follow the
            // vertex layout of the meshes.
            out << std::hash<std::string>()(Bytes(bytes, size_t(mesh->GetNumVertices()) * 36)) << "\n";
            mesh->UnlockVertexBuffer();
        }
        if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &bytes))) {
            // Three 16-bit indices make 6 bytes a face and the attribute buffer below holds one
            // DWORD a face: 12 faces hash 72 and 48 bytes.
            out << std::hash<std::string>()(Bytes(bytes, size_t(mesh->GetNumFaces()) * 6)) << "\n";
            mesh->UnlockIndexBuffer();
        }
        if (SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &ids))) {
            out << std::hash<std::string>()(Bytes(ids, size_t(mesh->GetNumFaces()) * 4)) << "\n";
            mesh->UnlockAttributeBuffer();
        }
    }
    // A lambda has no name to call itself by, so it is handed to itself as self. The written
    // return type is needed too, since a deduced one would not be known yet at the recursive call.
    auto material = [&](const Material& m, auto& self) -> void {
        out << "material " << m.name.c_str() << " file " << m.textureFile.c_str();
        if (IDirect3DTexture8* texture = m.texture.get()) {
            D3DSURFACE_DESC desc{};
            texture->GetLevelDesc(0, &desc);
            out << " texture " << desc.Width << "x" << desc.Height << " format " << desc.Format << " levels "
                << texture->GetLevelCount();
            D3DLOCKED_RECT locked{};
            if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
                // Pitch, not width, measures a row, so padding is hashed as well: a pitch of 32
                // over 8 rows gives 256 bytes. Only level 0 is compared by content, the others by
                // their number.
                out << " pixels " << std::hash<std::string>()(Bytes(locked.pBits, size_t(locked.Pitch) * desc.Height));
                texture->UnlockRect(0);
            }
        }
        out << "\n";
        // Sub-materials follow their parent's line depth first, so their order is compared too.
        // The pointer is tested because the count alone does not prove that the array exists.
        for (uint32_t i = 0; m.subMaterials && i < m.subMaterialCount; ++i) self(m.subMaterials[i], self);
    };
    for (uint32_t i = 0; scene->materials && i < scene->materialCount; ++i) material(scene->materials[i], material);
    for (GeomObject* node : {camera->cameraNode, camera->targetNode})
        if (node) {
            // Both loads are evaluated at time 0 before the position is printed, so an animated
            // node is compared at one known moment.
            node->transform.Evaluate(0.0f);
            out << "camera node " << node->name.c_str() << " at " << node->transform.position.x << ","
                << node->transform.position.y << "," << node->transform.position.z << "\n";
        }
    return out.str();
}

struct Outcome {
    HRESULT result = S_OK;
    std::string scene, messages, log;
};

// Loads name from dir onto a recording device, read ahead or not, in dir (log.txt there starts as
// "before").
Outcome Load(const fs::path& dir, const std::string& name, bool ahead) {
    // Declared first and so destroyed last: log.txt and the "./" paths below are relative and must
    // resolve in dir until the function returns.
    InDirectory here(dir);
    // Two loads share one directory, so this also wipes the trace of the previous one. A log that
    // still reads "before" afterwards was not rewritten.
    WriteFile("log.txt", "before");
    RecordingDevice* device = new RecordingDevice();
    SceneCamera camera(device);
    Scene* scene = nullptr;
    Outcome out;
    ScenePreloads preloads;
    // Capture starts before the read ahead and ends after FinishScenePreloads, so messages from
    // either stage are caught, whichever of them writes them.
    testing::internal::CaptureStderr();
    if (ahead) {
        // The result is ignored on purpose: when no read ahead starts, as for a missing file,
        // LoadPartScene must still give the usual outcome.
        StartScenePreload(preloads, name.c_str(), "./");
        out.result = LoadPartScene(&preloads, device, name.c_str(), "./", &camera, &scene);
    } else {
        scene = new Scene(device);
        scene->imports = kRenderSceneImports;
        out.result = scene->Load(name.c_str(), "./", &camera);
    }
    FinishScenePreloads(preloads);
    out.messages = testing::internal::GetCapturedStderr();
    // The description reads the scene's meshes and textures, so it has to come before the delete
    // below.
    out.scene = Describe(scene, &camera);
    out.log = ReadFile("log.txt");
    // Both paths leave the scene to this function, and deleting a null one does nothing. It goes
    // before the device reference taken by new is given up.
    delete scene;
    device->Release();
    return out;
}

TEST(ScenePreload, TakesWhatSceneLoadMakesAndSaysWhatItSays) {
    if (!fs::exists(CorpusDir())) GTEST_SKIP() << "../shared/corpus not present";
    int files = 0;
    for (const std::string& name : CorpusFiles()) {
        TempDir dir;
        std::string text = StageCorpusFile(name, dir.path());
        std::vector<std::string> images = BitmapNames(text);
        // All textures there; the first missing; the last missing.
        for (int missing = -1; missing < (images.empty() ? 0 : 2); ++missing) {
            // With images, missing runs through -1, 0 and 1; without, only -1. Removed files stay
            // removed, so the last round lacks both the first and the last texture. With a single
            // image the second remove finds nothing, which is no error.
            if (missing >= 0) fs::remove(dir.path() / (missing == 0 ? images.front() : images.back()));
            std::string what = name + (missing < 0 ? "" : missing == 0 ? ", first texture missing" : ", last missing");
            Outcome usual = Load(dir.path(), name, false);
            Outcome ahead = Load(dir.path(), name, true);
            EXPECT_EQ(ahead.result, usual.result) << what;
            EXPECT_EQ(ahead.scene, usual.scene) << what;
            EXPECT_EQ(ahead.messages, usual.messages) << what;
            // The two ways of loading may differ only here: a successful read ahead leaves the
            // marker, while a failed one must leave the very trace Scene::Load writes.
            if (FAILED(usual.result))
                EXPECT_EQ(ahead.log, usual.log) << what << ": the trace of the failed read";
            else
                EXPECT_EQ(ahead.log, "before") << what << ": a scene read ahead writes no trace";
            // Equal outcomes alone would also pass if both loads ignored the missing texture, so
            // the failure and its message are required outright.
            if (missing >= 0) {
                EXPECT_TRUE(FAILED(usual.result)) << what;
                EXPECT_NE(usual.messages.find("cannot read"), std::string::npos) << what;
            }
        }
        ++files;
    }
    // CorpusFiles returns an empty list for a directory it cannot read, and the loop would then
    // pass without comparing anything.
    EXPECT_GT(files, 0);
}

TEST(ScenePreload, AFileThatFailsHalfWayIsLoadedAsUsual) {
    if (!fs::exists(CorpusDir())) GTEST_SKIP() << "../shared/corpus not present";
    TempDir dir;
    std::string text = StageCorpusFile("assimp__RotatingCube.ASE", dir.path());
    // A value that does not convert, in the middle of the file.
    size_t at = text.find("*MESH_NUMVERTEX");
    ASSERT_NE(at, std::string::npos);
    // The line goes in right before the keyword, so what precedes it has already been parsed when
    // the load fails, and the partly built scenes are compared as well.
    text.insert(at, "*SCENE_FIRSTFRAME nonsense\r\n");
    WriteFile(dir.path() / "assimp__RotatingCube.ASE", text);
    Outcome usual = Load(dir.path(), "assimp__RotatingCube.ASE", false);
    Outcome ahead = Load(dir.path(), "assimp__RotatingCube.ASE", true);
    EXPECT_TRUE(FAILED(usual.result));
    EXPECT_EQ(ahead.result, usual.result);
    EXPECT_EQ(ahead.scene, usual.scene);
    EXPECT_EQ(ahead.messages, usual.messages);
    EXPECT_EQ(ahead.log, usual.log);
}

TEST(ScenePreload, AMissingFileIsLeftToSceneLoadWhichSaysSo) {
    TempDir dir;
    ScenePreloads preloads;
    {
        InDirectory here(dir.path());
        // A refused start returns false and takes no entry, so count stays 0.
        EXPECT_FALSE(StartScenePreload(preloads, "missing.ase", "./"));
    }
    EXPECT_EQ(preloads.count, 0);
    Outcome usual = Load(dir.path(), "missing.ase", false);
    Outcome ahead = Load(dir.path(), "missing.ase", true);
    EXPECT_EQ(ahead.result, usual.result);
    EXPECT_EQ(ahead.messages, usual.messages);
    // Comparing the two loads does not show that either names the file, so the wording is checked
    // once on its own.
    EXPECT_NE(usual.messages.find("cannot read ./missing.ase"), std::string::npos) << usual.messages;
    EXPECT_EQ(ahead.log, usual.log);
}

}  // namespace
