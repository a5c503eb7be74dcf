// The ASE keyword table and its actions. A line is decided by the first row, in table order, whose
// text occurs anywhere in it and whose condition holds; the row's format is read from the line's
// start and its action taken. Actions may throw std::bad_alloc; the reader turns it into E_FAIL.
#include "scene/ase_keywords.h"

#include <bit>
#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>

#include "platform/api/framework_codes.h"
#include "scene/line_scan.h"
#include "scene/scene_text.h"
#include "scene/scene_textures.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTcbScale = 0.0004f;

// A line as its deciding row's format read it.
struct AseLine {
    const char* text;         // the whole line, leading tabs removed, zero-terminated
    const ScanValue* values;  // the format's values, all converted
    const char* materialId;   // where "*MESH_MTLID " first occurs in the line, or null
};

// ---- Allocation bound ------------------------------------------------------------------------

// Takes bytes from the load's allocation budget; false (and the line fails) when it has run out.
bool Spend(Scene& scene, uint64_t bytes) {
    if (bytes > scene.loadBudget) {
        scene.loadBudget = 0;
        return false;
    }
    scene.loadBudget -= bytes;
    return true;
}

// The fewest bytes of a line that fills one entry of a table: its format's text without blanks
// and a character for each value (scanf's white space may be left out).
constexpr uint64_t FewestLineBytes(const char* format) {
    uint64_t bytes = 0;
    for (int i = 0; format[i]; ++i) {
        if (format[i] == '%') {
            ++i;
            ++bytes;
        } else if (format[i] != ' ') {
            ++bytes;
        }
    }
    return bytes;
}
constexpr uint64_t kVertexLineBytes = FewestLineBytes("*MESH_VERTEX %u %f %f %f");
constexpr uint64_t kFaceLineBytes = FewestLineBytes("*MESH_FACE %u: A: %u B: %u C: %u AB: %u BC: %u CA: %u");
constexpr uint64_t kTexVertexLineBytes = FewestLineBytes("*MESH_TVERT %u %f %f %f");
constexpr uint64_t kMaterialLineBytes = FewestLineBytes("*MATERIAL %u");
constexpr uint64_t kSubMaterialLineBytes = FewestLineBytes("*SUBMATERIAL %u");
static_assert(kVertexLineBytes == 16 && kFaceLineBytes == 33 && kMaterialLineBytes == 10);

// Whether a table of entries whose lines take at least lineBytes each still fits in the bytes of
// the file after the line being handled (and kUnfilledTableBytes), besides the lines earlier
// tables still wait for; when it does, its lines are waited for too. Always true outside Load.
bool ClaimLines(Scene& scene, uint64_t entries, uint64_t lineBytes) {
    if (!scene.reading) return true;
    const SceneText& text = *scene.reading;
    uint64_t consumed = text.bufferOffset + text.begin;
    uint64_t after = (consumed < text.size ? text.size - consumed : 0) + kUnfilledTableBytes;
    uint64_t wanted = entries * lineBytes;  // entries < 2^32: no overflow
    if (scene.owedBytes > after || wanted > after - scene.owedBytes) return false;
    scene.owedBytes += wanted;
    return true;
}

// A line of a table's entry came (whether or not a table takes it).
[[gnu::always_inline]] inline void LineCame(Scene& scene, uint64_t lineBytes) {
    scene.owedBytes = scene.owedBytes > lineBytes ? scene.owedBytes - lineBytes : 0;
}

// ---- Header ----------------------------------------------------------------------------------

HRESULT SetFileName(Scene& scene, const AseLine& line) {
    if (!Spend(scene, std::strlen(line.text) + 1)) return E_FAIL;
    scene.fileName = line.text;
    return S_OK;
}

template <uint32_t Scene::*field>
HRESULT SetHeaderValue(Scene& scene, const AseLine& line) {
    scene.*field = line.values[0].u;
    return S_OK;
}

HRESULT SetAmbient(Scene& scene, const AseLine& line) {
    scene.ambient.r = line.values[0].f;
    scene.ambient.g = line.values[1].f;
    scene.ambient.b = line.values[2].f;
    return S_OK;
}

// ---- Camera ----------------------------------------------------------------------------------

HRESULT EnterCamera(Scene& scene, const AseLine&) {
    scene.cameraState = 1;
    return S_OK;
}

// Where the camera given to Load keeps its node of that kind; null when there is no camera.
GeomObject** CameraSlot(Scene& scene, CameraNode node) {
    if (!scene.camera || !scene.imports.cameraNodeSlot) return nullptr;
    return scene.imports.cameraNodeSlot(scene.camera, node);
}

// The first *NODE_TM of the camera object makes its camera node, the second its target node.
HRESULT MakeCameraNode(Scene& scene, const AseLine&) {
    bool first = scene.cameraState == 1;
    scene.cameraState = first ? 2 : 3;
    scene.currentNode = nullptr;
    GeomObject** slot = CameraSlot(scene, first ? CameraNode::kCamera : CameraNode::kTarget);
    if (!slot) return S_OK;  // no camera to own the node: its lines go nowhere
    if (!Spend(scene, sizeof(GeomObject))) return E_FAIL;
    GeomObject* node = new GeomObject();
    delete *slot;
    *slot = node;
    scene.currentNode = node;
    return S_OK;
}

// The first *TM_ANIMATION after the node blocks animates the camera node, the second the target.
HRESULT AnimateCameraNode(Scene& scene, const AseLine&) {
    bool first = scene.cameraState == 3;
    GeomObject** slot = CameraSlot(scene, first ? CameraNode::kCamera : CameraNode::kTarget);
    scene.currentNode = slot ? *slot : nullptr;
    scene.cameraState = first ? 4 : 5;
    return S_OK;
}

// ---- Materials -------------------------------------------------------------------------------

// The material that material lines fill, or null when it does not exist.
Material* TargetMaterial(Scene& scene) {
    if (!scene.materials || scene.currentMaterial >= scene.materialCount) return nullptr;
    Material& material = scene.materials[scene.currentMaterial];
    if (scene.currentSubMaterial < 0) return &material;
    if (!material.subMaterials || uint32_t(scene.currentSubMaterial) >= material.subMaterialCount) return nullptr;
    return &material.subMaterials[scene.currentSubMaterial];
}

