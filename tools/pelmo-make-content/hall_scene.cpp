// terem2_1.ase: a colonnaded hall seen from file (0, 0, 60) towards (0, 20, 60), where HallPart
// holds its camera for 52 s, so the hall moves instead: it drifts towards the eye, dust drifts down
// the shafts of light from skylights to pools of sunlight on the floor, banners swing, motes of
// light rise round a faceted golden star that turns towards the eye and swells above an altar, with
// rings and cubes about it.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "meshes.h"
#include "scene_helpers.h"
#include "shade_atlas.h"

namespace content {

namespace {

const double kX0 = -130, kX1 = 130, kY0 = -40, kY1 = 560, kTop = 170;
// The floor's texture tiles 3 times across and 7 times along the hall.
const double kFloorTileX = (kX1 - kX0) / 3, kFloorTileY = (kY1 - kY0) / 7;

// The hall's light, baked into the gold atlas (goldshade.png): from above, the left and the eye.
double GoldLight(Vec3 normal) {
    double d = Dot(normal, Normalize({-0.45, -0.7, 0.55}));
    return 0.45 + 0.9 * (d > 0 ? d : 0.0);
}

// The whole hall drifts 160 units towards the fixed eye over the part, easing in and out.
Vec3 Push(double t) { return {0, -160 * SmoothStep(t / 52.0), 0}; }
void AddPush(GeomObject& g) {
    if (g.anim.posTcb.empty()) {
        for (double t : Steps(0, 52, 13)) g.anim.posTcb.push_back({Tick(t), g.node.pos + Push(t)});
        return;
    }
    for (PosKey& k : g.anim.posTcb) k.value = k.value + Push(k.tick / 4800.0);
}

// A swing about `axis` through the node: the angle (radians) at each time, as a first absolute key
// and turns from key to key. The node's static rotation must be (axis, angles[0]).
std::vector<RotKey> SwingKeys(Vec3 axis, const std::vector<double>& times, const std::vector<double>& angles) {
    std::vector<RotKey> out;
    for (size_t i = 0; i < times.size(); ++i)
        out.push_back({Tick(times[i]), axis, i == 0 ? kHalfPi - angles[0] : angles[i] - angles[i - 1]});
    return out;
}

// Where a node rotation (as the reader builds it) takes a point.
Vec3 Rotated(Vec3 axis, double angle, Vec3 p) {
    Vec3 r0, r1, r2;
    RotationRows(axis, angle, r0, r1, r2);
    return r0 * p.x + r1 * p.y + r2 * p.z;
}

// A star: an icosahedron with a spike on every face, each of its 60 faces shaded on its own.
Mesh Star(double radius) {
    Mesh ico = Icosphere(radius), star;
    for (const Mesh::Face& f : ico.faces) {
        Vec3 a = ico.verts[f.a], b = ico.verts[f.b], c = ico.verts[f.c];
        Vec3 tip = Normalize(a + b + c) * (radius * 1.75);
        int base = static_cast<int>(star.verts.size());
        star.verts.insert(star.verts.end(), {a, b, c, tip});
        star.faces.push_back({base, base + 1, base + 3, 0});
        star.faces.push_back({base + 1, base + 2, base + 3, 0});
        star.faces.push_back({base + 2, base, base + 3, 0});
    }
    ShadeFaces(star, kGoldShades, GoldLight);
    return star;
}

// A banner hanging from a rod along the wall, a slight fold down its length; its node sits at the
// middle of the rod, so that it swings from there.
Mesh Banner(double width, double height, double facing) {
    return Grid(
        7, 2,
        [&](int r, int c) {
            double v = r / 6.0;
            double fold = 1.5 * Sin(v * kPi * 2.5);
            return Vec3{facing * fold, (c - 0.5) * width * facing, -height * (1 - v)};
        },
        [&](int r, int c) {
            return Vec3{static_cast<double>(c), r / 6.0, 0};
        });
}

}  // namespace

SceneDesc Hall() {
    SceneDesc s;
    s.maxFile = "terem2_1.max";
    s.lastFrame = 1560;  // 52 s
    s.ambient = {0.4, 0.35, 0.3};
    Material hall = Mat("Hall", "");
    hall.subMaterials = {Mat("Floor", "floor.png"), Mat("Walls", "marble.bmp"), Mat("Ceiling", "ceiling.jpg"),
                         Mat("Trim", "gold.dds", {1, 0.8, 0.3}), Mat("Skylight", "skylight.png", {1, 1, 1})};
    s.materials = {hall,
                   Mat("Column", "column.jpg"),
                   Mat("Banner", "banner.png", {0.8, 0.1, 0.2}),
                   Mat("Gold", "gold.dds", {1, 0.8, 0.3}),
                   Mat("Altar", "marble.bmp"),
                   Mat("GoldShade", "goldshade.png", {1, 0.8, 0.3}),
                   Mat("Dust", "sunbeam.png", {1, 0.95, 0.8}),
                   Mat("SunPool", "floorlit.png", {1, 0.95, 0.8}),
                   Mat("Mote", "lamp.png", {1, 0.9, 0.6})};

    Mesh shell;
    auto add = [&](Mesh q, int id) {
        SetMaterialId(q, id);
        Append(shell, q);
    };
    const double x0 = kX0, x1 = kX1, y0 = kY0, y1 = kY1, top = kTop;
    add(Quad({x0, y0, 0}, {x1 - x0, 0, 0}, {0, y1 - y0, 0}, 3, 7), 0);      // floor, up
    add(Quad({x0, y1, top}, {x1 - x0, 0, 0}, {0, y0 - y1, 0}, 2, 5), 2);    // ceiling, down
    add(Quad({x0, y0, 0}, {0, y1 - y0, 0}, {0, 0, top}, 6, 2), 1);          // left wall, facing +x
    add(Quad({x1, y1, 0}, {0, y0 - y1, 0}, {0, 0, top}, 6, 2), 1);          // right wall, facing -x
    add(Quad({x0, y1, 0}, {x1 - x0, 0, 0}, {0, 0, top}, 3, 2), 1);          // end wall, facing -y
    add(Quad({x1, y0, 0}, {x0 - x1, 0, 0}, {0, 0, top}, 3, 2), 1);          // back wall, facing +y
    add(Quad({x0 + 0.5, y0, 140}, {0, y1 - y0, 0}, {0, 0, 10}, 12, 1), 3);  // gold trims
    add(Quad({x1 - 0.5, y1, 140}, {0, y0 - y1, 0}, {0, 0, 10}, 12, 1), 3);
    add(Quad({x0, y1 - 0.5, 140}, {x1 - x0, 0, 0}, {0, 0, 10}, 4, 1), 3);
    add(Quad({-50, y1 - 0.6, 30}, {100, 0, 0}, {0, 0, 100}, 1, 1), 3);  // altar piece on the end wall
    // Skylights in the ceiling's left half, over the pools of sunlight below.
    std::vector<double> poolRows;
    for (int k = 2; k <= 5; ++k) poolRows.push_back(y0 + kFloorTileY * (k + 0.5));
    for (double y : poolRows) add(Quad({-92, y + 22, top - 0.5}, {36, 0, 0}, {0, -44, 0}), 4);
    s.objects.push_back(Object("HallShell", std::move(shell), 0));

    // Columns, their texture once around so that the side towards the eye is the lit one.
    Mesh columns;
    for (double y = 60; y <= 500; y += 80)
        for (double x : {-95.0, 95.0}) {
            Append(columns, Cylinder(9, 0, top, 16, 1.0), {x, y, 0});
            Append(columns, Box(26, 26, 10), {x, y, 5});
            Append(columns, Box(26, 26, 10), {x, y, top - 5});
        }
    s.objects.push_back(Object("Columns", std::move(columns), 1));

    // Banners on both walls, each swinging out from the wall and back as if in a draught.
    for (int i = 0; i < 12; ++i) {
        double side = i % 2 ? 1.0 : -1.0, y = 100 + 80 * (i / 2);
        // Facing into the hall: +x on the left wall, -x on the right.
        Vec3 rod{side < 0 ? x0 + 1.5 : x1 - 1.5, y, 132};
        GeomObject banner = Object("Banner" + std::to_string(i + 1), Banner(46, 88, -side), 2, rod);
        // The turn about the wall's direction that lifts the banner's foot into the hall.
        Vec3 axis{0, 1, 0};
        double out = Rotated(axis, 0.2, {0, 0, -1}).x * -side > 0 ? 1.0 : -1.0;
        std::vector<double> times, angles;
        const double period = 5.2 + 0.7 * (i % 3), phase = 0.9 * i;
        for (double t = 0; t <= 52.0 + 1e-9; t += period / 4) {
            times.push_back(t);
            angles.push_back(out * (0.16 + 0.12 * Sin(2 * kPi * t / period + phase)));
        }
        banner.node.rotAxis = axis;
        banner.node.rotAngle = angles[0];
        banner.anim.rotTcb = SwingKeys(axis, times, angles);
        s.objects.push_back(banner);
    }
    s.objects.push_back(Object("Altar", Box(90, 70, 30), 4, {0, 400, 15}));

    // Pools of sunlight on the floor, each one floor tile matched to the floor's own pattern, and
    // above each the shaft it falls down from its skylight: dust motes in the light, drifting down
    // along the shaft and swaying across it.
    Mesh pools;
    for (double y : poolRows)
        Append(pools, Quad({-kFloorTileX / 2, y - kFloorTileY / 2, 0.25}, {kFloorTileX, 0, 0}, {0, kFloorTileY, 0}));
    s.objects.push_back(Object("SunPools", std::move(pools), 7));
    Rng dust(99);
    for (size_t k = 0; k < poolRows.size(); ++k) {
        const double y = poolRows[k];
        const Vec3 skylight{-74, y, top}, pool{0, y, 0}, down = Normalize(pool - skylight);
        Mesh motes;
        for (int m = 0; m < 130; ++m) {
            // Along the shaft from above the ceiling (so that drifting down leaves no gap) to the floor.
            double along = dust.Range(-40, Length(pool - skylight));
            Vec3 p = skylight + down * along + Vec3{dust.Range(-16, 16), dust.Range(-20, 20), 0};
            Append(motes, Octahedron(0.7, 1.1), p - skylight);
        }
        GeomObject shaft = Object("Shaft" + std::to_string(k + 1), std::move(motes), 6, skylight);
        for (double t : Steps(0, 52, 13)) {
            Vec3 drift = down * (40.0 * t / 52) + Vec3{0, 6 * Sin(2 * kPi * t / 17 + k), 0};
            shaft.anim.posTcb.push_back({Tick(t), skylight + drift});
        }
        s.objects.push_back(shaft);
    }

    const Vec3 centre{0, 400, 85};
    const std::vector<double> quarters = Steps(0, 52, 8);  // 90 degrees a step: two turns a loop
    // The star turns about the line of sight (file y), so the faces lit towards the eye (its baked
    // light comes from the eye's side) keep facing it while the pattern of its spikes wheels round.
    GeomObject star = Object("Star", Star(26), 5, centre);
    star.node.rotAxis = {0, 1, 0};
    star.node.rotAngle = 0.3;
    star.anim.rotTcb = SpinKeys(star.node.rotAxis, star.node.rotAngle, {0, 1, 0}, 90, quarters);
    for (int k = 0; k <= 26; ++k) {
        double sc = k % 2 ? 1.2 : 1.0;  // a swell on every bar of the music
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
    // Cubes circling the star, tumbling as they go, their sides shaded.
    for (int i = 0; i < 4; ++i) {
        Mesh box = Box(14, 14, 14);
        ShadeFaces(box, kGoldShades, GoldLight);
        GeomObject cube = Object("Cube" + std::to_string(i + 1), std::move(box), 5);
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

    // Motes of light in three clouds wheeling round the star's vertical at their own speeds and
    // rising slowly.
    for (int k = 0; k < 3; ++k) {
        Mesh motes;
        Rng rng(300 + k);
        for (int m = 0; m < 110; ++m) {
            double a = rng.Range(0, 2 * kPi), r = rng.Range(30, 150), z = rng.Range(5, 150);
            Append(motes, Octahedron(0.9, 1.4), {r * Cos(a), r * Sin(a), z});
        }
        GeomObject cloud = Object("Motes" + std::to_string(k + 1), std::move(motes), 8, {centre.x, centre.y, 0});
        cloud.node.rotAxis = {0, 0, 1};
        cloud.anim.rotTcb =
            SpinKeys(cloud.node.rotAxis, 0, {0, 0, 1}, (k % 2 ? -1 : 1) * (20 + 12 * k), Steps(0, 52, 13));
        for (double t : Steps(0, 52, 13))
            cloud.anim.posTcb.push_back({Tick(t), cloud.node.pos + Vec3{0, 0, (25.0 + 10 * k) * t / 52}});
        s.objects.push_back(cloud);
    }

    for (GeomObject& g : s.objects) AddPush(g);

    // HallPart places the eye and the target itself: the camera nodes carry no position track.
    s.camera = MakeCamera({0, 0, 60}, {0, 20, 60});
    s.camera.eyeAnim.rotTcb = SpinKeys({1, 0, 0}, kHalfPi, {0, 0, 1}, 0, {0, 52});
    return s;
}

}  // namespace content
