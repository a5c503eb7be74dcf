// The ASE reader: Scene::Load cuts the file into lines, logs each one and hands it to a table of
// keyword tests made in a fixed order; the first test whose text occurs in the line decides.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <new>

#include "platform/api/framework_codes.h"
#include "render/scene_camera.h"
#include "render/texture_loader.h"
#include "scene/line_scan.h"
#include "scene/scene.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTcbScale = 0.0004f;

// The keyword tests, numbered in the order they are made. A test text with a trailing blank
// matches only where the keyword is followed by a blank.
enum Test : int {
    kSceneFileName,
    kSceneFirstFrame,
    kSceneLastFrame,
    kSceneFrameSpeed,
    kSceneTicksPerFrame,
    kSceneAmbient,
    kCameraObject,
    kNodeTm,
    kTmAnimation,
    kMaterialCount,
    kMaterial,
    kNumSubMaterials,
    kSubMaterial,
    kMaterialName,
    kMaterialAmbient,
    kMaterialDiffuse,
    kMaterialSpecular,
    kBitmap,
    kGeomObject,
    kNodeName,
    kTmPos,
    kTmScale,
    kTmRotAxis,
    kTmRotAngle,
    kMeshNumVertex,
    kMeshNumFaces,
    kMeshVertex,
    kMeshFace,
    kMeshNumTVertex,
    kMeshTVert,
    kMeshTFace,
    kMaterialRef,
    kWireframeColor,
    kRotOpen,
    kRotSample,
    kRotTcbKey,
    kRotClose,
    kPosOpen,
    kPosSample,
    kPosTcbKey,
    kPosClose,
    kScaleOpen,
    kScaleTcbKey,
    kScaleClose,
    kTestCount,
    kMeshMtlId = kTestCount,  // not a test: marks a face line that carries a material id
};

constexpr uint64_t Bit(int test) { return uint64_t(1) << test; }
constexpr uint64_t kCloseBits = Bit(kRotClose) | Bit(kPosClose) | Bit(kScaleClose);

struct TestText {
    const char* word;  // the text after '*', without its trailing blank
    uint8_t length;
    bool blank;  // the text ends with a blank
    int8_t test;
};

#define TEXT(word, blank, test) {word, sizeof(word) - 1, blank, test}

// Grouped by the letter after '*'.
constexpr TestText kTextsB[] = {TEXT("BITMAP", true, kBitmap)};
constexpr TestText kTextsC[] = {
    TEXT("CONTROL_ROT_SAMPLE", true, kRotSample),    TEXT("CONTROL_POS_SAMPLE", true, kPosSample),
    TEXT("CONTROL_ROT_TCB", true, kRotOpen),         TEXT("CONTROL_ROT_TRACK", true, kRotOpen),
    TEXT("CONTROL_POS_TCB", true, kPosOpen),         TEXT("CONTROL_POS_TRACK", true, kPosOpen),
    TEXT("CONTROL_TCB_ROT_KEY", true, kRotTcbKey),   TEXT("CONTROL_TCB_POS_KEY", true, kPosTcbKey),
    TEXT("CONTROL_SCALE_TCB", true, kScaleOpen),     TEXT("CONTROL_TCB_SCALE_KEY", true, kScaleTcbKey),
    TEXT("CAMERAOBJECT", true, kCameraObject),
};
constexpr TestText kTextsG[] = {TEXT("GEOMOBJECT", false, kGeomObject)};
constexpr TestText kTextsM[] = {
    TEXT("MESH_VERTEX", true, kMeshVertex),         TEXT("MESH_FACE", true, kMeshFace),
    TEXT("MESH_MTLID", true, kMeshMtlId),           TEXT("MESH_TVERT", true, kMeshTVert),
    TEXT("MESH_TFACE", true, kMeshTFace),           TEXT("MESH_NUMVERTEX", false, kMeshNumVertex),
    TEXT("MESH_NUMFACES", true, kMeshNumFaces),     TEXT("MESH_NUMTVERTEX", true, kMeshNumTVertex),
    TEXT("MATERIAL", true, kMaterial),              TEXT("MATERIAL_COUNT", false, kMaterialCount),
    TEXT("MATERIAL_NAME", false, kMaterialName),    TEXT("MATERIAL_AMBIENT", false, kMaterialAmbient),
    TEXT("MATERIAL_DIFFUSE", false, kMaterialDiffuse), TEXT("MATERIAL_SPECULAR", false, kMaterialSpecular),
    TEXT("MATERIAL_REF", true, kMaterialRef),
};
constexpr TestText kTextsN[] = {TEXT("NODE_NAME", true, kNodeName), TEXT("NODE_TM", true, kNodeTm),
                                TEXT("NUMSUBMTLS", true, kNumSubMaterials)};
constexpr TestText kTextsS[] = {
    TEXT("SCENE_FILENAME", false, kSceneFileName),       TEXT("SCENE_FIRSTFRAME", false, kSceneFirstFrame),
    TEXT("SCENE_LASTFRAME", false, kSceneLastFrame),     TEXT("SCENE_FRAMESPEED", false, kSceneFrameSpeed),
    TEXT("SCENE_TICKSPERFRAME", false, kSceneTicksPerFrame),
    TEXT("SCENE_AMBIENT_STATIC", false, kSceneAmbient),  TEXT("SUBMATERIAL", true, kSubMaterial),
};
constexpr TestText kTextsT[] = {TEXT("TM_POS", true, kTmPos),         TEXT("TM_ROTAXIS", true, kTmRotAxis),
                                TEXT("TM_ROTANGLE", true, kTmRotAngle), TEXT("TM_SCALE", true, kTmScale),
                                TEXT("TM_ANIMATION", true, kTmAnimation)};
