// The inspection's JSON text: header, materials, objects with their meshes and matrices, camera.
#include "tools/pelmo-inspect/inspect_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/api/result_names.h"
#include "scene/line_name.h"
#include "tools/pelmo-inspect/json_text.h"

namespace {

// Writes one material as a JSON object. Sub-materials are written by a recursive call with withId
// set, which gives their id in place of a subMaterials list, so the nesting stops after one level.
void WriteMaterial(JsonText& json, const Material& m, bool withId) {
    const D3DMATERIAL8& d = m.material;
    json.Raw("{\"name\": ");
    json.Text(LineName(m.name).str());
    json.Raw(", \"diffuse\": ");
    // Reads r, g and b, which lie next to each other in the colour struct; the alpha after them is
    // left out.
    json.Floats(&d.Diffuse.r, 3);
    json.Raw(", \"ambient\": ");
    json.Floats(&d.Ambient.r, 3);
    json.Raw(", \"specular\": ");
    json.Floats(&d.Specular.r, 3);
    json.Raw(", \"texture\": ");
    // The name appears here only when a texture object is present, while textureFile below gives
    // it in either case. A null here beside a name there means a texture that was named but not
    // loaded.
    if (m.texture)
        json.Text(m.textureFile.str());
    else
        json.Raw("null");
    json.Raw(", \"textureFile\": ");
    if (!m.textureFile.Empty())
        json.Text(m.textureFile.str());
    else
        json.Raw("null");
    if (withId) {
        json.Raw(", \"id\": ");
        json.Unsigned(m.id);
    } else {
        json.Raw(", \"subMaterials\": [");
        for (uint32_t i = 0; i < m.subMaterialCount && m.subMaterials; ++i) {
            if (i) json.Raw(", ");
            WriteMaterial(json, m.subMaterials[i], true);
        }
        json.Raw("]");
    }
    json.Raw("}");
}

void WriteTrackCount(JsonText& json, bool present, int32_t keyCount) {
    // null means no track, and 0 a track without keys. A negative count is written as 0, since the
    // conversion to uint64_t would turn -1 into 18446744073709551615.
    if (present)
        json.Unsigned(uint64_t(keyCount < 0 ? 0 : keyCount));
    else
        json.Raw("null");
}

// fmin(low, x) and fmax(high, x) for an x that is not NaN, the C library's call only where the
// two are equal (its choice between -0 and +0 is the platform's own).
float Lower(float low, float x) { return x < low ? x : x == low ? std::fmin(low, x) : low; }
// A NaN x fails both comparisons and leaves high as it was; WriteMesh tracks NaN separately for
// this reason.
float Higher(float high, float x) { return x > high ? x : x == high ? std::fmax(high, x) : high; }

// The mesh's attribute histogram and vertex bounds, read back through its locks. A NaN in a
// coordinate makes that bound NaN, so that a NaN vertex shows in the bounds (fmin and fmax would
// pass over it); the other vertices' coordinates are folded with fmin and fmax.
void WriteMesh(JsonText& json, GeomObject& object) {
    // The text written here begins with a comma, so it must follow another member of an open JSON
    // object. Without a mesh, or when a lock fails, the histogram stays empty or the bounds are
    // null, and both members are still written. The map keeps the ids in ascending order.
    std::map<DWORD, uint64_t> histogram;
    bool haveBounds = false;
    Vector3 low, high;
    if (ID3DXMesh* mesh = object.mesh) {
        DWORD faces = mesh->GetNumFaces();
        DWORD* attributes = nullptr;
        if (SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
            // Counted by runs of one id, as meshes hold their faces.
            for (DWORD f = 0, end; f < faces; f = end) {
                // Moves end to the first face with another id. The ids 0, 0, 0, 2, 2, 0 add 3 to
                // id 0, 2 to id 2 and 1 to id 0, giving 4 and 2.
                for (end = f + 1; end < faces && attributes[end] == attributes[f];) ++end;
                histogram[attributes[f]] += end - f;
            }
            mesh->UnlockAttributeBuffer();
        }
        BYTE* vertices = nullptr;
        UINT stride = FvfStride(mesh->GetFVF());
        DWORD count = mesh->GetNumVertices();
        // The first vertex is read before the loop, so there must be at least one, and each must
        // have the 12 bytes of a position.
        if (count > 0 && stride >= 12 && SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices))) {
            float lowest[3], highest[3];
            // Starting from vertex 0 avoids an invented starting bound. If that vertex has a NaN
            // the bound never leaves it, which agrees with the result set after the loop.
            std::memcpy(lowest, vertices, sizeof(lowest));
            std::memcpy(highest, vertices, sizeof(highest));
            bool nan[3] = {false, false, false};
            for (DWORD v = 0; v < count; ++v) {
                float p[3];
                std::memcpy(p, vertices + size_t(v) * stride, sizeof(p));
                for (int k = 0; k < 3; ++k) {
                    // Once set, the flag stays set for its axis alone: a NaN in x leaves the
                    // bounds of y and z usable.
                    nan[k] = nan[k] || std::isnan(p[k]);
                    lowest[k] = Lower(lowest[k], p[k]);
                    highest[k] = Higher(highest[k], p[k]);
                }
            }
            for (int k = 0; k < 3; ++k)
                if (nan[k]) lowest[k] = highest[k] = std::nanf("");
            low = {lowest[0], lowest[1], lowest[2]};
            high = {highest[0], highest[1], highest[2]};
            haveBounds = true;
            mesh->UnlockVertexBuffer();
        }
    }
    json.Raw(", \"attributes\": {");
    bool first = true;
    for (const auto& [id, faces] : histogram) {
        if (!first) json.Raw(", ");
        first = false;
        // JSON member names must be strings, so the id is written as text.
        json.Text(std::to_string(id));
        json.Raw(": ");
        json.Unsigned(faces);
    }
    json.Raw("}, \"bounds\": ");
    if (haveBounds) {
        json.Raw("[");
        json.Vec(low);
        json.Raw(", ");
        json.Vec(high);
        json.Raw("]");
    } else {
        json.Raw("null");
    }
}

}  // namespace

