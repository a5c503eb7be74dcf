// Loading with helper threads gives exactly what loading on the calling thread gives: the same
// log, result, objects, meshes, tracks and materials, for real files and for failing ones.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/scene/corpus_fixture.h"

namespace {

using namespace scene_test;

// Everything of the scene that a reader fault could change, as text.
std::string Describe(Scene& scene, SceneCamera& camera) {
    std::string out;
    // Values go in as raw bytes, so floats are compared bit for bit: 0 and -0 differ, while a NaN
    // matches the same NaN.
    auto add = [&](const void* data, size_t bytes) { out.append(static_cast<const char*>(data), bytes); };
    add(&scene.lastFrame, 4);
    add(&scene.ambient, sizeof(scene.ambient));
    for (uint32_t i = 0; i < scene.materialCount; ++i) {
        const Material& m = scene.materials[i];
        add(&m.material, sizeof(m.material));
        out += std::string(BaseName(m.textureFile)) + m.name.str();  // each load has its own directory
        for (uint32_t k = 0; k < m.subMaterialCount; ++k) add(&m.subMaterials[k].id, 4);
    }
    std::vector<GeomObject*> nodes;
    for (uint32_t i = 0; i < scene.objectCount; ++i) nodes.push_back(scene.objects[i].get());
    // The camera's nodes are described like the objects. A null one adds "none", so its absence
    // shows in the text too.
    nodes.push_back(camera.cameraNode);
    nodes.push_back(camera.targetNode);
    for (GeomObject* node : nodes) {
        if (!node) {
            out += "none";
            continue;
        }
        out += node->name.str();
        add(&node->faceCount, 4);
        add(&node->vertexCount, 4);
        add(&node->materialRef, 4);
        const NodeTransform& t = node->transform;
        for (const VectorTrack* track : {&t.posTrack, &t.scaleTrack}) {
            // The count is recorded apart from the keys, so a count that differs between the loads
            // shows even when the stored keys agree.
            add(&track->keyCount, 4);
            for (const VectorKey& key : track->keys) add(&key, sizeof(key));
        }
        add(&t.rotTrack.keyCount, 4);
        for (const RotKey& key : t.rotTrack.keys) add(&key, sizeof(key));
        add(&t.matrix, sizeof(t.matrix));
        if (node->mesh) {
            BYTE* bytes = nullptr;
            node->mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes);
            // This relies on vertices of 36 bytes: 6 vertices give 216. If the mesh's vertex
            // format changes, this number must change with it, or the copy stops short or runs
            // past the buffer.
            add(bytes, size_t(node->mesh->GetNumVertices()) * 36);
            node->mesh->UnlockVertexBuffer();
            DWORD* attributes = nullptr;
            node->mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
            add(attributes, size_t(node->mesh->GetNumFaces()) * 4);
            node->mesh->UnlockAttributeBuffer();
        }
    }
    // Animating comes last because it can change the matrices, and the loaded ones had to be
    // recorded first.
    for (float t : {0.0f, 1.3f, 7.9f}) {
        scene.Animate(t);
        camera.Apply(t);
        for (uint32_t i = 0; i < scene.objectCount; ++i) add(&scene.objects[i]->transform.matrix, 64);
        add(&camera.view.GetViewMatrix(), 64);
    }
    return out;
}

struct Outcome {
    HRESULT result;
    std::string log, scene;
};

Outcome LoadWith(const std::string& name, const std::string& text, uint32_t threads) {
    LoadedScene loaded;
    StageCorpusFile(name, loaded.dir.path());
    // Written after the staging, so that the given text is what gets loaded, whatever
    // StageCorpusFile put under that name.
    WriteFile(loaded.dir.path() / name, text);
    loaded.scene->loadThreads = threads;
    Outcome out;
    out.result = loaded.scene->Load(name.c_str(), loaded.dir.dir().c_str(), loaded.camera.get());
    out.log = loaded.Log();
    out.scene = Describe(*loaded.scene, *loaded.camera);
    return out;
}

void ExpectSame(const std::string& name, const std::string& text, const char* what) {
    Outcome alone = LoadWith(name, text, 0);
    Outcome helped = LoadWith(name, text, 4);
    EXPECT_EQ(alone.result, helped.result) << name << " " << what;
    // Compared inside EXPECT_TRUE so that a difference prints the two sizes instead of two logs of
    // a large scene.
    EXPECT_TRUE(alone.log == helped.log) << name << " " << what << ": logs differ (" << alone.log.size() << " and "
                                         << helped.log.size() << " bytes)";
    EXPECT_TRUE(alone.scene == helped.scene) << name << " " << what << ": scenes differ";
}

TEST(LoadHelpers, SameResultsAsTheCallingThreadAlone) {
    if (!fs::exists(CorpusDir() / "SOURCES.tsv")) GTEST_SKIP() << "../shared/corpus not present";
    int helped = 0;
    for (const std::string& name : CorpusFiles()) {
        std::string text = ReadFile(CorpusDir() / name);
        if (text.size() < (512u << 10)) continue;  // smaller files are read on the calling thread
        ++helped;
        ExpectSame(name, text, "as it is");
        // A line that fails in the middle: the log ends with it in both cases.
        std::string failing = text;
        // The search starts at half the text and the bad line goes in just after the next line
        // break, so no existing line is cut. In a text of 600000 bytes it starts at 300000.
        size_t middle = failing.find('\n', failing.size() / 2);
        ASSERT_NE(middle, std::string::npos);
        failing.insert(middle + 1, "*MESH_VERTEX x\n");
        ExpectSame(name, failing, "with a bad line");
        // Line ends of LF only, and no final line break.
        std::string lf;
        // Dropping each CR leaves LF line ends; the loop below then strips the trailing ones, so
        // the last line is ended by the end of the text alone.
        for (char c : text)
            if (c != '\r') lf += c;
        while (!lf.empty() && lf.back() == '\n') lf.pop_back();
        ExpectSame(name, lf, "with LF line ends");
    }
    // Without this the test would pass even if no corpus file reached the limit of 524288 bytes
    // and nothing was compared.
    EXPECT_GE(helped, 4);
}

}  // namespace
