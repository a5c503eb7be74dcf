// wire1.ase .. wire4.ase: open lattices that turn in front of their pictures for 7 seconds.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "meshes.h"
#include "scene_helpers.h"

namespace content {

namespace {

// The 0.2 turn about z is the rest pose. SpinKeys reads that axis and angle back from the node, so
// they must be set before it is called.
GeomObject Spinner(const std::string& name, Mesh mesh, int materialRef, Vec3 pos, Vec3 axis, double degreesPerStep) {
    GeomObject g = Object(name, std::move(mesh), materialRef, pos);
    g.node.rotAxis = {0, 0, 1};
    g.node.rotAngle = 0.2;
    g.anim.rotTcb = SpinKeys(g.node.rotAxis, g.node.rotAngle, axis, degreesPerStep, Steps(0, 7, 4));
    return g;
}

// Works on its own copy and overwrites materialRef, so the number given to Spinner has no effect
// on an object wrapped in this.
GeomObject Wired(GeomObject g, Vec3 colour) {
    g.materialRef = -1;
    g.wireColor = colour;
    return g;
}

// Five keys, 1.75 s apart, run from 0 to 7 s. zoom is the fraction by which the radius has changed
// at the last key, while height stays constant: radius 300 with zoom -0.15 ends at 255.
Camera OrbitCamera(double radius, double height, double fromDeg, double toDeg, double zoom) {
    std::vector<std::pair<double, Vec3>> keys;
    for (int k = 0; k <= 4; ++k) {
        double a = (fromDeg + (toDeg - fromDeg) * k / 4) * kPi / 180, r = radius * (1.0 + zoom * k / 4);
        keys.push_back({k * 1.75, {r * Cos(a), r * Sin(a), height}});
    }
    Camera c = MakeCamera(keys[0].second, {0, 0, 0});
    c.eyeAnim.posTcb = PosKeys(keys);
    c.targetAnim.posTcb = PosKeys({{0, {0, 0, 0}}, {7, {0, 0, 10}}});
    return c;
}

SceneDesc WireBase(const char* maxFile) {
    SceneDesc s;
    s.maxFile = maxFile;
    s.lastFrame = 210;  // 7 s
    // The scenes refer to these by position (0 Neon, 1 Chrome, 2 Gold), so reordering them changes
    // the look of every scene.
    s.materials = {Mat("Neon", "neon.png", {0.2, 1, 1}), Mat("Chrome", "chrome.jpg"), Mat("Gold", "gold.dds")};
    return s;
}

}  // namespace

SceneDesc Wire1() {
    SceneDesc s = WireBase("wire1.max");
    std::vector<Vec3> v;
    std::vector<std::array<int, 2>> e;
    Icosahedron(70, v, e);
    s.objects.push_back(Spinner("IcoFrame", WireFrame(v, e, 3), 0, {}, {0, 0, 1}, 90));
    s.objects.push_back(Wired(Spinner("IcoCore", Icosphere(22), 0, {}, {1, 0, 0}, -90), {1, 1, 1}));
    for (int i = 0; i < 6; ++i) {
        double a = 2 * kPi * i / 6;
        GeomObject c = Object("Satellite" + std::to_string(i + 1), Box(10, 10, 10), 1);
        std::vector<std::pair<double, Vec3>> keys;
        for (int k = 0; k <= 8; ++k) {
            // Each box travels half a turn. Starts are 60 degrees apart, so the tripled angle puts
            // neighbours in opposite phase: at k = 1 the first is at about z = 27.7 and the second
            // at -27.7.
            double b = a + kPi * k / 8;
            keys.push_back({k * 7.0 / 8, {110 * Cos(b), 110 * Sin(b), 30 * Sin(b * 3)}});
        }
        // The rest position matches the first key, so the still pose and the start of the motion
        // agree.
        c.node.pos = keys[0].second;
        c.anim.posTcb = PosKeys(keys);
        s.objects.push_back(c);
    }
    s.camera = OrbitCamera(300, 110, -90, -30, -0.15);
    return s;
}

SceneDesc Wire2() {
    SceneDesc s = WireBase("wire2.max");
    Mesh helix[2];
    for (int i = 0; i < 40; ++i) {
        double a = i * 0.42, z = -100 + i * 5;
        for (int strand = 0; strand < 2; ++strand) {
            double b = a + strand * kPi;
            Append(helix[strand], Box(7, 7, 7), {45 * Cos(b), 45 * Sin(b), z});
        }
        // Every third step gets a rung across to the opposite strand. Rungs belong to helix[0], so
        // they take StrandA's material and motion.
        if (i % 3 == 0) Append(helix[0], Beam({45 * Cos(a), 45 * Sin(a), z}, {-45 * Cos(a), -45 * Sin(a), z}, 1.5));
    }
    s.objects.push_back(Spinner("StrandA", helix[0], 0, {}, {0, 0, 1}, 90));
    // The spin must equal StrandA's, or the boxes would drift away from the rung ends.
    s.objects.push_back(Wired(Spinner("StrandB", helix[1], 0, {}, {0, 0, 1}, 90), {1, 0.3, 0.8}));
    s.objects.push_back(Spinner("Halo", Torus(90, 2.5, 48, 6), 2, {0, 0, 0}, {1, 0, 0}, 90));
    s.camera = OrbitCamera(320, 40, 0, 90, -0.2);
    return s;
}

SceneDesc Wire3() {
    SceneDesc s = WireBase("wire3.max");
    s.objects.push_back(Spinner("CircleA", Torus(60, 4, 48, 8), 0, {-50, 0, 0}, {1, 0, 0}, 90));
    s.objects.push_back(Wired(Spinner("CircleB", Torus(60, 4, 48, 8), 0, {50, 0, 0}, {0, 1, 0}, 90), {0.3, 1, 0.5}));
    s.objects.push_back(Spinner("CircleC", Torus(60, 4, 48, 8), 2, {0, 0, 60}, {0, 0, 1}, -90));
    s.objects.push_back(Wired(Spinner("Centre", Octahedron(16, 24), 0, {0, 0, 20}, {0, 0, 1}, 180), {1, 1, 1}));
    s.camera = OrbitCamera(330, 160, 200, 260, 0.1);
    return s;
}

SceneDesc Wire4() {
    SceneDesc s = WireBase("wire4.max");
    // A globe of latitude and longitude beams.
    Mesh globe;
    const double r = 90;
    // Circles at -60, -30, 0, 30 and 60 degrees. The poles are left out because rr would shrink to
    // zero there and the beams would have no length.
    for (int lat = -2; lat <= 2; ++lat) {
        double z = r * Sin(lat * kPi / 6), rr = r * Cos(lat * kPi / 6);
        for (int i = 0; i < 24; ++i) {
            double a0 = 2 * kPi * i / 24, a1 = 2 * kPi * (i + 1) / 24;
            Append(globe, Beam({rr * Cos(a0), rr * Sin(a0), z}, {rr * Cos(a1), rr * Sin(a1), z}, 2.2));
        }
    }
    // Eight half circles from pole to pole, 45 degrees apart. Their 15 degree steps land on the
    // latitude circles, so the beams meet at shared corners.
    for (int lon = 0; lon < 8; ++lon) {
        double a = kPi * lon / 4;
        for (int i = 0; i < 12; ++i) {
            double t0 = kPi * i / 12 - kPi / 2, t1 = kPi * (i + 1) / 12 - kPi / 2;
            Append(globe, Beam({r * Cos(t0) * Cos(a), r * Cos(t0) * Sin(a), r * Sin(t0)},
                               {r * Cos(t1) * Cos(a), r * Cos(t1) * Sin(a), r * Sin(t1)}, 2.2));
        }
    }
    GeomObject g = Spinner("Globe", std::move(globe), 0, {}, {0, 0, 1}, 45);
    for (int k = 0; k <= 7; ++k) {
        // Grows from 0.8 to 1.36, which takes the radius of 90 to about 122, still inside the
        // Orbit ring of 130.
        double sc = 0.8 + 0.08 * k;
        g.anim.scaleTcb.push_back({Tick(k), {sc, sc, sc}});
    }
    g.node.scale = 1.0;
    // push_back stores a copy, so the scale keys have to be added before this.
    s.objects.push_back(g);
    s.objects.push_back(Wired(Spinner("Heart", Icosphere(26), 0, {}, {1, 0, 0}, 90), {1, 0.8, 0.3}));
    s.objects.push_back(Spinner("Orbit", Torus(130, 2, 64, 6), 2, {}, {1, 1, 0}, 60));
    s.camera = OrbitCamera(360, 60, 120, 160, 0.25);
    return s;
}

}  // namespace content