HRESULT MakeMaterials(Scene& scene, const AseLine& line) {
    uint32_t count = line.values[0].u;
    if (!ClaimLines(scene, count, kMaterialLineBytes)) return E_FAIL;
    if (!Spend(scene, uint64_t(count) * sizeof(Material))) return E_FAIL;
    scene.materials.reset();
    scene.materialCount = 0;
    scene.materials.reset(new Material[count]);
    scene.materialCount = count;
    scene.lastSubMaterialId = count;
    return S_OK;
}

HRESULT SelectMaterial(Scene& scene, const AseLine& line) {
    LineCame(scene, kMaterialLineBytes);
    if (!scene.materials) return S_OK;
    if (line.values[0].u >= scene.materialCount) return E_FAIL;
    scene.currentMaterial = line.values[0].u;
    scene.currentSubMaterial = -1;
    return S_OK;
}

HRESULT MakeSubMaterials(Scene& scene, const AseLine& line) {
    uint32_t count = line.values[0].u;
    if (!Spend(scene, uint64_t(count) * sizeof(Material))) return E_FAIL;
    if (!scene.materials || scene.currentMaterial >= scene.materialCount) return S_OK;
    if (!ClaimLines(scene, count, kSubMaterialLineBytes)) return E_FAIL;
    Material& material = scene.materials[scene.currentMaterial];
    material.subMaterials.reset();
    material.subMaterialCount = 0;
    material.subMaterials.reset(new Material[count]);
    material.subMaterialCount = count;
    return S_OK;
}

// A *SUBMATERIAL before its material's *NUMSUBMTLS has no table to go to: it and its lines are
// ignored (its colours and texture never reach the material around it), and it takes no id.
HRESULT SelectSubMaterial(Scene& scene, const AseLine& line) {
    LineCame(scene, kSubMaterialLineBytes);
    if (!scene.materials || scene.currentMaterial >= scene.materialCount) return S_OK;
    Material& material = scene.materials[scene.currentMaterial];
    uint32_t index = line.values[0].u;
    if (material.subMaterials && index >= material.subMaterialCount) return E_FAIL;
    scene.currentSubMaterial = index > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(index);
    if (!material.subMaterials) return S_OK;
    scene.lastSubMaterialId += 1;
    material.subMaterials[index].id = scene.lastSubMaterialId;
    return S_OK;
}

HRESULT SetMaterialName(Scene& scene, const AseLine& line) {
    Material* target = TargetMaterial(scene);
    if (!target) return S_OK;
    if (!Spend(scene, std::strlen(line.text) + 1)) return E_FAIL;
    target->name = line.text;
    return S_OK;
}