constexpr TestText kTextsW[] = {TEXT("WIREFRAME_COLOR", true, kWireframeColor)};
#undef TEXT

bool IsWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool SameText(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

template <size_t N>
uint64_t MatchTexts(const TestText (&texts)[N], const char* word, size_t length) {
    uint64_t found = 0;
    for (const TestText& t : texts) {
        bool hit = t.blank ? (length == t.length && word[length] == ' ') : length >= t.length;
        // The letters after the first and the last letter differ between most texts of a group.
        if (hit && word[t.length - 1] == t.word[t.length - 1] && word[1] == t.word[1] &&
            SameText(word, t.word, t.length))
            found |= Bit(t.test);
    }
    return found;
}

// The test texts that begin at this '*' (word points after it).
uint64_t MatchAt(const char* word) {
    size_t length = 0;
    while (IsWordChar(word[length])) ++length;
    if (length < 6) return 0;  // every test word is at least six letters long
    switch (word[0]) {
        case 'B': return MatchTexts(kTextsB, word, length);
        case 'C': return MatchTexts(kTextsC, word, length);
        case 'G': return MatchTexts(kTextsG, word, length);
        case 'M': return MatchTexts(kTextsM, word, length);
        case 'N': return MatchTexts(kTextsN, word, length);
        case 'S': return MatchTexts(kTextsS, word, length);
        case 'T': return MatchTexts(kTextsT, word, length);
        case 'W': return MatchTexts(kTextsW, word, length);
        default: return 0;
    }
}

// One pass over a line: which test texts occur in it, and where it ends.
uint64_t FindTestTexts(const char* line, size_t* length) {
    uint64_t found = 0;
    const char* p = line;
    for (char c; (c = *p) != '\0'; ++p) {
        if (c == '*')
            found |= MatchAt(p + 1);
        else if (c == '}')
            found |= kCloseBits;
    }
    *length = size_t(p - line);
    return found;
}

// The same, eight bytes at a time while the eight bytes lie before limit (the load buffer holds
// readable bytes past a line's terminating zero).
uint64_t FindTestTextsBounded(const char* line, const char* limit, size_t* length) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    constexpr uint64_t kStars = kOnes * uint8_t('*'), kBraces = kOnes * uint8_t('}');
    auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    uint64_t found = 0;
    const char* p = line;
    for (;;) {
        if (p + 8 > limit) {
            for (char c; (c = *p) != '\0'; ++p) {
                if (c == '*')
                    found |= MatchAt(p + 1);
                else if (c == '}')
                    found |= kCloseBits;
            }
            break;
        }
        uint64_t word;
        std::memcpy(&word, p, 8);
        uint64_t special = zeroBytes(word) | zeroBytes(word ^ kStars) | zeroBytes(word ^ kBraces);
        if (special == 0) {
            p += 8;
            continue;
        }
        // The lowest flagged byte is exact (higher ones may be false alarms): handle it, go on after it.
        p += __builtin_ctzll(special) >> 3;
        char c = *p;
        if (c == '\0') break;
        if (c == '*')
            found |= MatchAt(p + 1);
        else if (c == '}')
            found |= kCloseBits;
        ++p;
    }
    *length = size_t(p - line);
    return found;
}

// The material that material lines fill, or null when it does not exist.
Material* TargetMaterial(Scene& scene) {
    if (!scene.materials || scene.currentMaterial >= scene.materialCount) return nullptr;
    Material& material = scene.materials[scene.currentMaterial];
    if (scene.currentSubMaterial < 0) return &material;
    if (!material.subMaterials || uint32_t(scene.currentSubMaterial) >= material.subMaterialCount) return nullptr;
    return &material.subMaterials[scene.currentSubMaterial];
}

Vector3 Exchanged(float x, float y, float z) { return {x, z, y}; }

template <typename Key>
void SetTcb(Key& key, float t, float c, float b, float easeIn, float easeOut) {
    key.tension = t / kTcbScale;
    key.continuity = c / kTcbScale;
    key.bias = b / kTcbScale;
    key.easeIn = easeIn / kTcbScale;
    key.easeOut = easeOut / kTcbScale;
}

void PrepareNow(VectorTrack& track, Scene& scene) {
    if (!scene.deferTangents) return track.Prepare();
    // Until the tangents are made, frames at or before the first key (time 0, where the mesh
    // builder evaluates the node) already evaluate as they will.
    track.PrepareKeys();
    scene.pendingVectorTracks.push_back(&track);
}

void PrepareNow(RotTrack& track, Scene& scene) {
    if (!scene.deferTangents) return track.Prepare();
    track.PrepareKeys();
    track.PrepareSegmentAt(0.0f);  // what the mesh builder's evaluation at time 0 reads
    scene.pendingRotTracks.push_back(&track);
}

template <typename Track, typename Key>
void AttachTrack(Scene& scene, Track& track, bool& hasTrack, NodeTransform& transform, const std::vector<Key>& keys) {
    track.keyCount = int32_t(keys.size());
    track.keys.assign(keys.begin(), keys.end());
    PrepareNow(track, scene);
    hasTrack = true;
    transform.flags |= kNodeAnimated;
}

// The text of a *BITMAP line between its quotes (a closing quote followed by blanks included).
void BitmapText(const char* line, const char** begin, const char** end) {
    const char* text = std::strstr(line, "*BITMAP ") + 8;
    if (*text == '"') ++text;
    const char* stop = std::strrchr(text, '"');
    if (!stop) {
        stop = text + std::strlen(text);
        while (stop > text && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    }
    *begin = text;
    *end = stop;
}

}  // namespace

