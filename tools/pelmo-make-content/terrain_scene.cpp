// terep2_2.ase: a valley landscape under a sky dome, a flight that dives into the basin where the
// spinning model stands (file (500, -400, -300)), circles it and climbs away.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "meshes.h"
#include "scene_helpers.h"

namespace content {

namespace {

const Vec3 kModel{500, -400, -300};

double TerrainHeight(double x, double y) {
    double dBasin = Hypot(x - kModel.x, y - kModel.y);
    double basin = Exp(-(dBasin / 460.0) * (dBasin / 460.0));
    double base = (Fbm(x / 650.0 + 10, y / 650.0 + 10, 7, 5) - 0.5) * 420.0 * (1.0 - 0.85 * basin);
    double r = Hypot(x, y);
    double mountains = 260.0 * SmoothStep((r - 1100.0) / 500.0);
    return -110.0 + base + mountains - 370.0 * basin;
}

}  // namespace

SceneDesc Terrain() {
    SceneDesc s;
    s.maxFile = "terep2_2.max";
    s.lastFrame = 2340;  // 78 s: the part's 77.6 s window without a wrap
    s.ambient = {0.3, 0.3, 0.35};
    s.background = {0.85, 0.8, 0.72};
    s.materials = {Mat("Grass", "grass.jpg", {0.5, 0.7, 0.3}), Mat("Sky", "sky.png", {0.6, 0.8, 1.0}),
                   Mat("Stone", "stone.bmp", {0.6, 0.6, 0.6}), Mat("Crystal", "crystal.dds", {0.3, 0.8, 1.0}), Mat("Pine", "pine.jpg", {0.1, 0.4, 0.15})};
    s.materials[3].specular = {1, 1, 1};

    s.objects.push_back(Object("Terrain", HeightField(-1600, -1600, 1600, 1600, 80, 80, 24, TerrainHeight), 0));

    // The flight: eye keys every 6 s, kept clear of the ground along every segment.
    struct Key {
        double t;
        Vec3 eye;
        bool lookAtModel;
    };
    std::vector<Key> keys;
    const double circle = 290.0, circleZ = -260.0;
    auto around = [&](double degrees) {
        double a = degrees * kPi / 180.0;
        return Vec3{kModel.x + circle * Cos(a), kModel.y + circle * Sin(a), circleZ};
    };
    keys.push_back({0, {-1250, 1150, 220}, false});
    keys.push_back({6, {-1050, 930, 170}, false});
    keys.push_back({12, {-820, 700, 120}, false});
    keys.push_back({18, {-560, 480, 70}, false});
    keys.push_back({24, {-300, 280, 20}, false});
    keys.push_back({30, {-60, 90, -60}, false});
    keys.push_back({36, {150, -60, -160}, true});
    keys.push_back({42, around(140), true});
    keys.push_back({48, around(200), true});
    keys.push_back({54, around(260), true});
    keys.push_back({60, around(320), true});
    keys.push_back({66, around(20), true});
    // Up and away, looking back down into the basin.
    keys.push_back({72, {900, -60, 0}, true});
    keys.push_back({78, {1000, 240, 200}, true});
    for (int pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            for (int k = 0; k <= 16; ++k) {
                Vec3 p = keys[i].eye + (keys[i + 1].eye - keys[i].eye) * (k / 16.0);
                double need = TerrainHeight(p.x, p.y) + 70.0 - p.z;
                if (need > 0) keys[i].eye.z += need, keys[i + 1].eye.z += need;
            }

    Camera cam = MakeCamera(keys[0].eye, keys[1].eye);
    std::vector<std::pair<double, Vec3>> eyeKeys, targetKeys;
    for (size_t i = 0; i < keys.size(); ++i) {
        eyeKeys.push_back({keys[i].t, keys[i].eye});
        Vec3 ahead = i + 1 < keys.size() ? keys[i + 1].eye + Vec3{0, 0, -10}
                                         : keys[i].eye + (keys[i].eye - keys[i - 1].eye) + Vec3{0, 0, -10};
        targetKeys.push_back({keys[i].t, keys[i].lookAtModel ? kModel : ahead});
    }
    cam.eyeAnim.posTcb = PosKeys(eyeKeys);
    cam.targetAnim.posTcb = PosKeys(targetKeys);
    cam.target.pos = targetKeys[0].second;
    cam.eyeAnim.rotTcb = SpinKeys({1, 0, 0}, kHalfPi, {0, 0, 1}, -10, {0, 39, 78});
    s.camera = cam;

    // The sky dome rides with the eye, so the horizon always closes the view inside the far plane.
    GeomObject sky = Object("SkyDome", Sphere(900, 16, 32, true), 1, keys[0].eye);
    sky.anim.posTcb = cam.eyeAnim.posTcb;
    s.objects.push_back(sky);

    // Standing stones along the way in.
    Rng rng(42);
    const Vec3 stoneSpots[] = {{-900, 760, 0}, {-760, 820, 0}, {-640, 520, 0}, {-430, 420, 0},
                               {-350, 160, 0}, {-150, 240, 0}, {60, -20, 0},   {250, -240, 0}};
    for (size_t i = 0; i < std::size(stoneSpots); ++i) {
        Vec3 p = stoneSpots[i];
        double height = rng.Range(70, 130);
        p.z = TerrainHeight(p.x, p.y) + height / 2 - 8;
        GeomObject g = Object("Stone" + std::to_string(i + 1), Box(26, 22, height), 2, p);
        g.node.rotAxis = {0, 0, 1};
        g.node.rotAngle = rng.Range(0, kPi);
        s.objects.push_back(g);
    }

    // Pines on the slopes, kept out of the basin the camera circles.
    Mesh crowns, trunks;
    Rng forest(7);
    for (int placed = 0, tries = 0; placed < 70 && tries < 2000; ++tries) {
        double x = forest.Range(-1400, 1400), y = forest.Range(-1400, 1400);
        if (Hypot(x - kModel.x, y - kModel.y) < 420 || Hypot(x, y) > 1300) continue;
        double z = TerrainHeight(x, y), size = forest.Range(0.7, 1.4);
        Append(trunks, Cylinder(4 * size, -5, 22 * size, 8), {x, y, z});
        Append(crowns, Cone(24 * size, 14 * size, 95 * size, 12), {x, y, z});
        ++placed;
    }
    s.objects.push_back(Object("Trunks", std::move(trunks), 2));
    s.objects.push_back(Object("Crowns", std::move(crowns), 4));

    // Floating crystals that turn, bob and swell over the whole flight.
    const Vec3 crystalSpots[] = {{-600, 560, 0}, {-180, 170, 0}, {kModel.x - 120, kModel.y + 170, 0},
                                 {kModel.x + 160, kModel.y - 130, 0}, {820, -150, 0}};
    for (size_t i = 0; i < std::size(crystalSpots); ++i) {
        Vec3 p = crystalSpots[i];
        p.z = std::max(TerrainHeight(p.x, p.y) + 90, i >= 2 && i <= 3 ? kModel.z + 40.0 : -1e9);
        GeomObject g = Object("Crystal" + std::to_string(i + 1), Octahedron(22, 40), 3, p);
        g.node.rotAxis = {0, 0, 1};
        g.node.rotAngle = 0.3 * i;
        g.anim.rotTcb = SpinKeys(g.node.rotAxis, g.node.rotAngle, {0, 0, 1}, 90, Steps(0, 78, 12));
        std::vector<std::pair<double, Vec3>> bob;
        for (int k = 0; k <= 13; ++k) bob.push_back({k * 6.0, p + Vec3{0, 0, (k % 2 ? 18.0 : -18.0)}});
        g.anim.posTcb = PosKeys(bob);
        g.node.pos = bob[0].second;
        for (int k = 0; k <= 26; ++k) {
            double sc = k % 2 ? 1.25 : 1.0;
            g.anim.scaleTcb.push_back({Tick(k * 3.0), {sc, sc, sc}});
        }
        s.objects.push_back(g);
    }
    return s;
}

// gomb.ase: a core and three rings about one centre; TerrainPart spins the rings about their own
// origins, so every node sits at the origin.
SceneDesc Model() {
    SceneDesc s;
    s.maxFile = "gomb.max";
    s.lastFrame = 300;
    s.materials = {Mat("Core", "chrome.jpg", {1, 1, 1}), Mat("RingGold", "gold.dds", {1, 0.8, 0.3}),
                   Mat("RingCopper", "copper.bmp", {0.9, 0.5, 0.3}), Mat("RingChrome", "chrome.jpg", {0.8, 0.8, 0.9})};
    s.objects.push_back(Object("Core", Sphere(28, 12, 18), 0));
    s.objects.push_back(Object("Ring1", Torus(48, 5, 48, 10, 6), 1));
    s.objects.push_back(Object("Ring2", Torus(64, 5, 56, 10, 8), 2));
    s.objects.push_back(Object("Ring3", Torus(80, 5, 64, 10, 10), 3));
    s.camera = MakeCamera({0, -320, 120}, {0, 0, 0});
    return s;
}

}  // namespace content