template <D3DCOLORVALUE D3DMATERIAL8::*colour>
HRESULT SetMaterialColour(Scene& scene, const AseLine& line) {
    Material* target = TargetMaterial(scene);
    if (!target) return S_OK;
    D3DCOLORVALUE& c = target->material.*colour;
    c.r = line.values[0].f;
    c.g = line.values[1].f;
    c.b = line.values[2].f;
    return S_OK;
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

// The texture is looked for by the base name of the quoted path, in the scene's own directory
// (one texture for each such path in a load, within its texel budget); without a texture import
// only the path is kept.
HRESULT LoadBitmap(Scene& scene, const AseLine& line) {
    Material* target = TargetMaterial(scene);
    if (!target) return S_OK;
    const char* begin;
    const char* stop;
    BitmapText(line.text, &begin, &stop);
    std::string named(begin, stop);
    std::string base = BaseName(named.c_str());
    if (base.empty() || base == "." || base == "..") return D3DAPPERR_MEDIANOTFOUND;
    String path = scene.directory + String(base);
    if (scene.imports.loadTexture) {
        IDirect3DTexture8* texture = nullptr;
        // A texture it cannot load, or past the load's texel budget (E_OUTOFMEMORY), ends the load.
        if (HRESULT taken = TakeSceneTexture(scene, path, &texture); FAILED(taken)) return taken;
        target->texture.reset(texture);
    }
    target->textureFile = path;
    return S_OK;
}

// ---- Objects and node transforms -------------------------------------------------------------

Vector3 Exchanged(const ScanValue* v) { return {v[0].f, v[2].f, v[1].f}; }

HRESULT MakeObject(Scene& scene, const AseLine&) {
    if (!Spend(scene, sizeof(GeomObject) + 2 * sizeof(void*))) return E_FAIL;
    auto object = std::make_unique<GeomObject>();
    GeomObject* node = object.get();
    scene.objects.push_back(std::move(object));
    scene.objectCount = uint32_t(scene.objects.size());
    scene.currentNode = node;
    return S_OK;
}

HRESULT SetNodeName(Scene& scene, const AseLine& line) {
    if (!scene.currentNode) return S_OK;
    if (!Spend(scene, std::strlen(line.text) + 1)) return E_FAIL;
    scene.currentNode->name = line.text;
    return S_OK;
}

HRESULT SetPosition(Scene& scene, const AseLine& line) {
    if (scene.currentNode) scene.currentNode->transform.position = Exchanged(line.values);
    return S_OK;
}

HRESULT SetScale(Scene& scene, const AseLine& line) {
    const ScanValue* v = line.values;
    if (scene.currentNode) scene.currentNode->transform.scale = Vector3(v[0].f, v[1].f, v[2].f);
    return S_OK;
}

HRESULT SetRotationAxis(Scene& scene, const AseLine& line) {
    scene.rotAxis = Exchanged(line.values);
    return S_OK;
}

// Inside the camera object (before its animation ends) the angle is turned to pi/2 - angle.
HRESULT SetRotationAngle(Scene& scene, const AseLine& line) {
    scene.rotAngle = line.values[0].f;
    bool inCamera = scene.cameraState >= 1 && scene.cameraState <= 4;
    if (scene.currentNode)
        scene.currentNode->transform.rotation =
            Quaternion(scene.rotAxis, inCamera ? kHalfPi - scene.rotAngle : scene.rotAngle);
    return S_OK;
}

// ---- Meshes ----------------------------------------------------------------------------------

HRESULT SetVertexCount(Scene& scene, const AseLine& line) {
    if (scene.currentNode) scene.currentNode->vertexCount = line.values[0].u;
    return S_OK;
}

HRESULT MakeMeshTables(Scene& scene, const AseLine& line) {
    GeomObject* node = scene.currentNode;
    if (!node) return S_OK;
    uint32_t faces = line.values[0].u;
    // The vertex lines come after this one too (*MESH_VERTEX_LIST follows *MESH_NUMFACES).
    if (!ClaimLines(scene, faces, kFaceLineBytes) || !ClaimLines(scene, node->vertexCount, kVertexLineBytes))
        return E_FAIL;
    if (!Spend(scene, uint64_t(faces) * sizeof(MeshFace) + uint64_t(node->vertexCount) * sizeof(Vector3)))
        return E_FAIL;
    node->faceCount = faces;
    scene.hasMeshTables = false;
    scene.meshFaces = {};
    scene.meshVertices = {};
    scene.meshFaces.assign(faces, MeshFace());
    scene.meshVertices.assign(node->vertexCount, Vector3());
    scene.meshFaceCount = faces;
    scene.meshVertexCount = node->vertexCount;
    scene.hasMeshTables = true;
    return S_OK;
}

[[gnu::always_inline]] inline HRESULT SetVertex(Scene& scene, const AseLine& line) {
    LineCame(scene, kVertexLineBytes);
    if (!scene.hasMeshTables) return S_OK;
    uint32_t index = line.values[0].u;
    if (index >= scene.meshVertexCount) return E_FAIL;
    scene.meshVertices[index] = Exchanged(line.values + 1);
    return S_OK;
}

// A face line; a "*MESH_MTLID " further on gives its material id (0 without one).
[[gnu::always_inline]] inline HRESULT SetFace(Scene& scene, const AseLine& line) {
    const ScanValue* u = line.values;
    uint32_t materialId = 0;
    if (line.materialId) {
        ScanValue id;
        // The keyword and its blank were matched where materialId points: the value follows.
        constexpr ValueFormat kMaterialId("*MESH_MTLID %u");
        static_assert(kMaterialId.items[0].length == 11 && kMaterialId.items[1].step == ValueFormat::kUnsigned);
        if (ScanFixed<kMaterialId, 1>(line.materialId + 11, &id) < 1) return E_FAIL;
        materialId = id.u;
    }
    LineCame(scene, kFaceLineBytes);
    if (!scene.hasMeshTables) return S_OK;
    uint32_t vertices = scene.meshVertexCount;
    if (u[0].u >= scene.meshFaceCount || u[1].u >= vertices || u[2].u >= vertices || u[3].u >= vertices) return E_FAIL;
    MeshFace& face = scene.meshFaces[u[0].u];
    face.a = u[1].u;
    face.b = u[2].u;
    face.c = u[3].u;
    face.edgeAB = uint8_t(u[4].u);
    face.edgeBC = uint8_t(u[5].u);
    face.edgeCA = uint8_t(u[6].u);
    face.ta = face.tb = face.tc = 0;
    face.materialId = materialId;
    return S_OK;
}

HRESULT MakeTexVertexTable(Scene& scene, const AseLine& line) {
    uint32_t count = line.values[0].u;
    if (!ClaimLines(scene, count, kTexVertexLineBytes)) return E_FAIL;
    if (!Spend(scene, uint64_t(count) * sizeof(Vector3))) return E_FAIL;
    scene.meshTexVertices = {};
    scene.meshTexVertexCount = 0;
    scene.hasTexVertexTable = false;
    scene.meshTexVertices.assign(count, Vector3());
    scene.meshTexVertexCount = count;
    scene.hasTexVertexTable = true;
    return S_OK;
}

HRESULT SetTexVertex(Scene& scene, const AseLine& line) {
    LineCame(scene, kTexVertexLineBytes);
    if (!scene.hasTexVertexTable) return S_OK;
    const ScanValue* v = line.values;
    if (v[0].u >= scene.meshTexVertexCount) return E_FAIL;
    scene.meshTexVertices[v[0].u] = Vector3(v[1].f, 1.0f - v[2].f, v[3].f);
    return S_OK;
}

HRESULT SetTexFace(Scene& scene, const AseLine& line) {
    if (!scene.hasMeshTables) return S_OK;
    const ScanValue* u = line.values;
    if (u[0].u >= scene.meshFaceCount) return E_FAIL;
    uint32_t count = scene.meshTexVertexCount;
    if (scene.hasTexVertexTable && (u[1].u >= count || u[2].u >= count || u[3].u >= count)) return E_FAIL;
    MeshFace& face = scene.meshFaces[u[0].u];
    face.ta = u[1].u;
    face.tb = u[2].u;
    face.tc = u[3].u;
    return S_OK;
}

// The end of an object: its mesh is built from the tables, which are then freed. A mesh defined
// again replaces the earlier one.
HRESULT EndObject(Scene& scene, uint32_t materialRef) {
    GeomObject* node = scene.currentNode;
    if (!node || !scene.hasMeshTables) return S_OK;
    node->materialRef = materialRef;
    // One vertex (36 bytes) and one index (2) per corner and an attribute (4) per face.
    if (!Spend(scene, uint64_t(node->faceCount) * (3 * 36 + 3 * 2 + 4))) return E_FAIL;
    // The builder releases an earlier mesh of the object.
    HRESULT result = scene.imports.buildMesh ? scene.imports.buildMesh(scene) : S_OK;
    scene.FreeMeshTables();
    return result;
}

HRESULT SetMaterialRef(Scene& scene, const AseLine& line) {
    if (line.values[0].u >= scene.materialCount) return E_FAIL;
    return EndObject(scene, line.values[0].u);
}

HRESULT SetNoMaterial(Scene& scene, const AseLine&) { return EndObject(scene, scene.materialCount + 1); }

// ---- Animation blocks ------------------------------------------------------------------------

template <typename Key>
void SetTcb(Key& key, const ScanValue* v) {
    key.tension = v[0].f / kTcbScale;
    key.continuity = v[1].f / kTcbScale;
    key.bias = v[2].f / kTcbScale;
    key.easeIn = v[3].f / kTcbScale;
    key.easeOut = v[4].f / kTcbScale;
}

template <uint32_t kind>
HRESULT OpenBlock(Scene& scene, const AseLine&) {
    scene.rotKeyBuffer.clear();
    scene.posKeyBuffer.clear();
    scene.scaleKeyBuffer.clear();
    scene.bufferedKeyCount = 0;
    scene.controlState = kind;
    return S_OK;
}

// A rotation key (sampled, or TCB with its five parameters); the first of a block has its angle
// turned: a sample's to angle - pi/2, a TCB key's to pi/2 - angle.
template <bool tcb>
[[gnu::always_inline]] inline HRESULT AddRotationKey(Scene& scene, const AseLine& line) {
    if (scene.controlState != 1) return S_OK;
    if (!Spend(scene, 2 * sizeof(RotKey))) return E_FAIL;
    const ScanValue* v = line.values;
    float angle = v[4].f;
    if (scene.bufferedKeyCount == 0) angle = tcb ? kHalfPi - angle : angle - kHalfPi;
    Quaternion relative(Exchanged(v + 1), angle);
    std::vector<RotKey>& keys = scene.rotKeyBuffer;
    RotKey& key = keys.emplace_back();
    key.frame = v[0].u / kTicksPerFrame;
    // Made absolute as it is read (RotTrack::PrepareAbsoluteKeys), so that the product does not
    // wait for the block's end.
    key.value = keys.size() > 1 ? keys[keys.size() - 2].value * relative : relative;
    if (tcb) SetTcb(key, v + 5);
    scene.bufferedKeyCount += 1;
    return S_OK;
}

template <bool tcb>
[[gnu::always_inline]] inline HRESULT AddPositionKey(Scene& scene, const AseLine& line) {
    if (scene.controlState != 2) return S_OK;
    if (!Spend(scene, 2 * sizeof(VectorKey))) return E_FAIL;
    const ScanValue* v = line.values;
    VectorKey& key = scene.posKeyBuffer.emplace_back();
    key.frame = v[0].u / kTicksPerFrame;
    key.value = Exchanged(v + 1);
    if (tcb) SetTcb(key, v + 4);
    scene.bufferedKeyCount += 1;
    return S_OK;
}

// Of the eleven numbers after the tick: the value, three unused, then the five parameters.
HRESULT AddScaleKey(Scene& scene, const AseLine& line) {
    if (scene.controlState != 3) return S_OK;
    if (!Spend(scene, 2 * sizeof(VectorKey))) return E_FAIL;
    const ScanValue* v = line.values;
    VectorKey& key = scene.scaleKeyBuffer.emplace_back();
    key.frame = v[0].u / kTicksPerFrame;
    key.value = Exchanged(v + 1);
    SetTcb(key, v + 7);
    scene.bufferedKeyCount += 1;
    return S_OK;
}

void PrepareReadKeys(VectorTrack& track) { track.PrepareKeys(); }
void PrepareReadKeys(RotTrack& track) { track.PrepareAbsoluteKeys(); }  // made absolute as read

// The block's keys go to a table of their own; the track's tangents are made per segment when
// it is first evaluated there.
template <typename Track, typename Key>
bool AttachTrack(Scene& scene, Track& track, bool& hasTrack, NodeTransform& transform, const std::vector<Key>& keys) {
    if (!Spend(scene, keys.size() * sizeof(Key))) return false;
    track.keys.assign(keys.begin(), keys.end());
    track.keyCount = int32_t(keys.size());
    PrepareReadKeys(track);
    hasTrack = true;
    transform.flags |= kNodeAnimated;
    return true;
}

HRESULT CloseBlock(Scene& scene, const AseLine&) {
    bool attached = true;
    if (GeomObject* node = scene.currentNode) {
        NodeTransform& t = node->transform;
        if (scene.controlState == 1) attached = AttachTrack(scene, t.rotTrack, t.hasRotTrack, t, scene.rotKeyBuffer);
        if (scene.controlState == 2) attached = AttachTrack(scene, t.posTrack, t.hasPosTrack, t, scene.posKeyBuffer);
        if (scene.controlState == 3)
            attached = AttachTrack(scene, t.scaleTrack, t.hasScaleTrack, t, scene.scaleKeyBuffer);
    }
    // Emptied; the memory is kept for the next block and freed when the load returns.
    scene.rotKeyBuffer.clear();
    scene.posKeyBuffer.clear();
    scene.scaleKeyBuffer.clear();
    scene.bufferedKeyCount = 0;
    scene.controlState = 0;
    return attached ? S_OK : E_FAIL;
}

// ---- The table -------------------------------------------------------------------------------

// What a row needs of the reader's state to match, beside its text.
enum class AseCondition : uint8_t {
    kAlways,
    kNoCameraYet,        // cameraState 0
    kCameraNodes,        // cameraState 1 or 2
    kCameraAnimation,    // cameraState 3 or 4
    kRotationBlockOpen,  // controlState 1
    kPositionBlockOpen,  // controlState 2
    kScaleBlockOpen,     // controlState 3
    kNever,              // a marker that decides no line (*MESH_MTLID, read by the face row)
};

// A row's value format, with the scanners made for it: from the line's start, and from just
// after the format's leading literal.
struct RowValues {
    const ValueFormat* format = nullptr;  // null: the line is used whole, no values read
    int (*scan)(const char* text, ScanValue* values) = nullptr;
    int (*scanAfterLiteral)(const char* text, ScanValue* values) = nullptr;
};

template <ValueFormat format>
constexpr RowValues MakeRowValues() {
    static_assert(format.valid, "the format fits ValueFormat's limits");
    RowValues values{&format, &ScanFixed<format>, nullptr};
    if constexpr (format.itemCount > 0 && format.items[0].step == ValueFormat::kLiteral)
        values.scanAfterLiteral = &ScanFixed<format, 1>;
    return values;
}

template <size_t n>
struct FormatText {
    char text[n] = {};
    constexpr FormatText(const char (&format)[n]) {
        for (size_t i = 0; i < n; ++i) text[i] = format[i];
    }
};

// The values a line gives, read with a scanf-style format ("*TM_POS %f %f %f").
template <FormatText text>
constexpr RowValues Values() {
    return MakeRowValues<ValueFormat(text.text)>();
}

struct AseKeyword {
    const char* text;  // after the '*' ("}" for the closing brace), without the trailing blank
    bool blank;        // the keyword matches only where a blank follows it
    RowValues values;  // read from the line's start; none: the line is used whole
    AseCondition condition;
    HRESULT (*action)(Scene& scene, const AseLine& line);
};

using C = AseCondition;
constexpr bool kBlank = true, kWord = false;  // followed by a blank / by anything
constexpr RowValues kWhole;                   // the line is used whole, no values read

constexpr AseKeyword kRows[] = {
    {"SCENE_FILENAME", kWord, kWhole, C::kAlways, SetFileName},
    {"SCENE_FIRSTFRAME", kWord, Values<"*SCENE_FIRSTFRAME %u">(), C::kAlways, SetHeaderValue<&Scene::firstFrame>},
    {"SCENE_LASTFRAME", kWord, Values<"*SCENE_LASTFRAME %u">(), C::kAlways, SetHeaderValue<&Scene::lastFrame>},
    {"SCENE_FRAMESPEED", kWord, Values<"*SCENE_FRAMESPEED %u">(), C::kAlways, SetHeaderValue<&Scene::frameSpeed>},
    {"SCENE_TICKSPERFRAME", kWord, Values<"*SCENE_TICKSPERFRAME %u">(), C::kAlways,
     SetHeaderValue<&Scene::ticksPerFrame>},
    {"SCENE_AMBIENT_STATIC", kWord, Values<"*SCENE_AMBIENT_STATIC %f %f %f">(), C::kAlways, SetAmbient},
    {"CAMERAOBJECT", kBlank, kWhole, C::kNoCameraYet, EnterCamera},
    {"NODE_TM", kBlank, kWhole, C::kCameraNodes, MakeCameraNode},
    {"TM_ANIMATION", kBlank, kWhole, C::kCameraAnimation, AnimateCameraNode},
    {"MATERIAL_COUNT", kWord, Values<"*MATERIAL_COUNT %u">(), C::kAlways, MakeMaterials},
    {"MATERIAL", kBlank, Values<"*MATERIAL %u">(), C::kAlways, SelectMaterial},
    {"NUMSUBMTLS", kBlank, Values<"*NUMSUBMTLS %u">(), C::kAlways, MakeSubMaterials},
    {"SUBMATERIAL", kBlank, Values<"*SUBMATERIAL %u">(), C::kAlways, SelectSubMaterial},
    {"MATERIAL_NAME", kWord, kWhole, C::kAlways, SetMaterialName},
    {"MATERIAL_AMBIENT", kWord, Values<"*MATERIAL_AMBIENT %f %f %f">(), C::kAlways,
     SetMaterialColour<&D3DMATERIAL8::Ambient>},
    {"MATERIAL_DIFFUSE", kWord, Values<"*MATERIAL_DIFFUSE %f %f %f">(), C::kAlways,
     SetMaterialColour<&D3DMATERIAL8::Diffuse>},
    {"MATERIAL_SPECULAR", kWord, Values<"*MATERIAL_SPECULAR %f %f %f">(), C::kAlways,
     SetMaterialColour<&D3DMATERIAL8::Specular>},
    {"BITMAP", kBlank, kWhole, C::kAlways, LoadBitmap},
    {"GEOMOBJECT", kWord, kWhole, C::kAlways, MakeObject},
    {"NODE_NAME", kBlank, kWhole, C::kAlways, SetNodeName},
    {"TM_POS", kBlank, Values<"*TM_POS %f %f %f">(), C::kAlways, SetPosition},
    {"TM_SCALE", kBlank, Values<"*TM_SCALE %f %f %f">(), C::kAlways, SetScale},
    {"TM_ROTAXIS", kBlank, Values<"*TM_ROTAXIS %f %f %f">(), C::kAlways, SetRotationAxis},
    {"TM_ROTANGLE", kBlank, Values<"*TM_ROTANGLE %f">(), C::kAlways, SetRotationAngle},
    {"MESH_NUMVERTEX", kWord, Values<"*MESH_NUMVERTEX %u">(), C::kAlways, SetVertexCount},
    {"MESH_NUMFACES", kBlank, Values<"*MESH_NUMFACES %u">(), C::kAlways, MakeMeshTables},
    {"MESH_VERTEX", kBlank, Values<"*MESH_VERTEX %u %f %f %f">(), C::kAlways, SetVertex},
    {"MESH_FACE", kBlank, Values<"*MESH_FACE %u: A: %u B: %u C: %u AB: %u BC: %u CA: %u">(), C::kAlways, SetFace},
    {"MESH_NUMTVERTEX", kBlank, Values<"*MESH_NUMTVERTEX %u">(), C::kAlways, MakeTexVertexTable},
    {"MESH_TVERT", kBlank, Values<"*MESH_TVERT %u %f %f %f">(), C::kAlways, SetTexVertex},
    {"MESH_TFACE", kBlank, Values<"*MESH_TFACE %u %u %u %u">(), C::kAlways, SetTexFace},
    {"MATERIAL_REF", kBlank, Values<"*MATERIAL_REF %u">(), C::kAlways, SetMaterialRef},
    {"WIREFRAME_COLOR", kBlank, kWhole, C::kAlways, SetNoMaterial},
    {"CONTROL_ROT_TCB", kBlank, kWhole, C::kAlways, OpenBlock<1>},
    {"CONTROL_ROT_TRACK", kBlank, kWhole, C::kAlways, OpenBlock<1>},
    {"CONTROL_ROT_SAMPLE", kBlank, Values<"*CONTROL_ROT_SAMPLE %u %f %f %f %f">(), C::kAlways, AddRotationKey<false>},
    {"CONTROL_TCB_ROT_KEY", kBlank, Values<"*CONTROL_TCB_ROT_KEY %u %f %f %f %f %f %f %f %f %f">(), C::kAlways,
     AddRotationKey<true>},
    {"}", kWord, kWhole, C::kRotationBlockOpen, CloseBlock},
    {"CONTROL_POS_TCB", kBlank, kWhole, C::kAlways, OpenBlock<2>},
    {"CONTROL_POS_TRACK", kBlank, kWhole, C::kAlways, OpenBlock<2>},
    {"CONTROL_POS_SAMPLE", kBlank, Values<"*CONTROL_POS_SAMPLE %u %f %f %f">(), C::kAlways, AddPositionKey<false>},
    {"CONTROL_TCB_POS_KEY", kBlank, Values<"*CONTROL_TCB_POS_KEY %u %f %f %f %f %f %f %f %f">(), C::kAlways,
     AddPositionKey<true>},
    {"}", kWord, kWhole, C::kPositionBlockOpen, CloseBlock},
    {"CONTROL_SCALE_TCB", kBlank, kWhole, C::kAlways, OpenBlock<3>},
    {"CONTROL_TCB_SCALE_KEY", kBlank, Values<"*CONTROL_TCB_SCALE_KEY %u %f %f %f %f %f %f %f %f %f %f %f">(),
     C::kAlways, AddScaleKey},
    {"}", kWord, kWhole, C::kScaleBlockOpen, CloseBlock},
    {"MESH_MTLID", kBlank, kWhole, C::kNever, nullptr},
};
constexpr int kRowCount = int(std::size(kRows));
static_assert(kRowCount <= 64, "a line's matches are a 64-bit set");

constexpr int RowOf(const char* text) {
    for (int r = 0; r < kRowCount; ++r) {
        const char* a = kRows[r].text;
        int i = 0;
        while (a[i] && a[i] == text[i]) ++i;
        if (a[i] == text[i]) return r;
    }
    return -1;
}
constexpr int kMaterialIdRow = RowOf("MESH_MTLID");

// ---- Finding the rows' texts in a line -------------------------------------------------------
// Every text but "}" follows a '*'. The bytes after a '*' are looked up by their first eight (or,
// for the texts of seven bytes, seven) in a hash table without collisions, whose slot holds the
// first row beginning with them; each row is compared as three masked eight-byte words, blank
// included.

constexpr uint64_t Bit(int row) { return uint64_t(1) << row; }

struct TextWords {
    uint64_t word[3] = {};  // the text and its blank, little-endian, zero past its end
    uint64_t mask[3] = {};
    int length = 0;
};

constexpr TextWords WordsOf(const AseKeyword& row) {
    TextWords t;
    int n = 0;
    while (row.text[n]) ++n;
    t.length = n + (row.blank ? 1 : 0);
    for (int i = 0; i < t.length; ++i) {
        uint64_t c = i < n ? uint64_t(uint8_t(row.text[i])) : uint64_t(' ');
        t.word[i / 8] |= c << (8 * (i % 8));
        t.mask[i / 8] |= uint64_t(0xFF) << (8 * (i % 8));
    }
    return t;
}

constexpr int kSlotBits = 8;
constexpr int kSlotCount = 1 << kSlotBits;
constexpr uint64_t kSevenBytes = 0x00FFFFFFFFFFFFFFull;

// One first word and the first of its rows, with what decides that row after the first word.
// An empty slot has key 0 and no row, so that a word of zeros finds nothing in it.
struct Slot {
    uint64_t key = 0;
    uint64_t word1 = 0, mask1 = 0, word2 = 0, mask2 = 0;
    uint64_t bit = 0;
    uint8_t more = 0, moreCount = 0;  // the group's other rows, in TextIndex::rows
};

struct TextIndex {
    uint64_t multiplier = 0;  // the hash's, chosen so that no two first words share a slot
    Slot slots[kSlotCount] = {};
    uint8_t rows[kRowCount] = {};
    TextWords words[kRowCount] = {};
    uint64_t closeRows = 0;  // rows of "}"
    bool perfect = false;
};

constexpr int SlotOf(uint64_t key, uint64_t multiplier) { return int((key * multiplier) >> (64 - kSlotBits)); }

// The key lines (*CONTROL_..._SAMPLE, *CONTROL_TCB_..._KEY), which most lines of an animated file
// are: within a group they are compared first.
constexpr bool IsKeyLine(const AseKeyword& row) {
    auto endsWith = [](const char* text, const char* tail) {
        int n = 0, m = 0;
        while (text[n]) ++n;
        while (tail[m]) ++m;
        if (n < m) return false;
        for (int i = 0; i < m; ++i)
            if (text[n - m + i] != tail[i]) return false;
        return true;
    };
    return endsWith(row.text, "_SAMPLE") || endsWith(row.text, "_KEY");
}

constexpr TextIndex BuildIndex() {
    TextIndex index;
    uint64_t keys[kRowCount] = {};
    int keyCount = 0;
    for (int r = 0; r < kRowCount; ++r) {
        index.words[r] = WordsOf(kRows[r]);
        if (kRows[r].text[0] == '}') {
            index.closeRows |= Bit(r);
            continue;
        }
        uint64_t key = index.words[r].word[0];
        bool known = false;
        for (int k = 0; k < keyCount; ++k) known = known || keys[k] == key;
        if (!known) keys[keyCount++] = key;
    }
    // The first multiplier of a fixed sequence under which every first word has a slot of its own.
    for (uint64_t trial = 0; trial < 100000 && !index.perfect; ++trial) {
        uint64_t multiplier = 0x9E3779B97F4A7C15ull + 2 * trial * 0xD6E8FEB86659FD93ull;
        bool taken[kSlotCount] = {};
        bool clash = false;
        for (int k = 0; k < keyCount && !clash; ++k) {
            int s = SlotOf(keys[k], multiplier);
            clash = taken[s];
            taken[s] = true;
        }
        if (!clash) index.multiplier = multiplier, index.perfect = true;
    }
    int placed = 0;
    for (int k = 0; k < keyCount; ++k) {
        Slot& slot = index.slots[SlotOf(keys[k], index.multiplier)];
        slot.key = keys[k];
        // The group's rows, key lines first, then in table order.
        int group[kRowCount] = {};
        int size = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int r = 0; r < kRowCount; ++r)
                if (kRows[r].text[0] != '}' && index.words[r].word[0] == keys[k] && IsKeyLine(kRows[r]) == (pass == 0))
                    group[size++] = r;
        const TextWords& first = index.words[group[0]];
        slot.word1 = first.word[1], slot.mask1 = first.mask[1];
        slot.word2 = first.word[2], slot.mask2 = first.mask[2];
        slot.bit = Bit(group[0]);
        slot.more = uint8_t(placed);
        slot.moreCount = uint8_t(size - 1);
        for (int i = 1; i < size; ++i) index.rows[placed++] = uint8_t(group[i]);
    }
    return index;
}