// The values of a line as its deciding test's format reads them.
struct LineValues {
    uint32_t u[8];
    float f[12];
    uint32_t materialId;
    int count;          // values converted; -1 for a test without a format
    int materialIdRead; // face lines: -1 no "*MESH_MTLID ", 0 its value did not convert, 1 read
    bool hasRotation;   // rotation key lines: `rotation` holds the key's turn with its angle as read
    Quaternion rotation;
};

// Buffered writer of the load trace; whatever was written is on disk when it is destroyed.
class TraceLog {
public:
    // With setAside, a large earlier log is renamed and deleted on a thread of its own instead of
    // being truncated in place, which costs as much as writing it (it is gone when this returns).
    TraceLog(const char* path, bool setAside) {
        if (!path || !*path) return;
        std::error_code error;
        if (setAside && std::filesystem::is_regular_file(path, error) &&
            std::filesystem::file_size(path, error) > (8u << 20) && !error) {
            std::string aside = std::string(path) + ".old-" + std::to_string(std::hash<const void*>()(this));
            std::filesystem::rename(path, aside, error);
            if (!error) {
                try {
                    remover = std::thread([aside] {
                        std::error_code ignored;
                        std::filesystem::remove(aside, ignored);
                    });
                } catch (const std::system_error&) {
                    std::filesystem::remove(aside, error);
                }
            }
        }
        file = std::fopen(path, "wb");
        if (file) buffer.reset(new (std::nothrow) char[kCapacity]);
        if (file && !buffer) {
            std::fclose(file);
            file = nullptr;
        }
    }
    ~TraceLog() {
        if (remover.joinable()) remover.join();
        if (!file) return;
        Flush();
        std::fclose(file);
    }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // The line, then the count, each on a line of its own.
    void Write(const char* line, size_t length, uint64_t count) {
        if (!file) return;
        if (used + length + 24 > kCapacity) {
            Flush();
            if (length + 24 > kCapacity) {
                std::fwrite(line, 1, length, file);
                line = "";
                length = 0;
            }
        }
        char* out = buffer.get() + used;
        std::memcpy(out, line, length);
        out += length;
        *out++ = '\n';
        out = std::to_chars(out, out + 21, count).ptr;
        *out++ = '\n';
        used = size_t(out - buffer.get());
    }

    // Text already in the log's format.
    void WriteFormatted(const char* text, size_t length) {
        if (!file || length == 0) return;
        Flush();
        std::fwrite(text, 1, length, file);
    }
    bool active() const { return file != nullptr; }

private:
    static constexpr size_t kCapacity = 1 << 20;
    void Flush() {
        if (used) std::fwrite(buffer.get(), 1, used, file);
        used = 0;
        std::fflush(file);
    }
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    std::thread remover;
};

namespace {

int ScanValues(int test, uint64_t tests, const char* line, LineValues* v) {
    uint32_t* u = v->u;
    float* f = v->f;
    void* const oneU[] = {&u[0]};
    void* const floats[] = {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11]};
    void* const uAndFloats[] = {&u[0], &f[0], &f[1], &f[2], &f[3], &f[4],
                                &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11]};
    void* const us[] = {&u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6]};
    v->materialIdRead = -1;
    v->hasRotation = false;
    switch (test) {
        case kSceneFirstFrame: return ScanLine(line, "*SCENE_FIRSTFRAME %u", oneU);
        case kSceneLastFrame: return ScanLine(line, "*SCENE_LASTFRAME %u", oneU);
        case kSceneFrameSpeed: return ScanLine(line, "*SCENE_FRAMESPEED %u", oneU);
        case kSceneTicksPerFrame: return ScanLine(line, "*SCENE_TICKSPERFRAME %u", oneU);
        case kSceneAmbient: return ScanLine(line, "*SCENE_AMBIENT_STATIC %f %f %f", floats);
        case kMaterialCount: return ScanLine(line, "*MATERIAL_COUNT %u", oneU);
        case kMaterial: return ScanLine(line, "*MATERIAL %u", oneU);
        case kNumSubMaterials: return ScanLine(line, "*NUMSUBMTLS %u", oneU);
        case kSubMaterial: return ScanLine(line, "*SUBMATERIAL %u", oneU);
        case kMaterialAmbient: return ScanLine(line, "*MATERIAL_AMBIENT %f %f %f", floats);
        case kMaterialDiffuse: return ScanLine(line, "*MATERIAL_DIFFUSE %f %f %f", floats);
        case kMaterialSpecular: return ScanLine(line, "*MATERIAL_SPECULAR %f %f %f", floats);
        case kTmPos: return ScanLine(line, "*TM_POS %f %f %f", floats);
        case kTmScale: return ScanLine(line, "*TM_SCALE %f %f %f", floats);
        case kTmRotAxis: return ScanLine(line, "*TM_ROTAXIS %f %f %f", floats);
        case kTmRotAngle: return ScanLine(line, "*TM_ROTANGLE %f", floats);
        case kMeshNumVertex: return ScanLine(line, "*MESH_NUMVERTEX %u", oneU);
        case kMeshNumFaces: return ScanLine(line, "*MESH_NUMFACES %u", oneU);
        case kMeshVertex: return ScanLine(line, "*MESH_VERTEX %u %f %f %f", uAndFloats);
        case kMeshFace: {
            int count = ScanLine(line, "*MESH_FACE %u: A: %u B: %u C: %u AB: %u BC: %u CA: %u", us);
            if (count == 7 && (tests & Bit(kMeshMtlId))) {
                void* const idOut[] = {&v->materialId};
                v->materialIdRead = ScanLine(std::strstr(line, "*MESH_MTLID "), "*MESH_MTLID %u", idOut);
            }
            return count;
        }
        case kMeshNumTVertex: return ScanLine(line, "*MESH_NUMTVERTEX %u", oneU);
        case kMeshTVert: return ScanLine(line, "*MESH_TVERT %u %f %f %f", uAndFloats);
        case kMeshTFace: return ScanLine(line, "*MESH_TFACE %u %u %u %u", us);
        case kMaterialRef: return ScanLine(line, "*MATERIAL_REF %u", oneU);
        case kRotSample: return ScanLine(line, "*CONTROL_ROT_SAMPLE %u %f %f %f %f", uAndFloats);
        case kRotTcbKey: return ScanLine(line, "*CONTROL_TCB_ROT_KEY %u %f %f %f %f %f %f %f %f %f", uAndFloats);
        case kPosSample: return ScanLine(line, "*CONTROL_POS_SAMPLE %u %f %f %f", uAndFloats);
        case kPosTcbKey: return ScanLine(line, "*CONTROL_TCB_POS_KEY %u %f %f %f %f %f %f %f %f", uAndFloats);
        case kScaleTcbKey:
            return ScanLine(line, "*CONTROL_TCB_SCALE_KEY %u %f %f %f %f %f %f %f %f %f %f %f", uAndFloats);
        default: return -1;
    }
}

