// The ASE reader: Scene::Load reads the file block by block, cuts it into lines, writes each line
// and the bytes consumed so far to the trace and hands the line to the keyword table.
#include <cstring>
#include <vector>

#include "scene/ase_keywords.h"
#include "scene/scene.h"
#include "scene/scene_text.h"
#include "scene/trace_log.h"

static_assert(kSceneTextPadding >= kAseLinePadding, "lines in the reader's buffer are padded enough to search");

namespace {

// The load's allocation budget for a file of the given size.
uint64_t LoadBudget(uint64_t fileSize) { return kLoadBudgetBase + kLoadBudgetPerByte * fileSize; }

// The reader's buffers that live only while a file is read.
void FreeReaderBuffers(Scene& scene) {
    scene.FreeMeshTables();
    scene.loadedTextures = decltype(scene.loadedTextures)();  // the materials hold their own references
    scene.rotKeyBuffer = {};
    scene.posKeyBuffer = {};
    scene.scaleKeyBuffer = {};
    scene.bufferedKeyCount = 0;
}

}  // namespace

const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

void Scene::FreeMeshTables() {
    meshVertices = {};
    meshTexVertices = {};
    meshFaces = {};
    meshVertexCount = meshTexVertexCount = meshFaceCount = 0;
    hasMeshTables = hasTexVertexTable = false;
}

HRESULT Scene::Load(const String& fileName_, const String& directory_, SceneCamera* camera_) {
    camera = camera_;
    currentMaterial = 0;
    currentNode = nullptr;
    controlState = 0;
    cameraState = 0;
    logFailed = false;
    HRESULT result = S_OK;
    try {
        directory = directory_;
        String path = directory + fileName_;
        SceneText text;
        HRESULT opened = OpenSceneText(text, path);
        // The trace is started anew even when the file cannot be read (it then stays empty), but
        // never over the file being read.
        TraceLog log;
        OpenTraceLog(log, logFile, text.identity);
        if (FAILED(opened)) {
            logFailed = !CloseTraceLog(log);
            return opened;
        }
        loadBudget = LoadBudget(text.size);
        reading = &text;
        owedBytes = 0;
        result = ReadAseLines(*this, text, log);
        reading = nullptr;
        logFailed = !CloseTraceLog(log);
    } catch (...) {
        result = E_FAIL;
        logFailed = true;
    }
    reading = nullptr;
    FreeReaderBuffers(*this);
    return FAILED(result) ? result : S_OK;
}

HRESULT Scene::ParseLine(const char* line) {
    try {
        // A copy with the room past its end that the keyword search reads.
        size_t length = std::strlen(line);
        std::vector<char> padded(length + 1 + kAseLinePadding, '\0');
        std::memcpy(padded.data(), line, length);
        return HandleAseLine(*this, padded.data(), FindAseKeywords(padded.data()));
    } catch (...) {
        return E_FAIL;
    }
}