constexpr TextIndex kIndex = BuildIndex();
static_assert(kIndex.perfect, "the hash gives every first word a slot of its own");

// MatchAt's second lookup finds the texts of seven bytes by their blank, and every other text
// has eight bytes or more; and no row's text (blank included) begins another's, so that the
// first row of a group that matches is the only one.
constexpr bool TextsAreMatchable() {
    for (int r = 0; r < kRowCount; ++r) {
        if (kRows[r].text[0] == '}') continue;
        int length = kIndex.words[r].length;
        if (length < 7 || (length == 7 && !kRows[r].blank)) return false;
        for (int q = 0; q < kRowCount; ++q) {
            if (q == r || kRows[q].text[0] == '}' || kIndex.words[q].length < length) continue;
            bool begins = true;
            for (int w = 0; w < 3; ++w)
                begins = begins && (kIndex.words[q].word[w] & kIndex.words[r].mask[w]) == kIndex.words[r].word[w];
            if (begins) return false;
        }
    }
    return true;
}
static_assert(TextsAreMatchable(), "a text of fewer than eight bytes needs another lookup in MatchAt");

uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The row whose text begins at word (just after a '*'), as a bit; 0 when none does.
[[gnu::always_inline]] inline uint64_t MatchAt(const char* word) {
    uint64_t w0 = Load64(word);
    const Slot* slot = &kIndex.slots[SlotOf(w0, kIndex.multiplier)];
    if (slot->key != w0) {
        // The texts of seven bytes end with their blank in the seventh.
        slot = &kIndex.slots[SlotOf(w0 & kSevenBytes, kIndex.multiplier)];
        if (slot->key != (w0 & kSevenBytes)) return 0;
    }
    uint64_t w1 = Load64(word + 8), w2 = Load64(word + 16);
    if ((w1 & slot->mask1) == slot->word1 && (w2 & slot->mask2) == slot->word2) return slot->bit;
    for (int i = slot->more; i < slot->more + slot->moreCount; ++i) {
        int row = kIndex.rows[i];
        const TextWords& t = kIndex.words[row];
        if ((w1 & t.mask[1]) == t.word[1] && (w2 & t.mask[2]) == t.word[2]) return Bit(row);
    }
    return 0;
}