// Tests whose condition depends on the reader's state; any other test decides a line by itself.
constexpr uint64_t kConditionalTests = Bit(kCameraObject) | Bit(kNodeTm) | Bit(kTmAnimation) | kCloseBits;



// ---- Reading with helper threads -------------------------------------------------------------
// The text is cut into chunks at line breaks. Helpers cut a chunk into lines, make the keyword
// tests, format the chunk's log and read the values of every line whose deciding test has no
// condition; the calling thread then takes the actions line by line in file order.

struct PreparedLine {
    const char* text;
    uint64_t tests;
    uint64_t consumed;  // bytes of the file consumed after this line
    size_t logEnd;      // end of this line's pair in the chunk's log
    int test;           // the test whose values are in `values`, or -1
    LineValues values;
};

struct Chunk {
    size_t begin = 0, end = 0;
    std::vector<PreparedLine> lines;
    std::vector<char> log;
    bool ready = false;
};

void AppendLog(std::vector<char>& log, const char* line, size_t length, uint64_t count) {
    size_t at = log.size();
    log.resize(at + length + 23);
    char* out = log.data() + at;
    std::memcpy(out, line, length);
    out += length;
    *out++ = '\n';
    out = std::to_chars(out, out + 21, count).ptr;
    *out++ = '\n';
    log.resize(size_t(out - log.data()));
}

void PrepareChunk(Chunk& chunk, char* text, const char* paddedEnd, bool lastChunk, bool logging) {
    char* p = text + chunk.begin;
    char* const end = text + chunk.end;
    const char* limit = lastChunk ? paddedEnd : end;  // bytes past the chunk belong to other helpers
    chunk.lines.reserve((chunk.end - chunk.begin) / 32 + 16);
    if (logging) chunk.log.reserve((chunk.end - chunk.begin) + (chunk.end - chunk.begin) / 4 + 64);
    do {
        char* line = p;
        char* newline = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)));
        char* lineEnd = newline ? newline : end;
        p = newline ? newline + 1 : end;
        if (lineEnd > line && lineEnd[-1] == '\r') --lineEnd;
        *lineEnd = '\0';
        while (*line == '\t') ++line;
        PreparedLine record;
        size_t length = 0;
        record.text = line;
        record.tests = FindTestTextsBounded(line, limit, &length);
        record.consumed = uint64_t(p - text);
        if (logging) AppendLog(chunk.log, line, length, record.consumed);
        record.logEnd = chunk.log.size();
        record.test = -1;
        uint64_t decided = record.tests & (Bit(kTestCount) - 1);
        if (decided) {
            int first = __builtin_ctzll(decided);
            if (!(Bit(first) & kConditionalTests)) {
                record.test = first;
                LineValues& v = record.values;
                v.count = ScanValues(first, record.tests, line, &v);
                v.hasRotation = (first == kRotSample && v.count >= 5) || (first == kRotTcbKey && v.count >= 10);
                if (v.hasRotation) v.rotation = Quaternion(Exchanged(v.f[0], v.f[1], v.f[2]), v.f[3]);
            }
        }
        chunk.lines.push_back(record);
    } while (p < end);
}

constexpr size_t kChunkBytes = 256 << 10;
constexpr uint64_t kHelperThreshold = 512 << 10;

