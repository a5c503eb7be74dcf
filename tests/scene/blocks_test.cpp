// Reading a file in blocks gives exactly what handing its lines one by one to ParseLine gives: the
// same result, objects, meshes, tracks and materials, and a log of every line with its count, for
// real files larger than a block, failing ones and files whose lines end with LF or with nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/scene/corpus_fixture.h"

namespace {

using namespace scene_test;

// Everything of the scene that a reader fault could change, as text.
std::string Describe(Scene& scene, SceneCamera& camera) {
    std::string out;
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
        auto addKey = [&](const KeyTiming& key) {
            for (float v : {key.tension, key.bias, key.continuity, key.easeIn, key.easeOut}) add(&v, 4);
            add(&key.frame, 4);
        };
        for (const VectorTrack* track : {&t.posTrack, &t.scaleTrack}) {
            add(&track->keyCount, 4);
            for (const VectorKey& key : track->keys) addKey(key), add(&key.value, sizeof(key.value));
        }
        add(&t.rotTrack.keyCount, 4);
        for (const RotKey& key : t.rotTrack.keys) addKey(key), add(&key.value, sizeof(key.value));
        add(&t.matrix, sizeof(t.matrix));
        if (node->mesh) {
            BYTE* bytes = nullptr;
            node->mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes);
            add(bytes, size_t(node->mesh->GetNumVertices()) * 36);
            node->mesh->UnlockVertexBuffer();
            DWORD* attributes = nullptr;
            node->mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
            add(attributes, size_t(node->mesh->GetNumFaces()) * 4);
            node->mesh->UnlockAttributeBuffer();
        }
    }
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

Outcome LoadWhole(const std::string& name, const std::string& text) {
    LoadedScene loaded;
    StageCorpusFile(name, loaded.dir.path());
    WriteFile(loaded.dir.path() / name, text);
    Outcome out;
    out.result = loaded.scene->Load(name.c_str(), loaded.dir.dir().c_str(), loaded.camera.get());
    out.log = loaded.Log();
    out.scene = Describe(*loaded.scene, *loaded.camera);
    return out;
}

// The lines cut by the test itself (at LF, a CR before it dropped, then the leading tabs), each
// logged and handed to ParseLine until one fails, on a scene set up as Load sets it up.
Outcome ParseLineByLine(const std::string& name, const std::string& text) {
    LoadedScene loaded;
    StageCorpusFile(name, loaded.dir.path());
    Scene& scene = *loaded.scene;
    scene.camera = loaded.camera.get();
    scene.directory = loaded.dir.dir().c_str();
    scene.loadBudget = kLoadBudgetBase + kLoadBudgetPerByte * text.size();
    Outcome out{S_OK, "", ""};
    size_t at = 0;
    do {
        size_t newline = text.find('\n', at);
        size_t end = newline == std::string::npos ? text.size() : newline;
        size_t next = newline == std::string::npos ? text.size() : newline + 1;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = line.substr(std::min(line.find_first_not_of('\t'), line.size()));
        line = line.substr(0, line.find('\0'));
        at = next;
        out.log += line + "\n" + std::to_string(at) + "\n";
        out.result = scene.ParseLine(line.c_str());
    } while (SUCCEEDED(out.result) && at < text.size());
    scene.FreeMeshTables();
    out.scene = Describe(scene, *loaded.camera);
    return out;
}

void ExpectSame(const std::string& name, const std::string& text, const char* what) {
    Outcome blocks = LoadWhole(name, text);
    Outcome lines = ParseLineByLine(name, text);
    EXPECT_EQ(blocks.result, lines.result) << name << " " << what;
    EXPECT_TRUE(blocks.log == lines.log) << name << " " << what << ": logs differ (" << blocks.log.size() << " and "
                                         << lines.log.size() << " bytes)";
    EXPECT_TRUE(blocks.scene == lines.scene) << name << " " << what << ": scenes differ";
}

TEST(LoadBlocks, SameResultsAsParsingLineByLine) {
    PELMO_REQUIRE_CORPUS();
    int large = 0;
    for (const std::string& name : CorpusFiles()) {
        std::string text = ReadFile(CorpusDir() / name);
        if (text.size() < (512u << 10)) continue;  // smaller files fit in one block
        ++large;
        ExpectSame(name, text, "as it is");
        // A line that fails in the middle: the log ends with it in both cases.
        std::string failing = text;
        size_t middle = failing.find('\n', failing.size() / 2);
        ASSERT_NE(middle, std::string::npos);
        failing.insert(middle + 1, "*MESH_VERTEX x\n");
        ExpectSame(name, failing, "with a bad line");
        // Line ends of LF only, and no final line break.
        std::string lf;
        for (char c : text)
            if (c != '\r') lf += c;
        while (!lf.empty() && lf.back() == '\n') lf.pop_back();
        ExpectSame(name, lf, "with LF line ends");
        // Lines longer than a block, one of them holding a zero byte.
        std::string longLines = text;
        longLines.insert(longLines.find('\n', text.size() / 3) + 1, "*COMMENT \"" + std::string(600000, 'x') + "\"\n");
        std::string withZero = "*COMMENT " + std::string(300000, 'y') + std::string(1, '\0') + "*MESH_VERTEX x\n";
        longLines.insert(longLines.find('\n', 2 * text.size() / 3) + 1, withZero);
        ExpectSame(name, longLines, "with long lines");
    }
    EXPECT_GE(large, 4);
}

}  // namespace