// For each row whose format begins with the literal '*' and its own text: that literal's length.
struct KeywordLiterals {
    uint8_t length[kRowCount] = {};
    constexpr uint8_t operator[](int row) const { return length[row]; }
};

constexpr KeywordLiterals FindKeywordLiterals() {
    KeywordLiterals literals;
    for (int r = 0; r < kRowCount; ++r) {
        if (!kRows[r].values.format || !kRows[r].values.scanAfterLiteral) continue;
        const ValueFormat& f = *kRows[r].values.format;
        if (f.items[0].offset != 0) continue;
        const char* text = kRows[r].text;
        int n = 0;
        while (text[n]) ++n;
        bool same = f.items[0].length == n + 1 && f.text[0] == '*';
        for (int i = 0; same && i < n; ++i) same = f.text[1 + i] == text[i];
        if (same) literals.length[r] = uint8_t(n + 1);
    }
    return literals;
}

// Made when the program starts, not at compile time: GCC does not fold the rows' format pointers
// against null under the sanitizers, and the table is only read at run time.
const KeywordLiterals kKeywordLiterals = FindKeywordLiterals();

constexpr uint64_t RowsWith(AseCondition condition) {
    uint64_t rows = 0;
    for (int r = 0; r < kRowCount; ++r)
        if (kRows[r].condition == condition) rows |= Bit(r);
    return rows;
}