// Reads the file's size bytes into text: in slices on helper threads (each with its own stream)
// when there are helpers, else in one read. Returns the bytes read.
uint64_t ReadText(std::FILE* file, const char* path, char* text, uint64_t size, uint32_t helpers) {
    if (helpers > 1) {
        uint64_t slice = (size + helpers - 1) / helpers;
        std::vector<uint64_t> got(helpers, 0);
        std::vector<std::thread> readers;
        auto readSlice = [&](uint32_t i) {
            uint64_t begin = uint64_t(i) * slice;
            if (begin >= size) return;
            uint64_t length = begin + slice < size ? slice : size - begin;
            std::FILE* own = std::fopen(path, "rb");
            if (!own) return;
            if (std::fseek(own, long(begin), SEEK_SET) == 0) got[i] = std::fread(text + begin, 1, size_t(length), own);
            std::fclose(own);
        };
        try {
            for (uint32_t i = 1; i < helpers; ++i) readers.emplace_back(readSlice, i);
        } catch (const std::system_error&) {
        }
        readSlice(0);
        for (std::thread& reader : readers) reader.join();
        uint64_t total = 0;
        bool whole = readers.size() + 1 == helpers;
        for (uint32_t i = 0; i < helpers && whole; ++i) {
            uint64_t begin = uint64_t(i) * slice;
            uint64_t expected = begin >= size ? 0 : (begin + slice < size ? slice : size - begin);
            whole = got[i] == expected;
            total += got[i];
        }
        if (whole) return total;
        // A slice came up short (the file changed, or a stream could not be had): read it in one go.
    }
    std::fseek(file, 0, SEEK_SET);
    return std::fread(text, 1, size_t(size), file);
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
    directory = directory_;
    TraceLog log(logFile, loadThreads > 0);

    // The file's bytes, a terminating zero and padding that the eight-byte line scan may read.
    constexpr size_t kPadding = 16;
    std::unique_ptr<char[]> text;
    uint64_t size = 0;
    {
        String path = directory + fileName_;
        std::error_code error;
        if (std::filesystem::is_directory(path.c_str(), error)) return D3DAPPERR_MEDIANOTFOUND;
        std::FILE* file = std::fopen(path, "rb");
        if (!file) return D3DAPPERR_MEDIANOTFOUND;
        long end = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
        if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
            std::fclose(file);
            return D3DAPPERR_MEDIANOTFOUND;  // not a readable file (a directory, for one)
        }
        text.reset(new (std::nothrow) char[size_t(end) + 1 + kPadding]);
        if (!text) {
            std::fclose(file);
            return E_FAIL;
        }
        size = ReadText(file, path, text.get(), uint64_t(end), uint64_t(end) >= kHelperThreshold ? loadThreads : 0);
        std::fclose(file);
        std::memset(text.get() + size, 0, 1 + kPadding);
    }
    tableLimit = size > (1u << 20) ? size : (1u << 20);

    currentMaterial = 0;
    currentNode = nullptr;
    controlState = 0;
    cameraState = 0;

    HRESULT result = S_OK;
    pendingVectorTracks.clear();
    pendingRotTracks.clear();
    const char* const paddedEnd = text.get() + size + 1 + kPadding;
    uint32_t helpers = size >= kHelperThreshold ? loadThreads : 0;
    if (helpers > 0) {
        result = LoadWithHelpers(text.get(), size, paddedEnd, helpers, log);
    } else {
        char* cursor = text.get();
        char* const end = cursor + size;
        uint64_t consumed = 0;
        do {
            char* line = cursor;
            char* newline = static_cast<char*>(std::memchr(cursor, '\n', size_t(end - cursor)));
            char* lineEnd = newline ? newline : end;
            cursor = newline ? newline + 1 : end;
            consumed = uint64_t(cursor - text.get());
            if (lineEnd > line && lineEnd[-1] == '\r') --lineEnd;
            *lineEnd = '\0';
            while (*line == '\t') ++line;
            size_t length = 0;
            uint64_t tests = FindTestTextsBounded(line, paddedEnd, &length);
            log.Write(line, length, consumed);
            result = HandleLine(line, tests, nullptr, -1);
            if (FAILED(result)) break;
        } while (consumed < size);
    }

    FinishTracks(helpers);
    deferTangents = false;
    FreeMeshTables();
    rotKeyBuffer = {};
    posKeyBuffer = {};
    scaleKeyBuffer = {};
    bufferedKeyCount = 0;
    return FAILED(result) ? result : S_OK;
}

