// Helpers shared by the scene builders: key times, key lists, materials, objects and the target camera.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ase_writer.h"
#include "det_math.h"

namespace content {

constexpr double kHalfPi = 1.5707963267948966;

inline int Tick(double seconds) { return static_cast<int>(std::lround(seconds * 30.0)) * 160; }

inline std::vector<PosKey> PosKeys(const std::vector<std::pair<double, Vec3>>& keys) {
    std::vector<PosKey> out;
    for (const auto& k : keys) out.push_back({Tick(k.first), k.second});
    return out;
}

// A turn about spinAxis by stepDegrees at every key time, starting from the node's static rotation
// (startAxis, startAngle). The first key is absolute; the reader takes its angle as pi/2 - angle.
inline std::vector<RotKey> SpinKeys(Vec3 startAxis, double startAngle, Vec3 spinAxis, double stepDegrees,
                                    const std::vector<double>& times) {
    std::vector<RotKey> out;
    for (size_t i = 0; i < times.size(); ++i) {
        if (i == 0)
            out.push_back({Tick(times[i]), startAxis, kHalfPi - startAngle});
        else
            out.push_back({Tick(times[i]), spinAxis, stepDegrees * kPi / 180.0});
    }
    return out;
}

inline std::vector<double> Steps(double start, double end, int count) {
    std::vector<double> t;
    for (int i = 0; i <= count; ++i) t.push_back(start + (end - start) * i / count);
    return t;
}

inline Material Mat(const std::string& name, const std::string& bitmap, Vec3 diffuse = {0.8, 0.8, 0.8}) {
    Material m;
    m.name = name;
    m.bitmap = bitmap;
    m.diffuse = diffuse;
    m.ambient = diffuse * 0.5;
    return m;
}

inline GeomObject Object(const std::string& name, Mesh mesh, int materialRef, Vec3 pos = {}) {
    GeomObject g;
    g.node.name = name;
    g.node.pos = pos;
    g.mesh = std::move(mesh);
    g.materialRef = materialRef;
    return g;
}

inline Camera MakeCamera(Vec3 eye, Vec3 target) {
    Camera c;
    c.eye.name = "Camera01";
    c.eye.pos = eye;
    // A target camera's node looks down its own -Z: tipped up by 90 degrees about X.
    c.eye.rotAxis = {1, 0, 0};
    c.eye.rotAngle = kHalfPi;
    c.target.name = "Camera01.Target";
    c.target.pos = target;
    return c;
}

// The scenes, each made for its part's window, camera and projection.
SceneDesc Terrain();
SceneDesc Model();
SceneDesc Road();
SceneDesc Hall();
SceneDesc Wire1();
SceneDesc Wire2();
SceneDesc Wire3();
SceneDesc Wire4();

}  // namespace content