constexpr uint64_t kAlwaysRows = RowsWith(C::kAlways);
constexpr uint64_t kNoCameraRows = RowsWith(C::kNoCameraYet);
constexpr uint64_t kCameraNodeRows = RowsWith(C::kCameraNodes);
constexpr uint64_t kCameraAnimationRows = RowsWith(C::kCameraAnimation);
constexpr uint64_t kBlockRows[4] = {0, RowsWith(C::kRotationBlockOpen), RowsWith(C::kPositionBlockOpen),
                                    RowsWith(C::kScaleBlockOpen)};

uint64_t AllowedRows(const Scene& scene) {
    uint64_t rows = kAlwaysRows;
    uint32_t camera = scene.cameraState;
    if (camera == 0) rows |= kNoCameraRows;
    if (camera == 1 || camera == 2) rows |= kCameraNodeRows;
    if (camera == 3 || camera == 4) rows |= kCameraAnimationRows;
    if (scene.controlState <= 3) rows |= kBlockRows[scene.controlState];
    return rows;
}

}  // namespace

namespace {

// A '*' or '}' of the line at p.
[[gnu::always_inline]] inline void NoteMark(AseKeywords& found, const char* line, const char* p) {
    if (*p == '*') {
        uint64_t row = MatchAt(p + 1);
        if (row == Bit(kMaterialIdRow) && !found.materialId) found.materialId = p;
        if (p == line) found.startRow = row;
        found.rows |= row;
    } else {
        found.rows |= kIndex.closeRows;
    }
}

}  // namespace