HRESULT Scene::LoadWithHelpers(char* text, uint64_t size, const char* paddedEnd, uint32_t helpers, TraceLog& log) {
    std::vector<Chunk> chunks;
    for (size_t begin = 0; begin < size;) {
        size_t end = begin + kChunkBytes < size ? begin + kChunkBytes : size_t(size);
        if (end < size) {
            const void* newline = std::memchr(text + end, '\n', size_t(size) - end);
            end = newline ? size_t(static_cast<const char*>(newline) - text) + 1 : size_t(size);
        }
        chunks.emplace_back();
        chunks.back().begin = begin;
        chunks.back().end = end;
        begin = end;
    }

    std::mutex mutex;
    std::condition_variable chunkReady, slotFree;
    size_t nextChunk = 0, consumedChunks = 0;
    bool stop = false;
    const size_t window = 4 * size_t(helpers);
    const bool logging = log.active();
    auto work = [&] {
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                slotFree.wait(lock, [&] { return stop || nextChunk >= chunks.size() || nextChunk < consumedChunks + window; });
                if (stop || nextChunk >= chunks.size()) return;
                index = nextChunk++;
            }
            PrepareChunk(chunks[index], text, paddedEnd, index + 1 == chunks.size(), logging);
            {
                std::lock_guard<std::mutex> lock(mutex);
                chunks[index].ready = true;
            }
            chunkReady.notify_all();
        }
    };
    std::vector<std::thread> threads;
    try {
        for (uint32_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No thread to be had: the calling thread prepares each chunk itself, below.
    }
    deferTangents = !threads.empty();

    // A writer thread puts each handled chunk's log on disk and frees the chunk's memory, so that
    // neither the writes nor the frees hold up the actions. It is joined before the load returns.
    std::mutex writeMutex;
    std::condition_variable writeReady;
    struct Written {
        std::vector<char> log;
        size_t length;
        std::vector<PreparedLine> lines;
    };
    std::vector<Written> toWrite;
    bool writesDone = false;
    auto writeWork = [&] {
        for (;;) {
            std::vector<Written> batch;
            {
                std::unique_lock<std::mutex> lock(writeMutex);
                writeReady.wait(lock, [&] { return writesDone || !toWrite.empty(); });
                if (toWrite.empty() && writesDone) return;
                batch.swap(toWrite);
            }
            for (Written& w : batch) log.WriteFormatted(w.log.data(), w.length);
        }
    };
    std::thread writer;
    if (!threads.empty()) {
        try {
            writer = std::thread(writeWork);
        } catch (const std::system_error&) {
        }
    }

    HRESULT result = S_OK;
    for (size_t index = 0; index < chunks.size() && SUCCEEDED(result); ++index) {
        Chunk& chunk = chunks[index];
        if (threads.empty()) {
            PrepareChunk(chunk, text, paddedEnd, index + 1 == chunks.size(), logging);
        } else {
            std::unique_lock<std::mutex> lock(mutex);
            chunkReady.wait(lock, [&] { return chunk.ready; });
        }
        size_t logged = chunk.log.size();
        for (const PreparedLine& line : chunk.lines) {
            result = HandleLine(line.text, line.tests, line.test >= 0 ? &line.values : nullptr, line.test);
            if (FAILED(result)) {
                logged = line.logEnd;  // the trace ends with the line that failed
                break;
            }
        }
        if (writer.joinable()) {
            {
                std::lock_guard<std::mutex> lock(writeMutex);
                toWrite.push_back({std::move(chunk.log), logged, std::move(chunk.lines)});
            }
            writeReady.notify_one();
        } else {
            log.WriteFormatted(chunk.log.data(), logged);
            chunk.lines = {};
            chunk.log = {};
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            consumedChunks = index + 1;
            if (FAILED(result)) stop = true;
        }
        slotFree.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    slotFree.notify_all();
    for (std::thread& thread : threads) thread.join();
    if (writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(writeMutex);
            writesDone = true;
        }
        writeReady.notify_one();
        writer.join();
    }
    return result;
}