void EvaluateInspection(Scene& scene, SceneCamera& camera, Inspection& inspection) {
    // The object matrices after Animate, the camera after Apply.
    inspection.matrices.assign(scene.objectCount, {});
    inspection.views.clear();
    inspection.cameraPresent = camera.cameraNode && camera.targetNode;
    // Each pass adds one matrix per object and, with a camera, one view, so position k in these
    // lists belongs to times[k]. Scene and camera are left at the last time.
    for (float t : inspection.times) {
        scene.Animate(t);
        camera.Apply(t);
        for (uint32_t i = 0; i < scene.objectCount; ++i)
            inspection.matrices[i].push_back(scene.objects[i]->transform.matrix);
        // Without a camera views stays empty, and the JSON shows an empty list.
        if (inspection.cameraPresent)
            inspection.views.emplace_back(camera.cameraNode->transform.position, camera.targetNode->transform.position);
    }
}

// EvaluateInspection must have run on this scene with the same times, because the matrices are
// indexed below by object and time without a check. The scene is not const since WriteMesh locks
// the meshes.
std::string InspectionJson(Scene& scene, const Inspection& inspection) {
    const std::vector<std::pair<Vector3, Vector3>>& views = inspection.views;
    size_t timeCount = inspection.times.size();
    JsonText json;
    char code[16];
    // The cast makes a failure code, negative as an HRESULT, print as its eight hex digits, such
    // as 0x80004005.
    std::snprintf(code, sizeof(code), "0x%08x", static_cast<unsigned>(inspection.result));
    json.Raw("{\n  \"result\": ");
    json.Text(code);
    json.Raw(", \"resultName\": ");
    if (const char* name = ResultName(inspection.result))
        json.Text(name);
    else
        json.Raw("null");
    json.Raw(", \"textures\": ");
    json.Raw(inspection.texturesSkipped ? "\"skipped\"" : "\"loaded\"");
    json.Raw(",\n  \"times\": ");
    json.Floats(inspection.times.data(), int(timeCount));
    json.Raw(",\n  \"header\": {\"firstFrame\": ");
    json.Unsigned(scene.firstFrame);
    json.Raw(", \"lastFrame\": ");
    json.Unsigned(scene.lastFrame);
    json.Raw(", \"frameSpeed\": ");
    json.Unsigned(scene.frameSpeed);
    json.Raw(", \"ticksPerFrame\": ");
    json.Unsigned(scene.ticksPerFrame);
    json.Raw(", \"ambient\": ");
    json.Floats(&scene.ambient.r, 4);
    json.Raw("},\n  \"materials\": [");
    for (uint32_t i = 0; i < scene.materialCount && scene.materials; ++i) {
        json.Raw(i ? ",\n    " : "\n    ");
        WriteMaterial(json, scene.materials[i], false);
    }
    // The closing bracket gets its own line only after entries, so an empty list is written as [].
    json.Raw(scene.materialCount ? "\n  ],\n  \"objects\": [" : "],\n  \"objects\": [");
    for (uint32_t i = 0; i < scene.objectCount; ++i) {
        GeomObject& object = *scene.objects[i];
        const NodeTransform& t = object.transform;
        json.Raw(i ? ",\n    " : "\n    ");
        json.Raw("{\"name\": ");
        json.Text(LineName(object.name).str());
        // These two counts are the object's own fields, while the attribute histogram comes from
        // the mesh itself, so the output can show a difference between them.
        json.Raw(", \"faceCount\": ");
        json.Unsigned(object.faceCount);
        json.Raw(", \"vertexCount\": ");
        json.Unsigned(object.vertexCount);
        json.Raw(", \"materialRef\": ");
        json.Unsigned(object.materialRef);
        json.Raw(", \"tracks\": {\"pos\": ");
        WriteTrackCount(json, t.hasPosTrack, t.posTrack.keyCount);
        json.Raw(", \"rot\": ");
        WriteTrackCount(json, t.hasRotTrack, t.rotTrack.keyCount);
        json.Raw(", \"scale\": ");
        WriteTrackCount(json, t.hasScaleTrack, t.scaleTrack.keyCount);
        json.Raw("}, \"hasMesh\": ");
        json.Raw(object.mesh ? "true" : "false");
        WriteMesh(json, object);
        json.Raw(", \"at\": [");
        for (size_t k = 0; k < timeCount; ++k) {
            if (k) json.Raw(", ");
            // The sixteen floats from _11 to _44 lie in one block and are written row by row.
            json.Floats(&inspection.matrices[i][k]._11, 16);
        }
        json.Raw("]}");
    }
    json.Raw(scene.objectCount ? "\n  ],\n  \"camera\": {\"present\": " : "],\n  \"camera\": {\"present\": ");
    json.Raw(inspection.cameraPresent ? "true" : "false");
    json.Raw(", \"at\": [");
    // Runs over the views and not the times, as there are none without a camera.
    for (size_t k = 0; k < views.size(); ++k) {
        json.Raw(k ? ", " : "");
        json.Raw("{\"eye\": ");
        json.Vec(views[k].first);
        json.Raw(", \"target\": ");
        json.Vec(views[k].second);
        json.Raw("}");
    }
    json.Raw("]},\n  \"nonFinite\": ");
    // Read from json after the numbers above have been written, so this member has to stay at the
    // end.
    json.Unsigned(json.nonFinite);
    json.Raw("\n}\n");
    return json.out;
}
