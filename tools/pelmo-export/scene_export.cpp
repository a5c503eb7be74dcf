// ExportScene: the materials (with their textures), each object's mesh and node, the camera and
// its target, then the animation (animation_export.cpp).
#include "tools/pelmo-export/scene_export.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "scene/line_name.h"
#include "tools/pelmo-export/animation_export.h"
#include "tools/pelmo-export/gltf_space.h"
#include "tools/pelmo-export/texture_image.h"

namespace fs = std::filesystem;

namespace {

// A URI reference for a relative path: bytes other than unreserved characters and '/' escaped.
std::string UriPath(const std::string& path) {
    // The loop takes unsigned char because isalnum is undefined for negative values, and because a
    // negative char would widen to FFFFFFxx under %02X. A space becomes %20 and the byte 0xE9
    // becomes %E9; '/' passes through, so folders stay separate segments.
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            // Room for '%', two hex digits and the terminating zero.
            char buffer[4];
            std::snprintf(buffer, sizeof(buffer), "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// Clamps to 0..1, the range glTF allows for a colour factor: 1.7 gives 1 and -0.2 gives 0. The
// finite test comes first, so an infinity gives 0 and not 1.
float Unit(float value) { return std::isfinite(value) ? std::fmin(1.0f, std::fmax(0.0f, value)) : 0.0f; }

// Holds the state of a single export. Run writes the materials first and records their glTF
// indices in the tables below; the meshes look those indices up, and the nodes refer to the
// meshes. Nodes come next, then the camera pair, and the animation last, since it needs the node
// indices. The scene, camera, options, place and document are held by reference and must outlive
// the object. Run is meant for one call: a second would append to the same tables again.
class Exporter {
public:
    Exporter(Scene& scene, SceneCamera& camera, IDirect3DDevice8* device, const ExportOptions& options,
             const ExportPlace& place, GltfDocument& document)
        : scene_(scene), camera_(camera), device_(device), options_(options), place_(place), doc_(document) {}

    ExportResult Run();

private:
    void Warn(const std::string& text) { result_.warnings.push_back(text); }
    int AddMaterial(const Material& material, const std::string& fallbackName);
    int WhiteMaterial();
    int TextureFor(const std::string& path, const std::string& materialName);
    int MaterialOf(const GeomObject& object, DWORD attribute) const;
    int AddMesh(GeomObject& object, const std::string& name);
    GltfJson NodeOf(const NodeTransform& transform, const std::string& name);

    Scene& scene_;
    SceneCamera& camera_;
    IDirect3DDevice8* device_;
    const ExportOptions& options_;
    const ExportPlace& place_;
    GltfDocument& doc_;
    ExportResult result_;
    // Filled in the order of scene_.materials, so an object's materialRef indexes it directly.
    std::vector<int> topMaterials_;         // glTF material of each scene material
    // Keyed by the id alone, without the parent material, so the lookup relies on ids being
    // distinct across the scene.
    std::map<uint32_t, int> subMaterials_;  // glTF material of each sub-material id
    // Stays -1 until WhiteMaterial appends the material. MaterialOf only reads it, and a -1 there
    // would count as not drawn.
    int white_ = -1;
    // The key is the path as the material gives it, so two spellings of one file are two entries.
    std::map<std::string, int> textures_;  // glTF texture of each file, -1 when it gave none
    // Names already given to converted textures in this export; textures from different folders
    // can share a stem.
    std::set<std::string> sideNames_;
};

int Exporter::TextureFor(const std::string& path, const std::string& materialName) {
    // A failed file is found here too, as -1, so it is read and warned about once, under the name
    // of the first material that used it.
    auto known = textures_.find(path);
    if (known != textures_.end()) return known->second;
    // The entry is made and set to -1 before the file is read, so the early return below leaves
    // the failure recorded. References into a std::map survive later insertions, which lets the
    // success path assign through index at the end.
    int& index = textures_[path];
    index = -1;
    TextureImage image = ReadTextureImage(device_, path);
    if (!image.error.empty()) {
        Warn("texture '" + path + "' of material '" + materialName + "' " + image.error +
             "; the material keeps its colour");
        return -1;
    }
    GltfJson gltfImage = {{"name", fs::path(path).filename().string()}};
    // A .glb carries the image bytes in its own buffer. glTF requires mimeType with a bufferView,
    // as there is no file name to tell the format from.
    if (place_.glb) {
        gltfImage["bufferView"] = doc_.AddView(image.bytes.data(), image.bytes.size(), 0);
        gltfImage["mimeType"] = image.mimeType;
    } else if (image.converted) {
        // With the stem "demo", "a/wall.bmp" gives "demo_wall.png"; a later "b/wall.dds" finds
        // that name taken and gives "demo_wall_2.png". Only names from this export are compared,
        // not files already on disk.
        std::string base = place_.stem + "_" + fs::path(path).stem().string();
        std::string name = base + ".png";
        for (int n = 2; sideNames_.count(name); ++n) name = base + "_" + std::to_string(n) + ".png";
        sideNames_.insert(name);
        // The file is only recorded here, not written. Its path includes the output folder, while
        // the URI is the bare name, because a .gltf resolves URIs from its own folder. The bytes
        // are moved out, so image.bytes must not be used after this.
        result_.sideFiles.push_back({place_.folder + name, std::move(image.bytes)});
        gltfImage["uri"] = UriPath(name);
    } else {
        // An unconverted PNG or JPEG is referred to where it lies, by its path from the output
        // folder. With the folder "out/" and the texture "tex/a.png", both under the working
        // folder, the URI is "../tex/a.png". The error_code overloads keep fs::absolute from
        // throwing.
        std::error_code ec;
        fs::path from = fs::absolute(place_.folder.empty() ? fs::path(".") : fs::path(place_.folder), ec);
        fs::path relative = fs::absolute(path, ec).lexically_normal().lexically_relative(from.lexically_normal());
        // lexically_relative gives an empty path when no relative way exists, as between two drive
        // letters; the absolute path is used then. generic_string gives the forward slashes a URI
        // needs.
        gltfImage["uri"] =
            UriPath(relative.empty() ? fs::absolute(path, ec).generic_string() : relative.generic_string());
    }
    int imageIndex = doc_.Append("images", std::move(gltfImage));
    ++result_.images;
    // The image is appended first because the texture refers to it by index. Assigning through the
    // reference also replaces the -1 in textures_.
    index = doc_.Append("textures", GltfJson{{"source", imageIndex}});
    return index;
}

int Exporter::AddMaterial(const Material& m, const std::string& fallbackName) {
    const D3DMATERIAL8& d = m.material;
    // The name is settled before the texture is read, since TextureFor quotes it in its warning.
    std::string name = LineName(m.name).str();
    if (name.empty()) name = fallbackName;
    // The diffuse colour is clamped because glTF allows only 0..1. Metallic 0 has to be written
    // out, as glTF's default is 1, a full metal.
    GltfJson pbr = {{"baseColorFactor", {Unit(d.Diffuse.r), Unit(d.Diffuse.g), Unit(d.Diffuse.b), 1.0f}},
                    {"metallicFactor", 0.0f},
                    {"roughnessFactor", 1.0f}};
    if (!options_.noTextures && !m.textureFile.Empty()) {
        // With -1 the diffuse factor set above stays, which is what the warning in TextureFor
        // promises.
        int texture = TextureFor(m.textureFile.str(), name);
        if (texture >= 0) {
            // The texture gives the colour, as the demo draws it (texture times white).
            pbr["baseColorFactor"] = {1.0f, 1.0f, 1.0f, 1.0f};
            pbr["baseColorTexture"] = {{"index", texture}};
        }
    }
    GltfJson material = {{"name", name}, {"pbrMetallicRoughness", pbr}};
    // The extension has no properties; an empty object is enough to mark the material unlit.
    if (options_.unlit) material["extensions"] = {{"KHR_materials_unlit", GltfJson::object()}};
    // The source colours as read, before clamping, with the ambient and specular that the
    // metallic-roughness model has no place for.
    material["extras"] = {{"diffuse", {d.Diffuse.r, d.Diffuse.g, d.Diffuse.b}},
                          {"ambient", {d.Ambient.r, d.Ambient.g, d.Ambient.b}},
                          {"specular", {d.Specular.r, d.Specular.g, d.Specular.b}}};
    // Written even when textures are turned off or the file failed, so the reference is not lost.
    if (!m.textureFile.Empty()) material["extras"]["textureFile"] = m.textureFile.str();
    ++result_.materials;
    return doc_.Append("materials", std::move(material));
}

// What the demo draws an object without a material of the table with: plain white.
int Exporter::WhiteMaterial() {
    // Made at the first call and shared afterwards, so a scene whose objects all have a material
    // gets no extra entry.
    if (white_ >= 0) return white_;
    GltfJson material = {
        {"name", "(no material)"},
        {"pbrMetallicRoughness",
         {{"baseColorFactor", {1.0f, 1.0f, 1.0f, 1.0f}}, {"metallicFactor", 0.0f}, {"roughnessFactor", 1.0f}}}};
    if (options_.unlit) material["extensions"] = {{"KHR_materials_unlit", GltfJson::object()}};
    ++result_.materials;
    white_ = doc_.Append("materials", std::move(material));
    return white_;
}

// The glTF material that the faces of this attribute id are drawn with (as Scene::Draw draws the
// subsets), or -1 when the demo does not draw them.
int Exporter::MaterialOf(const GeomObject& object, DWORD attribute) const {
    // With 3 materials and a materialRef of 7, only faces of attribute 7 are drawn, in white. With
    // a materialRef of 1, attribute 1 takes material 1 itself, and another attribute must be the
    // id of one of material 1's sub-materials. AddMesh must have called WhiteMaterial before the
    // first case can give an index.
    if (object.materialRef >= scene_.materialCount) return attribute == object.materialRef ? white_ : -1;
    if (attribute == object.materialRef) return topMaterials_[object.materialRef];
    const Material& m = scene_.materials[object.materialRef];
    // Only the object's own material is searched, so an id belonging to another material's
    // sub-material does not count. The at() finds its key because Run entered the id of each
    // sub-material through this same loop condition.
    for (uint32_t s = 0; s < m.subMaterialCount && m.subMaterials; ++s)
        if (m.subMaterials[s].id == attribute) return subMaterials_.at(m.subMaterials[s].id);
    return -1;
}

// Copies the mesh out through its locks, groups the faces by attribute id and writes one glTF
// primitive for each drawn group. Returns the glTF mesh index, or -1 when the vertices have no
// plain position, a lock fails or no group is left; the caller then keeps the node without a mesh.
int Exporter::AddMesh(GeomObject& object, const std::string& name) {
    ID3DXMesh* mesh = object.mesh;
    DWORD fvf = mesh->GetFVF();
    UINT stride = FvfStride(fvf);
    if (!(fvf & D3DFVF_XYZ)) return -1;
    // Direct3D lays the elements out as position, normal, diffuse, texture coordinates. With a
    // normal and a diffuse colour the coordinates start at 12 + 12 + 4 = 28, with neither at 12.
    // The sum counts on no other element standing before them.
    UINT normalAt = 12, uvAt = 12 + ((fvf & D3DFVF_NORMAL) ? 12 : 0) + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0);
    DWORD vertexCount = mesh->GetNumVertices(), faceCount = mesh->GetNumFaces();
    bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
    BYTE* vertices = nullptr;
    BYTE* indexBytes = nullptr;
    DWORD* attributes = nullptr;
    // The three locks are taken in turn, and each failure releases those already held. The
    // unlocking after the loops runs in the reverse order.
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices))) return -1;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexBytes))) {
        mesh->UnlockVertexBuffer();
        return -1;
    }
    if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
        return -1;
    }
    std::vector<float> positions, normals, uvs;
    size_t nonFinite = 0, noNormal = 0;
    for (DWORD v = 0; v < vertexCount; ++v) {
        const BYTE* vertex = vertices + size_t(v) * stride;
        float p[3];
        std::memcpy(p, vertex, sizeof(p));
        // glTF forbids NaN and infinities in accessor data. The count is of coordinates, not
        // vertices, so a vertex with three bad ones adds 3.
        for (float& c : p)
            if (!std::isfinite(c)) c = 0, ++nonFinite;
        Vector3 point = GltfPoint({p[0], p[1], p[2]});
        positions.insert(positions.end(), {point.x, point.y, point.z});
        if (fvf & D3DFVF_NORMAL) {
            float n[3];
            std::memcpy(n, vertex + normalAt, sizeof(n));
            Vector3 normal = GltfPoint({n[0], n[1], n[2]});
            // Summed in double because the square of a large float would overflow: 1e30 squared
            // does not fit a float but fits a double.
            double length =
                std::sqrt(double(normal.x) * normal.x + double(normal.y) * normal.y + double(normal.z) * normal.z);
            // Fails for a zero length, and for a NaN or infinite component as well; these normals
            // are counted in noNormal, not in nonFinite.
            if (length > 0 && std::isfinite(length)) {
                normal = {float(normal.x / length), float(normal.y / length), float(normal.z / length)};
            } else {
                normal = {0, 1, 0};  // a degenerate face has no normal; glTF needs a unit one
                ++noNormal;
            }
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
        }
        if (fvf & D3DFVF_TEX1) {
            // The coordinates are copied without flipping V, as Direct3D and glTF both put the
            // origin at the top left of the image.
            float uv[2];
            std::memcpy(uv, vertex + uvAt, sizeof(uv));
            for (float& c : uv)
                if (!std::isfinite(c)) c = 0, ++nonFinite;
            uvs.insert(uvs.end(), {uv[0], uv[1]});
        }
    }
    // Ordered by attribute id, so the primitives come out in ascending id order. Each face adds
    // exactly three indices to one list, which is why size / 3 below is a face count.
    std::map<DWORD, std::vector<uint32_t>> byAttribute;
    size_t undrawn = 0;
    for (DWORD f = 0; f < faceCount; ++f) {
        std::vector<uint32_t>& list = byAttribute[attributes[f]];
        // Corners 0, 2, 1: the demo's front faces are clockwise on the screen, glTF's counter-clockwise.
        for (int k : {0, 2, 1}) {
            uint32_t index;
            // Corner 1 of face 2 is index 2 * 3 + 1 = 7, at byte 28 in a 32-bit mesh and at byte
            // 14 in a 16-bit one.
            if (wide) {
                std::memcpy(&index, indexBytes + (size_t(f) * 3 + k) * 4, 4);
            } else {
                uint16_t narrow;
                std::memcpy(&narrow, indexBytes + (size_t(f) * 3 + k) * 2, 2);
                index = narrow;
            }
            list.push_back(index);
        }
    }
    // All that is needed has been copied into vectors, so the mesh is unlocked before the document
    // is touched. The three buffer pointers are invalid from here on.
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    // MaterialOf is const and cannot create the white material, so it has to exist before the loop
    // asks for it.
    if (object.materialRef >= scene_.materialCount) WhiteMaterial();

    GltfJson primitives = GltfJson::array();
    GltfJson vertexAttributes;
    for (auto& [attribute, indices] : byAttribute) {
        int material = MaterialOf(object, attribute);
        if (material < 0) {
            undrawn += indices.size() / 3;
            continue;
        }
        // One index past the vertices leaves out the whole group, not just its face, as glTF
        // indices must stay below the vertex count.
        bool bad = false;
        for (uint32_t index : indices) bad = bad || index >= vertexCount;
        if (bad) {
            undrawn += indices.size() / 3;
            continue;
        }
        // The vertex data is written once, at the first drawn group, and the later primitives
        // share its accessors. A mesh with no drawn group adds no vertex data to the document.
        if (vertexAttributes.is_null()) {
            vertexAttributes["POSITION"] = doc_.AddFloats(positions, "VEC3", kGltfArrayBuffer, true);
            if (!normals.empty()) vertexAttributes["NORMAL"] = doc_.AddFloats(normals, "VEC3", kGltfArrayBuffer, false);
            if (!uvs.empty()) vertexAttributes["TEXCOORD_0"] = doc_.AddFloats(uvs, "VEC2", kGltfArrayBuffer, false);
        }
        primitives.push_back({{"attributes", vertexAttributes},
                              {"indices", doc_.AddIndices(indices, vertexCount)},
                              {"material", material}});
    }
    if (nonFinite)
        Warn("object '" + name + "': " + std::to_string(nonFinite) + " non-finite vertex coordinates written as 0");
    if (noNormal)
        Warn("object '" + name + "': " + std::to_string(noNormal) +
             " vertices of degenerate faces have no normal; given (0, 1, 0)");
    if (undrawn)
        Warn("object '" + name + "': " + std::to_string(undrawn) +
             " faces that the demo does not draw (no material of theirs) left out");
    // glTF does not allow a mesh without primitives.
    if (primitives.empty()) return -1;
    ++result_.meshes;
    return doc_.Append("meshes", {{"name", name}, {"primitives", primitives}});
}