AseKeywords FindAseKeywords(const char* line) {
    AseKeywords found;
#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
    const char* p = line;
    for (;;) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}'))),
            _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        unsigned mask = unsigned(_mm_movemask_epi8(special));
        if (mask == 0) {
            p += 16;
            continue;
        }
        p += std::countr_zero(mask);
        if (*p == '\0') break;
        NoteMark(found, line, p);
        ++p;
    }
    found.length = size_t(p - line);
    return found;
#else
    // Eight bytes at a time: the lowest flagged byte is exact (higher ones may be false alarms).
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    constexpr uint64_t kStars = kOnes * uint8_t('*'), kBraces = kOnes * uint8_t('}');
    auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const char* p = line;
    for (;;) {
        uint64_t word = Load64(p);
        uint64_t special = zeroBytes(word) | zeroBytes(word ^ kStars) | zeroBytes(word ^ kBraces);
        if (special == 0) {
            p += 8;
            continue;
        }
        p += std::countr_zero(special) >> 3;
        if (*p == '\0') break;
        NoteMark(found, line, p);
        ++p;
    }
    found.length = size_t(p - line);
    return found;
#endif
}

[[gnu::always_inline]] inline AseLineScan CutLine(char* text, const char* end) {
    AseLineScan scan{};
    char* p = text;
#if defined(__SSE2__) && !defined(PELMO_NO_SIMD)
    // Past the leading tabs, sixteen bytes at a time.
    for (;; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned tabs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
        if (tabs != 0xFFFF) {
            p += std::countr_zero(~tabs);
            break;
        }
    }
    scan.content = p;
    // Its '*' and '}' up to its line break or first zero byte (the padding's, at the latest):
    // one mask of the four bytes per sixteen, which most blocks after the first do not hold.
    const __m128i breakByte = _mm_set1_epi8('\n'), star = _mm_set1_epi8('*'), brace = _mm_set1_epi8('}');
    const __m128i zero = _mm_setzero_si128();
    char* stop;
    for (char* block = p;; block += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        unsigned special = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, breakByte), _mm_cmpeq_epi8(bytes, zero)),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, star), _mm_cmpeq_epi8(bytes, brace)))));
        for (; special; special &= special - 1) {
            char* at = block + std::countr_zero(special);
            if (*at == '\n' || *at == '\0') {
                stop = at;
                goto found;
            }
            NoteMark(scan.keywords, p, at);
        }
    }
