// ASE text writer: header, materials, geometry objects with their node transforms, meshes, normals and
// animation blocks, and the target camera, in the block layout of 3ds Max's exporter.
#include "ase_writer.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "det_math.h"

namespace content {

double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero instead of being divided by its length, so a face without area ends up
// with the normal (0, 0, 0) in WriteMesh.
Vec3 Normalize(Vec3 a) {
    double l = Length(a);
    return l > 0 ? a * (1.0 / l) : Vec3{0, 0, 0};
}

// Adds src to dst, moved by offset. Material ids are copied as they are, so both meshes have to
// number the same materials.
void Append(Mesh& dst, const Mesh& src, Vec3 offset) {
    // Both bases are taken before anything is added. When dst already holds 8 vertices, src's face
    // 0 1 2 becomes 8 9 10. Texture vertices need a base of their own because their count may
    // differ from that of the vertices.
    int base = static_cast<int>(dst.verts.size());
    int tbase = static_cast<int>(dst.tverts.size());
    for (Vec3 v : src.verts) dst.verts.push_back(v + offset);
    for (Vec3 t : src.tverts) dst.tverts.push_back(t);
    for (const Mesh::Face& f : src.faces) dst.faces.push_back({f.a + base, f.b + base, f.c + base, f.mtlId});
    for (const auto& t : src.tfaces) dst.tfaces.push_back({t[0] + tbase, t[1] + tbase, t[2] + tbase});
}

// r0, r1 and r2 are where the x, y and z axes end up, the same row layout that RotationRows
// returns. Only positions change: the corner order of the faces stays, so rows that mirror the
// mesh would turn its computed normals inwards.
void Transform(Mesh& m, Vec3 r0, Vec3 r1, Vec3 r2, Vec3 offset) {
    for (Vec3& v : m.verts) v = r0 * v.x + r1 * v.y + r2 * v.z + offset;
}

void SetMaterialId(Mesh& m, int id) {
    for (Mesh::Face& f : m.faces) f.mtlId = id;
}

// Gives the images of the three axes under the rotation, for use as r0 * x + r1 * y + r2 * z.
// Swapping y and z reverses the sense of the turn: a quarter turn about (0, 0, 1) gives the rows
// (0, -1, 0), (1, 0, 0) and (0, 0, 1), so x goes to -y.
void RotationRows(Vec3 axis, double angle, Vec3& r0, Vec3& r1, Vec3& r2) {
    // The reader builds the quaternion about (x, z, y) in its Y-up space; mirror that matrix back.
    Vec3 n = Normalize({axis.x, axis.z, axis.y});
    double s = Sin(angle * 0.5), c = Cos(angle * 0.5);
    // Without an axis there is no turn, and the rows come out as the plain x, y and z axes
    // whatever the angle is.
    if (Length(axis) == 0) s = 0, c = 1;
    double x = n.x * s, y = n.y * s, z = n.z * s, w = c;
    double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                      {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                      {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
    // Swaps indices 1 and 2 in both rows and columns, which carries the Y-up matrix back to the
    // Z-up axes of the file.
    const int p[3] = {0, 2, 1};
    Vec3* rows[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) *rows[i] = {m[p[i]][p[0]], m[p[i]][p[1]], m[p[i]][p[2]]};
}

namespace {

// Collects the whole file in text. depth is the number of open blocks and so the number of tabs
// before a line; every Open needs its Close, or all later lines are indented wrongly and a brace
// is missing.
class Writer {
public:
    std::string text;
    int depth = 0;

    // The attribute lets the compiler check the arguments against the format. It counts from 2
    // because the hidden this is argument 1.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // One line holds at most 1023 characters, and vsnprintf cuts what goes beyond. The tabs
        // are added outside the buffer and take none of that room.
        char buffer[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text.append(static_cast<size_t>(depth), '\t');
        text += buffer;
        text += "\r\n";
    }
    void Open(const char* keyword) {
        // The keyword is written at the outer depth and only the lines after it move in. Close
        // steps back first, so the brace lines up with its keyword.
        Line("%s {", keyword);
        ++depth;
    }
    void Close() {
        --depth;
        Line("}");
    }
};

// -0.0000 is written as 0.0000 (the exporter's own habit varies; the reader does not care).
double Tidy(double v) { return std::fabs(v) < 0.00005 ? 0.0 : v; }

// Serves for any triple, positions and matrix rows as well as colours. Tidy's limit is half of the
// last printed place, so -0.00003 prints as 0.0000.
void WriteColor(Writer& w, const char* keyword, Vec3 c) {
    w.Line("%s %.4f\t%.4f\t%.4f", keyword, Tidy(c.x), Tidy(c.y), Tidy(c.z));
}

// Writes what stands between the braces. The caller opens and closes the block, because a
// top-level material and a submaterial differ only in that keyword.
void WriteMaterialBody(Writer& w, const Material& m) {
    w.Line("*MATERIAL_NAME \"%s\"", m.name.c_str());
    // Having submaterials is what makes a material a Multi/Sub-Object; there is no separate flag
    // for it.
    w.Line("*MATERIAL_CLASS \"%s\"", m.subMaterials.empty() ? "Standard" : "Multi/Sub-Object");
    WriteColor(w, "*MATERIAL_AMBIENT", m.ambient);
    WriteColor(w, "*MATERIAL_DIFFUSE", m.diffuse);
    WriteColor(w, "*MATERIAL_SPECULAR", m.specular);
    w.Line("*MATERIAL_SHINE 0.1000");
    w.Line("*MATERIAL_SHINESTRENGTH 0.0000");
    w.Line("*MATERIAL_TRANSPARENCY 0.0000");
    w.Line("*MATERIAL_WIRESIZE 1.0000");
    if (m.subMaterials.empty()) {
        w.Line("*MATERIAL_SHADING Blinn");
        w.Line("*MATERIAL_XP_FALLOFF 0.0000");
        w.Line("*MATERIAL_SELFILLUM 0.0000");
        w.Line("*MATERIAL_FALLOFF In");
        w.Line("*MATERIAL_XP_TYPE Filter");
    }
    if (!m.bitmap.empty()) {
        w.Open("*MAP_DIFFUSE");
        w.Line("*MAP_NAME \"Map %s\"", m.name.c_str());
        w.Line("*MAP_CLASS \"Bitmap\"");
        w.Line("*MAP_SUBNO 1");
        w.Line("*MAP_AMOUNT 1.0000");
        // The folder is fixed and only the file name comes from the material. The doubled
        // backslashes print as single ones.
        w.Line("*BITMAP \"C:\\3dsmax\\maps\\%s\"", m.bitmap.c_str());
        w.Line("*MAP_TYPE Screen");
        w.Line("*UVW_U_OFFSET 0.0000");
        w.Line("*UVW_V_OFFSET 0.0000");
        w.Line("*UVW_U_TILING 1.0000");
        w.Line("*UVW_V_TILING 1.0000");
        w.Line("*UVW_ANGLE 0.0000");
        w.Line("*UVW_BLUR 1.0000");
        w.Line("*UVW_BLUR_OFFSET 0.0000");
        w.Line("*UVW_NOUSE_AMT 1.0000");
        w.Line("*UVW_NOISE_SIZE 1.0000");
        w.Line("*UVW_NOISE_LEVEL 1");
        w.Line("*UVW_NOISE_PHASE 0.0000");
        w.Line("*BITMAP_FILTER Pyramidal");
        w.Close();
    }
    if (!m.subMaterials.empty()) {
        w.Line("*NUMSUBMTLS %zu", m.subMaterials.size());
        for (size_t i = 0; i < m.subMaterials.size(); ++i) {
            char keyword[64];
            // The number is joined to the keyword first, since Open takes a finished string: the
            // third entry opens as "*SUBMATERIAL 2 {".
            snprintf(keyword, sizeof keyword, "*SUBMATERIAL %zu", i);
            w.Open(keyword);
            // Calls itself for each submaterial, and the writer's depth indents the nested body.
            WriteMaterialBody(w, m.subMaterials[i]);
            w.Close();
        }
    }
}

// States the node's transform twice, as matrix rows and as separate position, axis, angle and
// scale. Both come from the same fields of n, so they agree.
void WriteNodeTm(Writer& w, const NodeTm& n, bool target) {
    Vec3 r0, r1, r2;
    RotationRows(n.rotAxis, n.rotAngle, r0, r1, r2);
    // The rows carry the scale as well as the rotation. It is one number for all three axes, so
    // the rows stay at right angles.
    r0 = r0 * n.scale, r1 = r1 * n.scale, r2 = r2 * n.scale;
    Vec3 axis = Length(n.rotAxis) > 0 ? Normalize(n.rotAxis) : Vec3{};
    w.Open("*NODE_TM");
    w.Line("*NODE_NAME \"%s\"", n.name.c_str());
    w.Line("*INHERIT_POS 0 0 0");
    w.Line("*INHERIT_ROT 0 0 0");
    // Only the inherit-scale flags tell a camera target's node from the others.
    w.Line(target ? "*INHERIT_SCL 0 0 0" : "*INHERIT_SCL 1 1 1");
    WriteColor(w, "*TM_ROW0", r0);
    WriteColor(w, "*TM_ROW1", r1);
    WriteColor(w, "*TM_ROW2", r2);
    WriteColor(w, "*TM_ROW3", n.pos);
    WriteColor(w, "*TM_POS", n.pos);
    WriteColor(w, "*TM_ROTAXIS", axis);
    w.Line("*TM_ROTANGLE %.4f", Tidy(n.rotAngle));
    WriteColor(w, "*TM_SCALE", Vec3{n.scale, n.scale, n.scale});
    w.Line("*TM_SCALEAXIS 0.0000\t0.0000\t0.0000");
    w.Line("*TM_SCALEAXISANG 0.0000");
    w.Close();
}

// Writes the mesh with its vertices already moved into world space, then the faces, the texture
// coordinates if there are any, and the normals.
void WriteMesh(Writer& w, const GeomObject& g) {
    const Mesh& m = g.mesh;
    Vec3 r0, r1, r2;
    RotationRows(g.node.rotAxis, g.node.rotAngle, r0, r1, r2);
    std::vector<Vec3> world;
    world.reserve(m.verts.size());
    // The same transform that WriteNodeTm writes for this node: rotate, scale, then move. With
    // scale 2, position (10, 0, 0) and no rotation, the vertex (1, 0, 0) is written as (12, 0, 0).
    for (Vec3 v : m.verts) world.push_back((r0 * v.x + r1 * v.y + r2 * v.z) * g.node.scale + g.node.pos);

    w.Open("*MESH");
    w.Line("*TIMEVALUE 0");
    // Each count is written ahead of its list, so the sizes are known before the entries come.
    w.Line("*MESH_NUMVERTEX %zu", world.size());
    w.Line("*MESH_NUMFACES %zu", m.faces.size());
    w.Open("*MESH_VERTEX_LIST");
    for (size_t i = 0; i < world.size(); ++i)
        w.Line("*MESH_VERTEX %4zu\t%.4f\t%.4f\t%.4f", i, Tidy(world[i].x), Tidy(world[i].y), Tidy(world[i].z));
    w.Close();
    w.Open("*MESH_FACE_LIST");
    for (size_t i = 0; i < m.faces.size(); ++i) {
        const Mesh::Face& f = m.faces[i];
        w.Line(
            "*MESH_FACE %4zu:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1 \t*MESH_MTLID %d",
            i, f.a, f.b, f.c, f.mtlId);
    }
    w.Close();
    w.Line("*MESH_NUMTVERTEX %zu", m.tverts.size());
    // A mesh without texture coordinates gets the count 0 above and neither of the two lists.
    if (!m.tverts.empty()) {
        w.Open("*MESH_TVERTLIST");
        for (size_t i = 0; i < m.tverts.size(); ++i)
            w.Line("*MESH_TVERT %zu\t%.4f\t%.4f\t%.4f", i, Tidy(m.tverts[i].x), Tidy(m.tverts[i].y),
                   Tidy(m.tverts[i].z));
        w.Close();
        // Texture faces index tverts and not verts, so one vertex can have different texture
        // coordinates in different faces.
        w.Line("*MESH_NUMTVFACES %zu", m.tfaces.size());
        w.Open("*MESH_TFACELIST");
        for (size_t i = 0; i < m.tfaces.size(); ++i)
            w.Line("*MESH_TFACE %zu\t%d\t%d\t%d", i, m.tfaces[i][0], m.tfaces[i][1], m.tfaces[i][2]);
        w.Close();
    }
    w.Line("*MESH_NUMCVERTEX 0");
    w.Open("*MESH_NORMALS");
    for (size_t i = 0; i < m.faces.size(); ++i) {
        const Mesh::Face& f = m.faces[i];
        // Corner order decides the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1), so
        // corners that run counter-clockwise face the viewer. World positions are used, so the
        // node's rotation is already in the normal.
        Vec3 n = Normalize(Cross(world[f.b] - world[f.a], world[f.c] - world[f.a]));
        w.Line("*MESH_FACENORMAL %zu\t%.4f\t%.4f\t%.4f", i, Tidy(n.x), Tidy(n.y), Tidy(n.z));
        // All three corners repeat the face's own normal, which describes flat faces with no
        // averaging across neighbours.
        for (int corner : {f.a, f.b, f.c})
            w.Line("\t*MESH_VERTEXNORMAL %d\t%.4f\t%.4f\t%.4f", corner, Tidy(n.x), Tidy(n.y), Tidy(n.z));
    }
    w.Close();
    w.Close();
}

void WriteAnimation(Writer& w, const std::string& name, const Animation& a) {
    // Without keys there is no block at all, not an empty one.
    if (a.Empty()) return;
    w.Open("*TM_ANIMATION");
    w.Line("*NODE_NAME \"%s\"", name.c_str());
    // Each kind of track is written only when it has keys. The checks are independent, so keys and
    // samples that are both filled are both written.
    if (!a.posTcb.empty()) {
        w.Open("*CONTROL_POS_TCB");
        for (const PosKey& k : a.posTcb)
            w.Line("*CONTROL_TCB_POS_KEY %d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f", k.tick, Tidy(k.value.x),
                   Tidy(k.value.y), Tidy(k.value.z), k.tension, k.continuity, k.bias, k.easeIn, k.easeOut);
        w.Close();
    }
    if (!a.posSamples.empty()) {
        w.Open("*CONTROL_POS_TRACK");
        for (const PosKey& k : a.posSamples)
            w.Line("*CONTROL_POS_SAMPLE %d\t%.4f\t%.4f\t%.4f", k.tick, Tidy(k.value.x), Tidy(k.value.y),
                   Tidy(k.value.z));
        w.Close();
    }
    if (!a.rotTcb.empty()) {
        w.Open("*CONTROL_ROT_TCB");
        for (const RotKey& k : a.rotTcb)
            w.Line("*CONTROL_TCB_ROT_KEY %d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f", k.tick,
                   Tidy(k.axis.x), Tidy(k.axis.y), Tidy(k.axis.z), Tidy(k.angle), k.tension, k.continuity, k.bias,
                   k.easeIn, k.easeOut);
        w.Close();
    }
    if (!a.rotSamples.empty()) {
        // A sample carries only its tick, axis and angle; the TCB fields that RotKey also has are
        // not written.
        w.Open("*CONTROL_ROT_TRACK");
        for (const RotKey& k : a.rotSamples)
            w.Line("*CONTROL_ROT_SAMPLE %d\t%.4f\t%.4f\t%.4f\t%.4f", k.tick, Tidy(k.axis.x), Tidy(k.axis.y),
                   Tidy(k.axis.z), Tidy(k.angle));
        w.Close();
    }
    if (!a.scaleTcb.empty()) {
        w.Open("*CONTROL_SCALE_TCB");
        for (const ScaleKey& k : a.scaleTcb)
            w.Line(
                "*CONTROL_TCB_SCALE_KEY %d\t%.4f\t%.4f\t%.4f\t0.0000\t0.0000\t0.0000\t%.4f\t0.0000\t0.0000\t0.0000"
                "\t0.0000\t0.0000",
                k.tick, k.value.x, k.value.y, k.value.z, k.tension);
        w.Close();
    }
    w.Close();
}

}  // namespace

// Builds the complete file text in memory: scene header, materials, objects, camera. Lines already
// end in \r\n, so the string has to be saved without newline translation.
std::string WriteAse(const SceneDesc& s) {
    Writer w;
    w.Line("*3DSMAX_ASCIIEXPORT\t200");
    w.Line("*COMMENT \"AsciiExport Version  2,00 - pelmo content\"");
    w.Open("*SCENE");
    w.Line("*SCENE_FILENAME \"%s\"", s.maxFile.c_str());
    w.Line("*SCENE_FIRSTFRAME 0");
    w.Line("*SCENE_LASTFRAME %d", s.lastFrame);
    w.Line("*SCENE_FRAMESPEED 30");
    // 30 frames of 160 ticks make 4800 ticks a second. Keys are timed in ticks but lastFrame in
    // frames: a scene of 10 seconds has lastFrame 300, and its end is at tick 48000.
    w.Line("*SCENE_TICKSPERFRAME 160");
    WriteColor(w, "*SCENE_BACKGROUND_STATIC", s.background);
    WriteColor(w, "*SCENE_AMBIENT_STATIC", s.ambient);
    w.Close();

    w.Open("*MATERIAL_LIST");
    w.Line("*MATERIAL_COUNT %zu", s.materials.size());
    // The position in the list is the material's number, and materialRef of an object refers to
    // it, so reordering the materials changes what the objects wear.
    for (size_t i = 0; i < s.materials.size(); ++i) {
        char keyword[64];
        snprintf(keyword, sizeof keyword, "*MATERIAL %zu", i);
        w.Open(keyword);
        WriteMaterialBody(w, s.materials[i]);
        w.Close();
    }
    w.Close();

    for (const GeomObject& g : s.objects) {
        w.Open("*GEOMOBJECT");
        w.Line("*NODE_NAME \"%s\"", g.node.name.c_str());
        WriteNodeTm(w, g.node, false);
        WriteMesh(w, g);
        w.Line("*PROP_MOTIONBLUR 0");
        w.Line("*PROP_CASTSHADOW 1");
        w.Line("*PROP_RECVSHADOW 1");
        // The object's definition ends here for the reader; its animation follows, as the exporter writes it.
        if (g.materialRef >= 0)
            w.Line("*MATERIAL_REF %d", g.materialRef);
        else
            WriteColor(w, "*WIREFRAME_COLOR", g.wireColor);
        WriteAnimation(w, g.node.name, g.anim);
        w.Close();
    }

    // The camera comes last: its two node transforms and animation blocks are taken in file order.
    const Camera& c = s.camera;
    // Eye and target are each written twice, as node transform and as animation, and the eye comes
    // first both times. That order has to stay the same in both places.
    w.Open("*CAMERAOBJECT");
    w.Line("*NODE_NAME \"%s\"", c.eye.name.c_str());
    w.Line("*CAMERA_TYPE Target");
    WriteNodeTm(w, c.eye, false);
    WriteNodeTm(w, c.target, true);
    w.Open("*CAMERA_SETTINGS");
    w.Line("*TIMEVALUE 0");
    w.Line("*CAMERA_NEAR 0.0000");
    w.Line("*CAMERA_FAR 1000.0000");
    w.Line("*CAMERA_FOV %.4f", c.fov);
    // The distance is worked out from the two resting positions, so it always fits the node
    // transforms above.
    w.Line("*CAMERA_TDIST %.4f", Length(c.target.pos - c.eye.pos));
    w.Close();
    WriteAnimation(w, c.eye.name, c.eyeAnim);
    WriteAnimation(w, c.target.name, c.targetAnim);
    w.Close();
    return w.text;
}

}  // namespace content