// The node's transform as the demo draws it: an animated node's matrix is built from its values at
// every evaluation; a static node's was built once, at its mesh, and later lines that change its
// values (a helper object's, which go to the object before) leave it as it was.
GltfJson Exporter::NodeOf(const NodeTransform& transform, const std::string& name) {
    // Takes the node's values as they stand, so Run animates the scene to time 0 before calling
    // this.
    Vector3 t = GltfPoint(transform.position);
    Quaternion r = GltfRotation(transform.rotation);
    Vector3 s = transform.scale;
    if (!(transform.flags & kNodeAnimated)) {
        GltfTrs trs = TrsFromMatrix(transform.matrix, transform.rotation);
        t = trs.translation;
        r = trs.rotation;
        s = trs.scale;
    }
    GltfJson node = {{"name", name}};
    // Written as separate parts, not as a matrix, because glTF forbids a matrix on a node that an
    // animation targets. The quaternion order is x, y, z, w.
    node["translation"] = {t.x, t.y, t.z};
    node["rotation"] = {r.x, r.y, r.z, r.w};
    node["scale"] = {s.x, s.y, s.z};
    return node;
}

ExportResult Exporter::Run() {
    // A material's sub-materials are appended right after it, so glTF indices drift from the
    // scene's. In an empty document, a material 0 with two sub-materials takes 0 to 2 and material
    // 1 becomes 3; hence the two tables.
    for (uint32_t i = 0; i < scene_.materialCount && scene_.materials; ++i) {
        const Material& m = scene_.materials[i];
        topMaterials_.push_back(AddMaterial(m, "material " + std::to_string(i)));
        for (uint32_t s = 0; s < m.subMaterialCount && m.subMaterials; ++s)
            subMaterials_[m.subMaterials[s].id] =
                AddMaterial(m.subMaterials[s], "material " + std::to_string(i) + " / " + std::to_string(s));
    }

    // The objects as the demo places them at time 0: each node's world transform on its own (the
    // demo applies no hierarchy).
    scene_.Animate(0.0f);
    // Entry i is the glTF node of scene_.objects[i]; ExportAnimation receives the list in this
    // order.
    std::vector<int> objectNodes;
    GltfJson roots = GltfJson::array();
    for (uint32_t i = 0; i < scene_.objectCount; ++i) {
        GeomObject& object = *scene_.objects[i];
        std::string name = LineName(object.name).str();
        if (name.empty()) name = "object " + std::to_string(i);
        GltfJson node = NodeOf(object.transform, name);
        if (object.mesh) {
            int mesh = AddMesh(object, name);
            // The node is appended below with or without a mesh, which keeps objectNodes at one
            // entry per object.
            if (mesh >= 0) node["mesh"] = mesh;
        }
        objectNodes.push_back(doc_.Append("nodes", std::move(node)));
        roots.push_back(objectNodes.back());
    }

    int cameraNode = -1, targetNode = -1;
    // Without both nodes no camera is written, and the two indices go to ExportAnimation as -1.
    if (camera_.cameraNode && camera_.targetNode) {
        // Has to come before the positions are read below, so that they are those of time 0.
        camera_.Apply(0.0f);
        // glTF wants the vertical angle in radians: 45 degrees becomes about 0.785. With no
        // aspectRatio given, a viewer uses that of its own viewport.
        GltfJson perspective = {{"yfov", float(options_.fovDegrees * M_PI / 180.0)},
                                {"znear", float(options_.nearPlane)},
                                {"zfar", float(options_.farPlane)}};
        int gltfCamera = doc_.Append("cameras", {{"type", "perspective"}, {"perspective", perspective}});
        std::string name = LineName(camera_.cameraNode->name).str();
        Vector3 eye = GltfPoint(camera_.cameraNode->transform.position);
        Vector3 at = GltfPoint(camera_.targetNode->transform.position);
        // When no direction can be found the export only warns, and the node is still written with
        // what look holds.
        Quaternion look;
        if (!LookAtRotation(eye, at, look))
            Warn("the camera at time 0 looks nowhere (straight up or down, or at its eye)");
        GltfJson node = {{"name", name.empty() ? std::string("camera") : name},
                         {"camera", gltfCamera},
                         {"translation", {eye.x, eye.y, eye.z}},
                         {"rotation", {look.x, look.y, look.z, look.w}}};
        cameraNode = doc_.Append("nodes", std::move(node));
        std::string targetName = LineName(camera_.targetNode->name).str();
        targetNode = doc_.Append("nodes", {{"name", targetName.empty() ? std::string("camera target") : targetName},
                                           {"translation", {at.x, at.y, at.z}}});
        roots.push_back(cameraNode);
        roots.push_back(targetNode);
    }
    // Each node appended so far is also a root, so the number of roots is the number of nodes.
    result_.nodes = roots.size();

    GltfJson gltfScene = {{"name", place_.stem}, {"nodes", roots}};
    // The scene's frame range, timing and ambient light have no field in core glTF, so they are
    // kept as extras.
    gltfScene["extras"] = {{"firstFrame", scene_.firstFrame},
                           {"lastFrame", scene_.lastFrame},
                           {"frameSpeed", scene_.frameSpeed},
                           {"ticksPerFrame", scene_.ticksPerFrame},
                           {"ambient", {scene_.ambient.r, scene_.ambient.g, scene_.ambient.b}}};
    doc_.json["scene"] = 0;
    doc_.json["scenes"] = GltfJson::array({gltfScene});
    // glTF requires a used extension to be listed. Both functions that write materials add it
    // under this option, so one material is enough to need the entry.
    if (options_.unlit && result_.materials) {
        doc_.json["extensionsUsed"] = {"KHR_materials_unlit"};
    }

    // Comes last: it samples scene and camera at other times, and what was read above has to be
    // their state at time 0.
    ExportAnimation(scene_, camera_, options_, objectNodes, cameraNode, targetNode, doc_, result_);
    return result_;
}

}  // namespace

ExportResult ExportScene(Scene& scene, SceneCamera& camera, IDirect3DDevice8* device, const ExportOptions& options,
                         const ExportPlace& place, GltfDocument& document) {
    return Exporter(scene, camera, device, options, place, document).Run();
}