found:
#else
    while (*p == '\t') ++p;
    scan.content = p;
    char* stop = p;
    for (; *stop != '\n' && *stop != '\0'; ++stop)
        if (*stop == '*' || *stop == '}') NoteMark(scan.keywords, p, stop);
#endif
    // A zero byte inside the line ends its content; its line break is still to be found.
    char* lineBreak = stop;
    if (*stop == '\0')
        lineBreak = stop < end ? static_cast<char*>(std::memchr(stop, '\n', size_t(end - stop))) : nullptr;
    char* contentEnd = lineBreak ? lineBreak : const_cast<char*>(end);
    if (contentEnd > text && contentEnd[-1] == '\r') --contentEnd;
    if (stop < contentEnd) contentEnd = stop;
    scan.keywords.length = contentEnd > p ? size_t(contentEnd - p) : 0;
    scan.next = lineBreak ? lineBreak + 1 : nullptr;
    return scan;
}

// A row decided with its table row's scanner and action inline: the rows that most lines of
// animated and meshed files are, which HandleLine takes without the calls through the table.
template <int index, auto action = kRows[index].action>
[[gnu::always_inline]] inline HRESULT TakeRow(Scene& scene, const char* line, const AseKeywords& keywords) {
    constexpr ValueFormat format = *kRows[index].values.format;
    ScanValue values[format.valueCount];
    bool atStart = keywords.startRow == Bit(index) && kKeywordLiterals[index] > 0;
    int got = atStart ? ScanFixed<format, 1>(line + kKeywordLiterals[index], values) : ScanFixed<format>(line, values);
    if (got < format.valueCount) return E_FAIL;
    return action(scene, {line, values, keywords.materialId});
}

constexpr int kVertexRow = RowOf("MESH_VERTEX"), kFaceRow = RowOf("MESH_FACE");
constexpr int kRotationSampleRow = RowOf("CONTROL_ROT_SAMPLE"), kPositionSampleRow = RowOf("CONTROL_POS_SAMPLE");

[[gnu::always_inline]] inline HRESULT HandleLine(Scene& scene, const char* line, const AseKeywords& keywords) {
    if (keywords.rows == 0) return S_OK;
    uint64_t rows = keywords.rows & AllowedRows(scene);
    if (rows == 0) return S_OK;
    int index = std::countr_zero(rows);
    if (index == kRotationSampleRow) return TakeRow<kRotationSampleRow>(scene, line, keywords);
    if (index == kFaceRow) return TakeRow<kFaceRow>(scene, line, keywords);
    if (index == kPositionSampleRow) return TakeRow<kPositionSampleRow>(scene, line, keywords);
    if (index == kVertexRow) return TakeRow<kVertexRow>(scene, line, keywords);
    const AseKeyword& row = kRows[index];
    ScanValue values[ValueFormat::kMaxValues];
    if (row.values.format) {
        // A keyword found at the line's start has matched its format's first literal already.
        bool atStart = keywords.startRow == Bit(index) && kKeywordLiterals[index] > 0;
        int got = atStart ? row.values.scanAfterLiteral(line + kKeywordLiterals[index], values)
                          : row.values.scan(line, values);
        if (got < row.values.format->valueCount) return E_FAIL;
    }
    return row.action(scene, {line, values, keywords.materialId});
}

AseLineScan ScanAseLine(char* text, const char* end) { return CutLine(text, end); }

HRESULT HandleAseLine(Scene& scene, const char* line, const AseKeywords& keywords) {
    return HandleLine(scene, line, keywords);
}

// One function, so that the cutting, the trace and the handling of a line are made in one place.
HRESULT ReadAseLines(Scene& scene, SceneText& text, TraceLog& log) {
    HRESULT result = S_OK;
    for (bool first = true;; first = false) {
        AseLineScan line = CutLine(text.buffer.get() + text.begin, text.buffer.get() + text.end);
        if (!line.next) {
            // No line break in what was read: read on and cut the line again, or end with the
            // file's last line (an empty file is one empty line).
            bool more = false;
            if (FAILED(result = ReadMoreSceneText(text, &more))) break;
            if (more) continue;
            if (text.begin == text.end && !first) break;
            line.next = text.buffer.get() + text.end;
        }
        text.begin = size_t(line.next - text.buffer.get());
        line.content[line.keywords.length] = '\0';
        WriteTraceLine(log, line.content, line.keywords.length, text.bufferOffset + text.begin);
        if (FAILED(result = HandleLine(scene, line.content, line.keywords))) break;
    }
    return result;
}