void Scene::FinishTracks(uint32_t threads) {
    auto unique = [](auto& list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    unique(pendingVectorTracks);
    unique(pendingRotTracks);
    size_t total = pendingVectorTracks.size() + pendingRotTracks.size();
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < total;) {
            if (i < pendingRotTracks.size())
                pendingRotTracks[i]->PrepareControlPoints();
            else
                pendingVectorTracks[i - pendingRotTracks.size()]->PrepareTangents();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (uint32_t i = 1; i < threads && total > 1; ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    pendingVectorTracks.clear();
    pendingRotTracks.clear();
}

HRESULT Scene::ParseLine(const char* line) {
    size_t length = 0;
    uint64_t tests = FindTestTexts(line, &length);
    return HandleLine(line, tests, nullptr, -1);
}

HRESULT Scene::HandleLine(const char* line, uint64_t tests, const LineValues* prescanned, int prescannedTest) {
    if (cameraState != 0) tests &= ~Bit(kCameraObject);
    if (cameraState != 1 && cameraState != 2) tests &= ~Bit(kNodeTm);
    if (cameraState != 3 && cameraState != 4) tests &= ~Bit(kTmAnimation);
    if (controlState != 1) tests &= ~Bit(kRotClose);
    if (controlState != 2) tests &= ~Bit(kPosClose);
    if (controlState != 3) tests &= ~Bit(kScaleClose);
    uint64_t decided = tests & (Bit(kTestCount) - 1);
    if (decided == 0) return S_OK;

    int test = __builtin_ctzll(decided);
    LineValues scanned;
    const LineValues* v = prescanned;
    if (!v || prescannedTest != test) {
        scanned.count = ScanValues(test, tests, line, &scanned);
        v = &scanned;
    }
    const uint32_t* u = v->u;
    const float* f = v->f;
    const int got = v->count;
    // Whether the line's format (see ScanValues) converted all its values.
    auto converted = [got](int count) { return got >= count; };
    GeomObject* node = currentNode;

    switch (test) {
        case kSceneFileName:
            fileName = line;
            return S_OK;
        case kSceneFirstFrame:
            if (!converted(1)) return E_FAIL;
            firstFrame = u[0];
            return S_OK;
        case kSceneLastFrame:
            if (!converted(1)) return E_FAIL;
            lastFrame = u[0];
            return S_OK;
        case kSceneFrameSpeed:
            if (!converted(1)) return E_FAIL;
            frameSpeed = u[0];
            return S_OK;
        case kSceneTicksPerFrame:
            if (!converted(1)) return E_FAIL;
            ticksPerFrame = u[0];
            return S_OK;
        case kSceneAmbient:
            if (!converted(3)) return E_FAIL;
            ambient.r = f[0];
            ambient.g = f[1];
            ambient.b = f[2];
            return S_OK;
        case kCameraObject:
            cameraState = 1;
            return S_OK;
        case kNodeTm: {
            bool first = cameraState == 1;
            cameraState = first ? 2 : 3;
            currentNode = nullptr;
            if (!camera) return S_OK;  // no camera to own the node: its lines go nowhere
            GeomObject*& slot = first ? camera->cameraNode : camera->targetNode;
            delete slot;
            slot = new GeomObject();
            currentNode = slot;
            return S_OK;
        }
        case kTmAnimation:
            currentNode = camera ? (cameraState == 3 ? camera->cameraNode : camera->targetNode) : nullptr;
            cameraState = cameraState == 3 ? 4 : 5;
            return S_OK;
        case kMaterialCount: {
            if (!converted(1)) return E_FAIL;
            if (u[0] > tableLimit) return E_FAIL;
            try {
                materials.reset(new Material[u[0]]);
            } catch (const std::bad_alloc&) {
                materials.reset();
                materialCount = 0;
                return E_FAIL;
            }
            materialCount = u[0];
            lastSubMaterialId = materialCount;
            return S_OK;
        }
        case kMaterial:
            if (!converted(1)) return E_FAIL;
            if (!materials) return S_OK;
            if (u[0] >= materialCount) return E_FAIL;
            currentMaterial = u[0];
            currentSubMaterial = -1;
            return S_OK;
        case kNumSubMaterials: {
            if (!converted(1)) return E_FAIL;
            if (u[0] > tableLimit) return E_FAIL;
            if (!materials || currentMaterial >= materialCount) return S_OK;
            Material& material = materials[currentMaterial];
            try {
                material.subMaterials.reset(new Material[u[0]]);
            } catch (const std::bad_alloc&) {
                material.subMaterials.reset();
                material.subMaterialCount = 0;
                return E_FAIL;
            }
            material.subMaterialCount = u[0];
            return S_OK;
        }
        case kSubMaterial: {
            if (!converted(1)) return E_FAIL;
            if (!materials || currentMaterial >= materialCount) return S_OK;
            Material& material = materials[currentMaterial];
            if (!material.subMaterials) return S_OK;
            if (u[0] >= material.subMaterialCount) return E_FAIL;
            currentSubMaterial = int32_t(u[0]);
            lastSubMaterialId += 1;
            material.subMaterials[u[0]].id = lastSubMaterialId;
            return S_OK;
        }
        case kMaterialName:
            if (Material* target = TargetMaterial(*this)) target->name = line;
            return S_OK;
        case kMaterialAmbient:
        case kMaterialDiffuse:
        case kMaterialSpecular: {
            if (!converted(3)) return E_FAIL;
            Material* target = TargetMaterial(*this);
            if (!target) return S_OK;
            D3DCOLORVALUE& colour = test == kMaterialAmbient   ? target->material.Ambient
                                    : test == kMaterialDiffuse ? target->material.Diffuse
                                                               : target->material.Specular;
            colour.r = f[0];
            colour.g = f[1];
            colour.b = f[2];
            return S_OK;
        }
        case kBitmap: {
            Material* target = TargetMaterial(*this);
            if (!target) return S_OK;
            const char* begin;
            const char* stop;
            BitmapText(line, &begin, &stop);
            std::string named(begin, stop);
            std::string base = BaseName(named.c_str());
            if (base.empty() || base == "." || base == "..") return D3DAPPERR_MEDIANOTFOUND;
            String path = directory + String(base);
            IDirect3DTexture8* texture = nullptr;
            if (FAILED(LoadTexture(device, path, &texture))) return D3DAPPERR_MEDIANOTFOUND;
            target->texture.reset(texture);
            target->textureFile = path;
            return S_OK;
        }
        case kGeomObject:
            objects.push_back(std::make_unique<GeomObject>());
            objectCount = uint32_t(objects.size());
            currentNode = objects.back().get();
            return S_OK;
        case kNodeName:
            if (node) node->name = line;
            return S_OK;
        case kTmPos:
            if (!converted(3)) return E_FAIL;
            if (node) node->transform.position = Exchanged(f[0], f[1], f[2]);
            return S_OK;
        case kTmScale:
            if (!converted(3)) return E_FAIL;
            if (node) node->transform.scale = Vector3(f[0], f[1], f[2]);
            return S_OK;
        case kTmRotAxis:
            if (!converted(3)) return E_FAIL;
            rotAxis = Exchanged(f[0], f[1], f[2]);
            return S_OK;
        case kTmRotAngle: {
            if (!converted(1)) return E_FAIL;
            rotAngle = f[0];
            bool inCamera = cameraState >= 1 && cameraState <= 4;
            if (node) node->transform.rotation = Quaternion(rotAxis, inCamera ? kHalfPi - rotAngle : rotAngle);
            return S_OK;
        }
        case kMeshNumVertex:
            if (!converted(1)) return E_FAIL;
            if (node) node->vertexCount = u[0];
            return S_OK;
        case kMeshNumFaces: {
            if (!converted(1)) return E_FAIL;
            if (!node) return S_OK;
            if (u[0] > tableLimit || node->vertexCount > tableLimit) return E_FAIL;
            node->faceCount = u[0];
            meshFaceCount = node->faceCount;
            meshVertexCount = node->vertexCount;
            try {
                meshFaces.assign(meshFaceCount, MeshFace());
                meshVertices.assign(meshVertexCount, Vector3());
            } catch (const std::bad_alloc&) {
                FreeMeshTables();
                return E_FAIL;
            }
            hasMeshTables = true;
            return S_OK;
        }
        case kMeshVertex: {
            if (!converted(4)) return E_FAIL;
            if (!hasMeshTables) return S_OK;
            if (u[0] >= meshVertexCount) return E_FAIL;
            meshVertices[u[0]] = Exchanged(f[0], f[1], f[2]);
            return S_OK;
        }
        case kMeshFace: {
            if (!converted(7)) return E_FAIL;
            if (v->materialIdRead == 0) return E_FAIL;
            uint32_t materialId = v->materialIdRead > 0 ? v->materialId : 0;
            uint32_t index = u[0];
            if (!hasMeshTables) return S_OK;
            if (index >= meshFaceCount || u[1] >= meshVertexCount || u[2] >= meshVertexCount ||
                u[3] >= meshVertexCount)
                return E_FAIL;
            MeshFace& face = meshFaces[index];
            face.a = u[1];
            face.b = u[2];
            face.c = u[3];
            face.edgeAB = uint8_t(u[4]);
            face.edgeBC = uint8_t(u[5]);
            face.edgeCA = uint8_t(u[6]);
            face.ta = face.tb = face.tc = 0;
            face.materialId = materialId;
            return S_OK;
        }
        case kMeshNumTVertex:
            if (!converted(1)) return E_FAIL;
            if (u[0] > tableLimit) return E_FAIL;
            try {
                meshTexVertices.assign(u[0], Vector3());
            } catch (const std::bad_alloc&) {
                meshTexVertices = {};
                meshTexVertexCount = 0;
                hasTexVertexTable = false;
                return E_FAIL;
            }
            meshTexVertexCount = u[0];
            hasTexVertexTable = true;
            return S_OK;
        case kMeshTVert:
            if (!converted(4)) return E_FAIL;
            if (!hasTexVertexTable) return S_OK;
            if (u[0] >= meshTexVertexCount) return E_FAIL;
            meshTexVertices[u[0]] = Vector3(f[0], 1.0f - f[1], f[2]);
            return S_OK;
        case kMeshTFace: {
            if (!converted(4)) return E_FAIL;
            if (!hasMeshTables) return S_OK;
            if (u[0] >= meshFaceCount) return E_FAIL;
            if (hasTexVertexTable &&
                (u[1] >= meshTexVertexCount || u[2] >= meshTexVertexCount || u[3] >= meshTexVertexCount))
                return E_FAIL;
            MeshFace& face = meshFaces[u[0]];
            face.ta = u[1];
            face.tb = u[2];
            face.tc = u[3];
            return S_OK;
        }
        case kMaterialRef:
        case kWireframeColor: {
            uint32_t reference = materialCount + 1;
            if (test == kMaterialRef) {
                if (!converted(1)) return E_FAIL;
                if (u[0] >= materialCount) return E_FAIL;
                reference = u[0];
            }
            if (!node || !hasMeshTables) return S_OK;
            node->materialRef = reference;
            HRESULT result = BuildMesh();
            FreeMeshTables();
            return result;
        }
        case kRotOpen:
        case kPosOpen:
        case kScaleOpen: {
            rotKeyBuffer.clear();
            posKeyBuffer.clear();
            scaleKeyBuffer.clear();
            bufferedKeyCount = 0;
            controlState = test == kRotOpen ? 1 : test == kPosOpen ? 2 : 3;
            return S_OK;
        }
        case kRotSample:
        case kRotTcbKey: {
            bool tcb = test == kRotTcbKey;
            if (!converted(tcb ? 10 : 5)) return E_FAIL;
            if (controlState != 1) return S_OK;
            RotKey key;
            key.frame = u[0] / kTicksPerFrame;
            float angle = f[3];
            if (bufferedKeyCount == 0) {
                angle = tcb ? kHalfPi - angle : angle - kHalfPi;
                key.value = Quaternion(Exchanged(f[0], f[1], f[2]), angle);
            } else {
                key.value = v->hasRotation ? v->rotation : Quaternion(Exchanged(f[0], f[1], f[2]), angle);
            }
            if (tcb) SetTcb(key, f[4], f[5], f[6], f[7], f[8]);
            rotKeyBuffer.push_back(key);
            bufferedKeyCount += 1;
            return S_OK;
        }
        case kPosSample:
        case kPosTcbKey: {
            bool tcb = test == kPosTcbKey;
            if (!converted(tcb ? 9 : 4)) return E_FAIL;
            if (controlState != 2) return S_OK;
            VectorKey key;
            key.frame = u[0] / kTicksPerFrame;
            key.value = Exchanged(f[0], f[1], f[2]);
            if (tcb) SetTcb(key, f[3], f[4], f[5], f[6], f[7]);
            posKeyBuffer.push_back(key);
            bufferedKeyCount += 1;
            return S_OK;
        }
        case kScaleTcbKey: {
            if (!converted(12)) return E_FAIL;
            if (controlState != 3) return S_OK;
            VectorKey key;
            key.frame = u[0] / kTicksPerFrame;
            key.value = Exchanged(f[0], f[1], f[2]);
            SetTcb(key, f[6], f[7], f[8], f[9], f[10]);
            scaleKeyBuffer.push_back(key);
            bufferedKeyCount += 1;
            return S_OK;
        }
        case kRotClose:
        case kPosClose:
        case kScaleClose: {
            if (node) {
                NodeTransform& t = node->transform;
                if (controlState == 1) AttachTrack(*this, t.rotTrack, t.hasRotTrack, t, rotKeyBuffer);
                if (controlState == 2) AttachTrack(*this, t.posTrack, t.hasPosTrack, t, posKeyBuffer);
                if (controlState == 3) AttachTrack(*this, t.scaleTrack, t.hasScaleTrack, t, scaleKeyBuffer);
            }
            // Emptied; the memory is kept for the next block and freed when the load returns.
            rotKeyBuffer.clear();
            posKeyBuffer.clear();
            scaleKeyBuffer.clear();
            bufferedKeyCount = 0;
            controlState = 0;
            return S_OK;
        }
        default:
            return S_OK;
    }
}
