// The eight scenes: the landscape flight, the spinning model, the road, the hall and the four wire
// scenes, each made for its part's window, camera and projection.
#include <cmath>
#include <functional>

#include "ase_writer.h"
#include "content.h"
#include "det_math.h"
#include "meshes.h"

namespace content {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

int Tick(double seconds) { return static_cast<int>(std::lround(seconds * 30.0)) * 160; }

std::vector<PosKey> PosKeys(const std::vector<std::pair<double, Vec3>>& keys) {
    std::vector<PosKey> out;
    for (const auto& k : keys) out.push_back({Tick(k.first), k.second});
    return out;
}

// A turn about spinAxis by stepDegrees at every key time, starting from the node's static rotation
// (startAxis, startAngle). The first key is absolute; the reader takes its angle as pi/2 - angle.
std::vector<RotKey> SpinKeys(Vec3 startAxis, double startAngle, Vec3 spinAxis, double stepDegrees,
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

std::vector<double> Steps(double start, double end, int count) {
    std::vector<double> t;
    for (int i = 0; i <= count; ++i) t.push_back(start + (end - start) * i / count);
    return t;
}

Material Mat(const std::string& name, const std::string& bitmap, Vec3 diffuse = {0.8, 0.8, 0.8}) {
    Material m;
    m.name = name;
    m.bitmap = bitmap;
    m.diffuse = diffuse;
    m.ambient = diffuse * 0.5;
    return m;
}

GeomObject Object(const std::string& name, Mesh mesh, int materialRef, Vec3 pos = {}) {
    GeomObject g;
    g.node.name = name;
    g.node.pos = pos;
    g.mesh = std::move(mesh);
    g.materialRef = materialRef;
    return g;
}

Camera MakeCamera(Vec3 eye, Vec3 target) {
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

// ---------------------------------------------------------------------------------------------
// terep2_2.ase: a valley landscape under a sky dome, a flight that dives into the basin where the
// spinning model stands (file (500, -400, -300)), circles it and climbs away.

const Vec3 kModel{500, -400, -300};

double TerrainHeight(double x, double y) {
    double dBasin = Hypot(x - kModel.x, y - kModel.y);
    double basin = Exp(-(dBasin / 460.0) * (dBasin / 460.0));
    double base = (Fbm(x / 650.0 + 10, y / 650.0 + 10, 7, 5) - 0.5) * 420.0 * (1.0 - 0.85 * basin);
    double r = Hypot(x, y);
    double mountains = 260.0 * SmoothStep((r - 1100.0) / 500.0);
    return -110.0 + base + mountains - 370.0 * basin;
}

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

// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// ut.ase: a night road through a neon grid, lamps and gates flashing by; the camera is sampled at
// every frame as 3ds Max bakes a path, and three gates meet the part's flashes.

struct RoadPath {
    std::vector<Vec3> points;    // one a unit of length
    std::vector<double> heading;  // radians
    Vec3 At(double s) const {
        size_t i = static_cast<size_t>(Clamp(s, 0, static_cast<double>(points.size() - 2)));
        double f = Clamp(s - i, 0, 1);
        return points[i] + (points[i + 1] - points[i]) * f;
    }
    double HeadingAt(double s) const { return heading[static_cast<size_t>(Clamp(s, 0, static_cast<double>(heading.size() - 1)))]; }
    Vec3 Side(double s) const { return {Sin(HeadingAt(s)), -Cos(HeadingAt(s)), 0}; }  // to the right
};

RoadPath MakeRoad(double length) {
    RoadPath r;
    Vec3 p{-1500, -200, 0};
    for (int i = 0; i <= static_cast<int>(length); ++i) {
        double s = i;
        double h = 0.55 * Sin(s / 520.0) + 0.35 * Sin(s / 240.0 + 1.0);
        r.points.push_back(p);
        r.heading.push_back(h);
        p = p + Vec3{Cos(h), Sin(h), 0};
    }
    return r;
}

double CameraDistance(double t) { return 60.0 + 70.0 * t + 1.2 * t * t; }

SceneDesc Road() {
    SceneDesc s;
    s.maxFile = "ut.max";
    s.lastFrame = 930;  // 31 s: the part's 30.4 s window without a wrap
    s.ambient = {0.1, 0.05, 0.15};
    s.materials = {Mat("Road", "road.jpg"), Mat("Ground", "ground.bmp", {0.3, 0.1, 0.4}), Mat("Sky", "night.png"),
                   Mat("Lamp", "lamp.png", {1, 0.9, 0.6}), Mat("Pole", "chrome.jpg"), Mat("Gate", "neon.png", {0.2, 0.9, 1}),
                   Mat("Car", "car.dds", {0.8, 0.1, 0.1})};
    const double length = 3700;
    RoadPath road = MakeRoad(length);

    Mesh strip;
    const double halfWidth = 12;
    for (double a = 0; a < length - 10; a += 10) {
        Vec3 p0 = road.At(a), p1 = road.At(a + 10), s0 = road.Side(a) * halfWidth, s1 = road.Side(a + 10) * halfWidth;
        Mesh q;
        q.verts = {p0 - s0, p0 + s0, p1 + s1, p1 - s1};
        q.tverts = {{0, a / 40.0, 0}, {1, a / 40.0, 0}, {1, (a + 10) / 40.0, 0}, {0, (a + 10) / 40.0, 0}};
        // Left, right, right ahead, left ahead: counter-clockwise seen from above.
        q.faces = {{0, 1, 2, 0}, {0, 2, 3, 0}};
        q.tfaces = {{0, 1, 2}, {0, 2, 3}};
        Append(strip, q, {0, 0, 0.2});
    }
    s.objects.push_back(Object("Road", std::move(strip), 0));

    // Ground: a grid of quads under the whole course.
    Mesh ground = HeightField(-2200, -2200, 2400, 2400, 24, 24, 46, [](double, double) { return 0.0; });
    s.objects.push_back(Object("Ground", std::move(ground), 1));

    // Lamps on alternate sides every 60 units.
    Mesh poles, heads;
    for (double a = 30; a < length - 50; a += 60) {
        int side = static_cast<int>(a / 60) % 2 ? 1 : -1;
        Vec3 base = road.At(a) + road.Side(a) * (18.0 * side);
        Append(poles, Beam(base, base + Vec3{0, 0, 24}, 1.2));
        Append(heads, Box(5, 5, 2.5), base + road.Side(a) * (-3.0 * side) + Vec3{0, 0, 24});
    }
    s.objects.push_back(Object("Poles", std::move(poles), 4));
    s.objects.push_back(Object("LampHeads", std::move(heads), 3));

    // Gates: every 300 units, and three on the spots the camera passes at the flashes.
    Mesh gates;
    std::vector<double> gateAt;
    for (double a = 200; a < length - 200; a += 300) gateAt.push_back(a);
    for (double t : {20.05, 20.75, 21.45}) gateAt.push_back(CameraDistance(t));
    for (double a : gateAt) {
        Vec3 c = road.At(a), side = road.Side(a);
        Vec3 l = c - side * 16.0, r = c + side * 16.0;
        Append(gates, Beam(l, l + Vec3{0, 0, 26}, 2.5));
        Append(gates, Beam(r, r + Vec3{0, 0, 26}, 2.5));
        Append(gates, Beam(l + Vec3{0, 0, 26}, r + Vec3{0, 0, 26}, 2.5));
    }
    s.objects.push_back(Object("Gates", std::move(gates), 5));

    // The camera: sampled every frame along the right lane, looking 90 units down the road.
    Camera cam = MakeCamera({}, {});
    double previousHeading = 0;
    for (int frame = 0; frame <= s.lastFrame; ++frame) {
        double t = frame / 30.0, d = CameraDistance(t);
        Vec3 eye = road.At(d) + road.Side(d) * 5.0 + Vec3{0, 0, 7.0 + 1.2 * Sin(t * 1.7)};
        Vec3 target = road.At(d + 90) + road.Side(d + 90) * 2.0 + Vec3{0, 0, 5};
        cam.eyeAnim.posSamples.push_back({frame * 160, eye});
        cam.targetAnim.posSamples.push_back({frame * 160, target});
        double h = road.HeadingAt(d);
        if (frame == 0)
            cam.eyeAnim.rotSamples.push_back({0, {0, 0, 1}, h + kHalfPi});
        else
            cam.eyeAnim.rotSamples.push_back({frame * 160, {0, 0, 1}, h - previousHeading});
        previousHeading = h;
        if (frame == 0) cam.eye.pos = eye, cam.target.pos = target;
    }
    s.camera = cam;

    GeomObject sky = Object("SkyDome", Sphere(900, 12, 32, true), 2, cam.eye.pos);
    sky.anim.posSamples = cam.eyeAnim.posSamples;
    s.objects.push_back(sky);

    // Oncoming cars, each meeting the camera once.
    const double meet[] = {5.5, 13.0, 24.5};
    for (size_t k = 0; k < std::size(meet); ++k) {
        double start = CameraDistance(meet[k]) + 45.0 * meet[k];
        GeomObject car = Object("Car" + std::to_string(k + 1), Box(16, 8, 6), 6);
        std::vector<std::pair<double, Vec3>> keys;
        std::vector<double> times;
        for (int i = 0; i <= 31; ++i) {
            double d = start - 45.0 * i;
            keys.push_back({i * 1.0, road.At(d) - road.Side(d) * 5.0 + Vec3{0, 0, 3.2}});
            times.push_back(i);
        }
        car.node.pos = keys[0].second;
        car.anim.posTcb = PosKeys(keys);
        // Facing back down the road, turning with it.
        car.node.rotAxis = {0, 0, 1};
        car.node.rotAngle = road.HeadingAt(start) + kPi;
        for (size_t i = 0; i < times.size(); ++i) {
            if (i == 0) {
                car.anim.rotTcb.push_back({0, {0, 0, 1}, kHalfPi - car.node.rotAngle});
            } else {
                double dh = road.HeadingAt(start - 45.0 * i) - road.HeadingAt(start - 45.0 * (i - 1));
                car.anim.rotTcb.push_back({Tick(times[i]), {0, 0, 1}, dh});
            }
        }
        s.objects.push_back(car);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// terem2_1.ase: a colonnaded hall seen from file (0, 0, 60) towards (0, 20, 60); at its far end a
// golden star turns and swells above an altar, rings spin over it and cubes circle it.

SceneDesc Hall() {
    SceneDesc s;
    s.maxFile = "terem2_1.max";
    s.lastFrame = 1560;  // 52 s
    s.ambient = {0.4, 0.35, 0.3};
    Material hall = Mat("Hall", "");
    hall.subMaterials = {Mat("Floor", "floor.png"), Mat("Walls", "marble.bmp"), Mat("Ceiling", "ceiling.jpg"),
                         Mat("Trim", "gold.dds", {1, 0.8, 0.3})};
    s.materials = {hall, Mat("Column", "stone.bmp"), Mat("Banner", "banner.png", {0.8, 0.1, 0.2}),
                   Mat("Gold", "gold.dds", {1, 0.8, 0.3}), Mat("Altar", "marble.bmp")};

    const double x0 = -130, x1 = 130, y0 = -40, y1 = 560, top = 170;
    Mesh shell;
    auto add = [&](Mesh q, int id) {
        SetMaterialId(q, id);
        Append(shell, q);
    };
    add(Quad({x0, y0, 0}, {x1 - x0, 0, 0}, {0, y1 - y0, 0}, 3, 7), 0);                   // floor, up
    add(Quad({x0, y1, top}, {x1 - x0, 0, 0}, {0, y0 - y1, 0}, 2, 5), 2);                 // ceiling, down
    add(Quad({x0, y0, 0}, {0, y1 - y0, 0}, {0, 0, top}, 6, 2), 1);                       // left wall, facing +x
    add(Quad({x1, y1, 0}, {0, y0 - y1, 0}, {0, 0, top}, 6, 2), 1);                       // right wall, facing -x
    add(Quad({x0, y1, 0}, {x1 - x0, 0, 0}, {0, 0, top}, 3, 2), 1);                       // end wall, facing -y
    add(Quad({x1, y0, 0}, {x0 - x1, 0, 0}, {0, 0, top}, 3, 2), 1);                       // back wall, facing +y
    add(Quad({x0 + 0.5, y0, 140}, {0, y1 - y0, 0}, {0, 0, 10}, 12, 1), 3);               // gold trims
    add(Quad({x1 - 0.5, y1, 140}, {0, y0 - y1, 0}, {0, 0, 10}, 12, 1), 3);
    add(Quad({x0, y1 - 0.5, 140}, {x1 - x0, 0, 0}, {0, 0, 10}, 4, 1), 3);
    add(Quad({-50, y1 - 0.6, 30}, {100, 0, 0}, {0, 0, 100}, 1, 1), 3);                   // altar piece on the end wall
    s.objects.push_back(Object("HallShell", std::move(shell), 0));

    Mesh columns, banners;
    for (double y = 60; y <= 500; y += 80)
        for (double x : {-95.0, 95.0}) {
            Append(columns, Cylinder(9, 0, top, 16), {x, y, 0});
            Append(columns, Box(26, 26, 10), {x, y, 5});
            Append(columns, Box(26, 26, 10), {x, y, top - 5});
        }
    for (double y = 100; y <= 460; y += 80) {
        Append(banners, Quad({x0 + 1, y - 25, 40}, {0, 50, 0}, {0, 0, 90}));   // left, facing +x
        Append(banners, Quad({x1 - 1, y + 25, 40}, {0, -50, 0}, {0, 0, 90}));  // right, facing -x
    }
    s.objects.push_back(Object("Columns", std::move(columns), 1));
    s.objects.push_back(Object("Banners", std::move(banners), 2));
    s.objects.push_back(Object("Altar", Box(90, 70, 30), 4, {0, 400, 15}));

    const Vec3 centre{0, 400, 85};
    const std::vector<double> quarters = Steps(0, 52, 8);  // 90 degrees a step: two turns a loop
    GeomObject star = Object("Star", Icosphere(30), 3, centre);
    star.node.rotAxis = {1, 1, 0};
    star.node.rotAngle = 0.5;
    star.anim.rotTcb = SpinKeys(star.node.rotAxis, star.node.rotAngle, {0, 0, 1}, 90, quarters);
    for (int k = 0; k <= 26; ++k) {
        double sc = k % 2 ? 1.35 : 1.0;
        star.anim.scaleTcb.push_back({Tick(k * 2.0), {sc, sc, sc}});
    }
    s.objects.push_back(star);

    // Two rings stood upright, turning about the vertical in opposite senses.
    for (int i = 0; i < 2; ++i) {
        GeomObject ring = Object("Halo" + std::to_string(i + 1), Torus(55 + 14 * i, 3, 48, 8), 3, centre);
        ring.node.rotAxis = {1, 0, 0};
        ring.node.rotAngle = kHalfPi;
        ring.anim.rotTcb = SpinKeys(ring.node.rotAxis, ring.node.rotAngle, {0, 0, 1}, i ? -90 : 90, quarters);
        s.objects.push_back(ring);
    }
    // Cubes circling the star, tumbling as they go.
    for (int i = 0; i < 4; ++i) {
        GeomObject cube = Object("Cube" + std::to_string(i + 1), Box(14, 14, 14), 4);
        std::vector<std::pair<double, Vec3>> orbit;
        for (int k = 0; k <= 16; ++k) {
            double a = 2 * kPi * (k / 16.0 * 2 + i / 4.0);
            orbit.push_back({k * 52.0 / 16, centre + Vec3{95 * Cos(a), 95 * Sin(a), 25 * Sin(a * 2)}});
        }
        cube.node.pos = orbit[0].second;
        cube.anim.posTcb = PosKeys(orbit);
        cube.node.rotAxis = {1, 0, 0};
        cube.node.rotAngle = 0.4 * i;
        cube.anim.rotTcb = SpinKeys(cube.node.rotAxis, cube.node.rotAngle, {1, 0, 0}, 90, Steps(0, 52, 16));
        s.objects.push_back(cube);
    }

    // HallPart places the eye and the target itself: the camera nodes carry no position track.
    s.camera = MakeCamera({0, 0, 60}, {0, 20, 60});
    s.camera.eyeAnim.rotTcb = SpinKeys({1, 0, 0}, kHalfPi, {0, 0, 1}, 0, {0, 52});
    return s;
}

// ---------------------------------------------------------------------------------------------
// wire1.ase .. wire4.ase: open lattices that turn in front of their pictures for 7 seconds.

GeomObject Spinner(const std::string& name, Mesh mesh, int materialRef, Vec3 pos, Vec3 axis, double degreesPerStep) {
    GeomObject g = Object(name, std::move(mesh), materialRef, pos);
    g.node.rotAxis = {0, 0, 1};
    g.node.rotAngle = 0.2;
    g.anim.rotTcb = SpinKeys(g.node.rotAxis, g.node.rotAngle, axis, degreesPerStep, Steps(0, 7, 4));
    return g;
}

GeomObject Wired(GeomObject g, Vec3 colour) {
    g.materialRef = -1;
    g.wireColor = colour;
    return g;
}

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
    s.materials = {Mat("Neon", "neon.png", {0.2, 1, 1}), Mat("Chrome", "chrome.jpg"), Mat("Gold", "gold.dds")};
    return s;
}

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
            double b = a + kPi * k / 8;
            keys.push_back({k * 7.0 / 8, {110 * Cos(b), 110 * Sin(b), 30 * Sin(b * 3)}});
        }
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
        if (i % 3 == 0) Append(helix[0], Beam({45 * Cos(a), 45 * Sin(a), z}, {-45 * Cos(a), -45 * Sin(a), z}, 1.5));
    }
    s.objects.push_back(Spinner("StrandA", helix[0], 0, {}, {0, 0, 1}, 90));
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
    GeomObject g = Spinner("Globe", std::move(globe), 0, {}, {0, 0, 1}, 45);
    for (int k = 0; k <= 7; ++k) {
        double sc = 0.8 + 0.08 * k;
        g.anim.scaleTcb.push_back({Tick(k), {sc, sc, sc}});
    }
    g.node.scale = 1.0;
    s.objects.push_back(g);
    s.objects.push_back(Wired(Spinner("Heart", Icosphere(26), 0, {}, {1, 0, 0}, 90), {1, 0.8, 0.3}));
    s.objects.push_back(Spinner("Orbit", Torus(130, 2, 64, 6), 2, {}, {1, 1, 0}, 60));
    s.camera = OrbitCamera(360, 60, 120, 160, 0.25);
    return s;
}

}  // namespace

void MakeScenes(std::vector<OutputFile>& files) {
    const std::pair<const char*, std::function<SceneDesc()>> scenes[] = {
        {"terep2_2.ase", Terrain}, {"gomb.ase", Model},   {"ut.ase", Road},       {"terem2_1.ase", Hall},
        {"wire1.ase", Wire1},      {"wire2.ase", Wire2}, {"wire3.ase", Wire3}, {"wire4.ase", Wire4},
    };
    for (const auto& [name, make] : scenes) {
        std::string text = WriteAse(make());
        files.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    }
}

}  // namespace content
