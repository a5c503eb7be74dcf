// wire1.ase .. wire4.ase: textured lattices that turn in front of their pictures for 7 seconds.
// Each part's picture keeps its lettering to bands (lettering.cpp), and the scene stays in the rest
// of the frame, seen by a camera that hardly moves; every object grows in while the picture fades
// in and shrinks away as it begins to fade out, gone before it has half faded.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "meshes.h"
#include "scene_helpers.h"

namespace content {

namespace {

// The materials every wire scene has, by index.
enum WireMaterial { kNeon, kChrome, kGold, kCopper, kCrystal };

// Scale keys that grow the object from nothing to full size over [in, in + 1.2] s and shrink it
// back to nothing over [out, out + 0.8] s; eased (tension 1), so it never overshoots below zero.
std::vector<ScaleKey> GrowAndShrink(double in, double out) {
    std::vector<ScaleKey> keys;
    for (auto [t, s] : {std::pair{0.0, 0.0}, {in, 0.0}, {in + 1.2, 1.0}, {out, 1.0}, {out + 0.8, 0.0}, {7.0, 0.0}}) {
        if (!keys.empty() && Tick(t) <= keys.back().tick) continue;
        keys.push_back({Tick(t), {s, s, s}, 0.0004});
    }
    return keys;
}

// An object that turns about axis by degreesPerStep every 1.75 s, grown and shrunk as above.
GeomObject Spinner(const std::string& name, Mesh mesh, int materialRef, Vec3 pos, Vec3 axis, double degreesPerStep,
                   double in = 0.0, double out = 5.0) {
    GeomObject g = Object(name, std::move(mesh), materialRef, pos);
    g.node.rotAxis = {0, 0, 1};
    g.node.rotAngle = 0.2;
    g.anim.rotTcb = SpinKeys(g.node.rotAxis, g.node.rotAngle, axis, degreesPerStep, Steps(0, 7, 4));
    g.anim.scaleTcb = GrowAndShrink(in, out);
    return g;
}

// A camera drifting from `from` to `to` over the part, looking at target.
Camera DriftCamera(Vec3 from, Vec3 to, Vec3 target) {
    Camera c = MakeCamera(from, target);
    c.eyeAnim.posTcb = PosKeys({{0, from}, {3.5, (from + to) * 0.5}, {7, to}});
    c.targetAnim.posTcb = PosKeys({{0, target}, {7, target}});
    return c;
}

SceneDesc WireBase(const char* maxFile) {
    SceneDesc s;
    s.maxFile = maxFile;
    s.lastFrame = 210;  // 7 s
    s.materials = {Mat("Neon", "neon.png", {0.2, 1, 1}), Mat("Chrome", "chrome.jpg"), Mat("Gold", "gold.dds"),
                   Mat("Copper", "copper.bmp", {0.9, 0.5, 0.3}), Mat("Crystal", "crystal.dds", {0.3, 0.8, 1.0})};
    return s;
}

}  // namespace

// The icosahedron below the speech bubble, a gold core inside and six cubes round it.
SceneDesc Wire1() {
    SceneDesc s = WireBase("wire1.max");
    const Vec3 centre{0, 0, -82};
    std::vector<Vec3> v;
    std::vector<std::array<int, 2>> e;
    Icosahedron(66, v, e);
    s.objects.push_back(Spinner("IcoFrame", WireFrame(v, e, 3), kNeon, centre, {0, 0, 1}, 90));
    s.objects.push_back(Spinner("IcoCore", Icosphere(22), kGold, centre, {1, 0, 0}, -90, 0.3, 4.9));
    for (int i = 0; i < 6; ++i) {
        double a = 2 * kPi * i / 6;
        GeomObject c = Object("Satellite" + std::to_string(i + 1), Box(10, 10, 10), kChrome);
        std::vector<std::pair<double, Vec3>> keys;
        for (int k = 0; k <= 8; ++k) {
            double b = a + kPi * k / 8;
            keys.push_back({k * 7.0 / 8, centre + Vec3{105 * Cos(b), 105 * Sin(b), 18 * Sin(b * 3)}});
        }
        c.node.pos = keys[0].second;
        c.anim.posTcb = PosKeys(keys);
        c.anim.scaleTcb = GrowAndShrink(0.15 * i, 4.6 + 0.08 * i);
        s.objects.push_back(c);
    }
    s.camera = DriftCamera({-30, -410, 10}, {30, -390, -5}, {0, 0, 0});
    return s;
}

// A double helix lying across the floor below the title, turning about its length, with a gold
// ring sliding along it.
SceneDesc Wire2() {
    SceneDesc s = WireBase("wire2.max");
    const double z0 = -56, radius = 46;
    Mesh strands[2], rungs;
    for (int i = 0; i < 41; ++i) {
        double a = i * 0.33, x = -150 + i * 7.5;
        for (int strand = 0; strand < 2; ++strand) {
            double b = a + strand * kPi;
            Append(strands[strand], Box(7, 7, 7), {x, radius * Cos(b), radius * Sin(b)});
        }
        if (i % 3 == 0)
            Append(rungs, Beam({x, radius * Cos(a), radius * Sin(a)}, {x, -radius * Cos(a), -radius * Sin(a)}, 1.6));
    }
    const Vec3 centre{0, 0, z0};
    s.objects.push_back(Spinner("StrandA", strands[0], kNeon, centre, {1, 0, 0}, 90));
    s.objects.push_back(Spinner("StrandB", strands[1], kGold, centre, {1, 0, 0}, 90));
    s.objects.push_back(Spinner("Rungs", rungs, kChrome, centre, {1, 0, 0}, 90));
    // The ring stands across the helix, turned 50 degrees towards the eye so it shows as an ellipse,
    // and slides from one end to the other.
    Mesh ring = Torus(60, 3, 48, 8);
    const double turn = 50 * kPi / 180;
    Transform(ring, {0, 0, 1}, {Sin(turn), Cos(turn), 0}, {-Cos(turn), Sin(turn), 0});
    GeomObject halo = Object("Halo", std::move(ring), kGold, centre + Vec3{-130, 0, 0});
    halo.anim.posTcb = PosKeys({{0, centre + Vec3{-130, 0, 0}}, {3.5, centre}, {7, centre + Vec3{130, 0, 0}}});
    halo.anim.scaleTcb = GrowAndShrink(0.4, 4.8);
    s.objects.push_back(halo);
    s.camera = DriftCamera({-50, -420, 30}, {50, -410, 10}, {0, 0, 0});
    return s;
}

// Three rings turning about the crystal above the title.
SceneDesc Wire3() {
    SceneDesc s = WireBase("wire3.max");
    s.objects.push_back(Spinner("CircleA", Torus(60, 4, 48, 8), kNeon, {-50, 0, 0}, {1, 0, 0}, 90));
    s.objects.push_back(Spinner("CircleB", Torus(60, 4, 48, 8), kCopper, {50, 0, 0}, {0, 1, 0}, 90, 0.2, 4.8));
    s.objects.push_back(Spinner("CircleC", Torus(60, 4, 48, 8), kGold, {0, 0, 60}, {0, 0, 1}, -90, 0.4, 4.9));
    s.objects.push_back(Spinner("Centre", Octahedron(16, 24), kCrystal, {0, 0, 20}, {0, 0, 1}, 180, 0.6, 4.7));
    std::vector<std::pair<double, Vec3>> keys;
    for (int k = 0; k <= 4; ++k) {
        double a = (200 + 60.0 * k / 4) * kPi / 180, r = 330 * (1.0 + 0.1 * k / 4);
        keys.push_back({k * 1.75, {r * Cos(a), r * Sin(a), 160}});
    }
    s.camera = MakeCamera(keys[0].second, {0, 0, 0});
    s.camera.eyeAnim.posTcb = PosKeys(keys);
    s.camera.targetAnim.posTcb = PosKeys({{0, {0, 0, 0}}, {7, {0, 0, 10}}});
    return s;
}

// A globe of latitude and longitude beams between the title and the closing lines, a gold heart
// inside and a tilted orbit round it.
SceneDesc Wire4() {
    SceneDesc s = WireBase("wire4.max");
    Mesh globe;
    const double r = 84;
    for (int lat = -2; lat <= 2; ++lat) {
        double z = r * Sin(lat * kPi / 6), rr = r * Cos(lat * kPi / 6);
        for (int i = 0; i < 24; ++i) {
            double a0 = 2 * kPi * i / 24, a1 = 2 * kPi * (i + 1) / 24;
            Append(globe, Beam({rr * Cos(a0), rr * Sin(a0), z}, {rr * Cos(a1), rr * Sin(a1), z}, 2.2));
        }
    }
    for (int lon = 0; lon < 8; ++lon) {
        double a = kPi * lon / 4;
        for (int i = 0; i < 12; ++i) {
            double t0 = kPi * i / 12 - kPi / 2, t1 = kPi * (i + 1) / 12 - kPi / 2;
            Append(globe, Beam({r * Cos(t0) * Cos(a), r * Cos(t0) * Sin(a), r * Sin(t0)},
                               {r * Cos(t1) * Cos(a), r * Cos(t1) * Sin(a), r * Sin(t1)}, 2.2));
        }
    }
    const Vec3 centre{0, 0, -16};
    s.objects.push_back(Spinner("Globe", std::move(globe), kNeon, centre, {0, 0, 1}, 45));
    s.objects.push_back(Spinner("Heart", Icosphere(26), kGold, centre, {1, 0, 0}, 90, 0.3, 4.9));
    // The orbit leans 18 degrees and turns about the vertical, so it never reaches the lettering.
    Mesh orbit = Torus(122, 2, 64, 6);
    const double lean = 18 * kPi / 180;
    Transform(orbit, {1, 0, 0}, {0, Cos(lean), Sin(lean)}, {0, -Sin(lean), Cos(lean)});
    s.objects.push_back(Spinner("Orbit", std::move(orbit), kGold, centre, {0, 0, 1}, 60, 0.5, 4.7));
    s.camera = DriftCamera({-40, -420, 20}, {40, -400, 0}, {0, 0, 0});
    return s;
}

}  // namespace content
