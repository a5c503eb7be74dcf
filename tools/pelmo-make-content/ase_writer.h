// Scene descriptions in 3ds Max's file space (Z up, right-handed) and their text in the ASCII export
// format, laid out as 3ds Max writes it: tabs, CR LF line ends, "%.4f" numbers.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace content {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3 a);
Vec3 Normalize(Vec3 a);

// A triangle mesh in an object's own space. Faces wind counter-clockwise seen from their front.
struct Mesh {
    struct Face {
        int a, b, c;
        int mtlId;
    };
    std::vector<Vec3> verts;
    std::vector<Face> faces;
    std::vector<Vec3> tverts;                // u, v, w
    std::vector<std::array<int, 3>> tfaces;  // one per face
};

// Appends src to dst (indices shifted), moved by offset.
void Append(Mesh& dst, const Mesh& src, Vec3 offset = {});
// Applies a row-vector 3x3 matrix (rows r0..r2) then an offset to every vertex.
void Transform(Mesh& m, Vec3 r0, Vec3 r1, Vec3 r2, Vec3 offset = {});
void SetMaterialId(Mesh& m, int id);

struct PosKey {
    int tick;
    Vec3 value;
    double tension = 0, continuity = 0, bias = 0, easeIn = 0, easeOut = 0;
};
struct RotKey {
    int tick;
    Vec3 axis;
    double angle;  // radians, as written in the file
    double tension = 0, continuity = 0, bias = 0, easeIn = 0, easeOut = 0;
};
struct ScaleKey {
    int tick;
    Vec3 value;
    // Written where the reader takes the tension from (the seventh number after the tick), in file
    // units: 0.0004 is the reader's 1, which eases in and out of every key without overshoot.
    double tension = 0;
};

// The animation blocks of one node; empty vectors write no block.
struct Animation {
    std::vector<PosKey> posTcb;
    std::vector<PosKey> posSamples;  // only tick and value are written
    std::vector<RotKey> rotTcb;
    std::vector<RotKey> rotSamples;
    std::vector<ScaleKey> scaleTcb;
    bool Empty() const {
        return posTcb.empty() && posSamples.empty() && rotTcb.empty() && rotSamples.empty() && scaleTcb.empty();
    }
};

// A node transform: position, axis-angle rotation and uniform scale.
struct NodeTm {
    std::string name;
    Vec3 pos;
    Vec3 rotAxis;
    double rotAngle = 0;
    double scale = 1.0;
};

struct Material {
    std::string name;
    Vec3 ambient{0.6, 0.6, 0.6}, diffuse{0.8, 0.8, 0.8}, specular{0.9, 0.9, 0.9};
    std::string bitmap;  // base file name in data/; written as an absolute Windows path
    std::vector<Material> subMaterials;
};

struct GeomObject {
    NodeTm node;
    Mesh mesh;             // in the node's own space; written moved to world space by the node
    int materialRef = -1;  // -1: the object has a wireframe colour instead of a material
    Vec3 wireColor{1, 1, 1};
    Animation anim;
};

struct Camera {
    NodeTm eye, target;
    Animation eyeAnim, targetAnim;
    double fov = 0.7854;
};

struct SceneDesc {
    std::string maxFile;  // the *SCENE_FILENAME value
    int lastFrame = 0;
    Vec3 background{0, 0, 0};
    Vec3 ambient{0, 0, 0};
    std::vector<Material> materials;
    std::vector<GeomObject> objects;
    Camera camera;
};

// The whole ASE text, CR LF line ends.
std::string WriteAse(const SceneDesc& scene);

// Rotation of a node as a row-vector matrix in file space, consistent with a reader that swaps y and z.
void RotationRows(Vec3 axis, double angle, Vec3& r0, Vec3& r1, Vec3& r2);

}  // namespace content
