// terep2_2.ase: a valley of rolling hills under a dawn sky, a lake in its basin around an island with
// a ring of standing stones, above which the spinning model floats (file (500, -400, -300)); and
// gomb.ase, that model. The flight comes in low over the meadows, passes the model, turns over the
// lake, climbs out of the basin along an avenue of standing stones and through a stone gate on its
// rim, crosses above the model and climbs away looking back.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "landscape_light.h"
#include "meshes.h"
#include "scene_helpers.h"

namespace content {

namespace {

// Where TerrainPart puts the model, in file space (the program's (500, -300, -400)).
const Vec3 kModel{500, -400, -300};
const double kWaterLevel = -455;
// When the flight passes through the gate on the basin's rim.
const double kGateTime = 55.5;
// The sky dome rides with the eye, inside the camera's far plane (1000).
const double kDomeRadius = 940;
// The land reaches past the dome wherever the eye goes.
const double kLandHalfSize = 2600;

// The land's height: broad hills whose steepest slopes stay near 45 degrees, and round the model a
// basin with a lake and an island, its sides no steeper than the hills, so that no face of the
// land's grid stands on end.
double TerrainHeight(double x, double y) {
    double d = Hypot(x - kModel.x, y - kModel.y);
    // The basin: flat bottom within 340, rim at 860.
    double bowl = SmoothStep((860.0 - d) / 520.0);
    double hills = (Fbm(x / 1000.0 + 10, y / 1000.0 + 10, 7, 4) - 0.5) * 380.0 * (1.0 - 0.85 * bowl);
    double lakeBed = -45.0 * SmoothStep((400.0 - d) / 150.0);
    double island = 70.0 * SmoothStep((210.0 - d) / 130.0);
    return -130.0 + hills - 320.0 * bowl + lakeBed + island;
}

// The land: one quarter of a square grid of even cells (26 units; a quarter stays within the face
// count a mesh may have). Every face maps one atlas tile (half of it, for a triangle: the half its
// corners take in the cell), the tile of its slope's light, so the hills show their relief although
// nothing is lit and the meadow's pattern runs on across the cell.
Mesh Land(int quarterX, int quarterY) {
    const int cells = 100, cols = cells + 1;
    Mesh m;
    for (int r = 0; r <= cells; ++r)
        for (int c = 0; c <= cells; ++c) {
            double x = (quarterX - 1 + static_cast<double>(c) / cells) * kLandHalfSize;
            double y = (quarterY - 1 + static_cast<double>(r) / cells) * kLandHalfSize;
            m.verts.push_back({x, y, TerrainHeight(x, y)});
        }
    const double tile = 1.0 / kShadeColumns, in = 1.0 / 256;
    auto addFace = [&](int r, int c, const int(&corners)[3][2]) {
        int v[3];
        for (int k = 0; k < 3; ++k) v[k] = (r + corners[k][1]) * cols + c + corners[k][0];
        Vec3 n = Normalize(Cross(m.verts[v[1]] - m.verts[v[0]], m.verts[v[2]] - m.verts[v[0]]));
        int level = kLandShades.Level(SunLight(n)), t = static_cast<int>(m.tverts.size());
        for (int k = 0; k < 3; ++k)
            m.tverts.push_back({ShadeTileU(level) + tile * (in + (1 - 2 * in) * corners[k][0]),
                                ShadeTileV(level) + tile * (in + (1 - 2 * in) * corners[k][1]), 0});
        m.faces.push_back({v[0], v[1], v[2], 0});
        m.tfaces.push_back({t, t + 1, t + 2});
    };
    for (int r = 0; r < cells; ++r)
        for (int c = 0; c < cells; ++c) {
            // The cell is cut along the diagonal that lies closer to the ground (the shorter one in
            // space), so that ridges and valleys are not folded across.
            int i00 = r * cols + c, i01 = i00 + 1, i10 = i00 + cols, i11 = i10 + 1;
            if (Length(m.verts[i11] - m.verts[i00]) <= Length(m.verts[i10] - m.verts[i01])) {
                addFace(r, c, {{0, 0}, {1, 0}, {1, 1}});
                addFace(r, c, {{0, 0}, {1, 1}, {0, 1}});
            } else {
                addFace(r, c, {{0, 0}, {1, 0}, {0, 1}});
                addFace(r, c, {{1, 0}, {1, 1}, {0, 1}});
            }
        }
    return m;
}

// A pine: a trunk and two stacked cones, slimmed by 3/4 across (the part draws 4:3 wide).
void AddPine(Mesh& trunks, Mesh& crowns, Vec3 foot, double size) {
    Mesh trunk = Cylinder(4 * size, -6, 24 * size, 6);
    // The crowns map their texture once around, so its sunlit side faces the sun on every tree.
    Mesh lower = Cone(26 * size, 16 * size, 70 * size, 10, 1.0),
         upper = Cone(19 * size, 52 * size, 104 * size, 10, 1.0);
    for (Mesh* m : {&trunk, &lower, &upper}) Transform(*m, {0.75, 0, 0}, {0, 0.75, 0}, {0, 0, 1});
    Append(trunks, trunk, foot);
    Append(crowns, lower, foot);
    Append(crowns, upper, foot);
}

struct FlightKey {
    double t;
    Vec3 eye;  // z above the ground when aboveGround, else absolute
    bool aboveGround;
    enum Look { kAhead, kModel, kGate } look;
};

}  // namespace

SceneDesc Terrain() {
    SceneDesc s;
    s.maxFile = "terep2_2.max";
    s.lastFrame = 2340;  // 78 s: the part's 77.6 s window without a wrap
    s.ambient = {0.3, 0.3, 0.35};
    s.background = {0.85, 0.8, 0.72};
    s.materials = {Mat("Grass", "grass.jpg", {0.5, 0.7, 0.3}), Mat("Sky", "sky.png", {0.6, 0.8, 1.0}),
                   Mat("Stone", "stone.bmp", {0.6, 0.6, 0.6}), Mat("Crystal", "crystal.dds", {0.3, 0.8, 1.0}),
                   Mat("Pine", "pine.jpg", {0.1, 0.4, 0.15}),  Mat("Water", "water.jpg", {0.2, 0.4, 0.6})};
    s.materials[3].specular = {1, 1, 1};

    for (int q = 0; q < 4; ++q) s.objects.push_back(Object("Terrain" + std::to_string(q + 1), Land(q % 2, q / 2), 0));
    s.objects.push_back(
        Object("Lake", Quad({kModel.x - 460, kModel.y - 460, kWaterLevel}, {920, 0, 0}, {0, 920, 0}, 6, 6), 5));

    // The flight: in low over the meadows towards the dawn, over the basin's rim, past the model's
    // north side, up out of the basin towards the sun, round and back above the model, and up and
    // away looking back at it.
    std::vector<FlightKey> keys = {
        {0, {-1300, 1050, 45}, true, FlightKey::kAhead},       {5, {-1180, 930, 45}, true, FlightKey::kAhead},
        {10, {-1040, 760, 50}, true, FlightKey::kAhead},       {14, {-900, 640, 55}, true, FlightKey::kAhead},
        {18, {-720, 580, 60}, true, FlightKey::kAhead},        {22, {-540, 370, 70}, true, FlightKey::kAhead},
        {26, {-350, 310, 95}, true, FlightKey::kAhead},        {30, {-170, 120, 165}, true, FlightKey::kAhead},
        {34, {0, 20, -150}, false, FlightKey::kModel},         {38, {170, -80, -220}, false, FlightKey::kModel},
        {42, {310, -160, -265}, false, FlightKey::kModel},     {46, {480, -205, -285}, false, FlightKey::kModel},
        {50, {690, -300, -270}, false, FlightKey::kModel},     {53, {850, -480, 70}, true, FlightKey::kGate},
        {kGateTime, {960, -610, 62}, true, FlightKey::kAhead}, {57, {1110, -700, 100}, true, FlightKey::kAhead},
        {59, {1200, -880, 170}, true, FlightKey::kModel},      {62, {900, -1080, 30}, false, FlightKey::kModel},
        {65, {650, -770, -110}, false, FlightKey::kModel},     {68, {470, -560, -150}, false, FlightKey::kModel},
        {71, {380, -250, -110}, false, FlightKey::kModel},     {74, {270, -110, -60}, false, FlightKey::kModel},
        {78, {140, 50, 40}, false, FlightKey::kModel},
    };
    for (FlightKey& k : keys)
        if (k.aboveGround) k.eye.z += TerrainHeight(k.eye.x, k.eye.y);
    // Kept clear of the ground along every segment.
    for (int pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            for (int k = 0; k <= 16; ++k) {
                Vec3 p = keys[i].eye + (keys[i + 1].eye - keys[i].eye) * (k / 16.0);
                double need = TerrainHeight(p.x, p.y) + 45.0 - p.z;
                if (need > 0) keys[i].eye.z += need, keys[i + 1].eye.z += need;
            }

    // Where the flight is at time t, between its keys.
    auto along = [&](double t) {
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            if (t <= keys[i + 1].t) {
                double f = (t - keys[i].t) / (keys[i + 1].t - keys[i].t);
                return keys[i].eye + (keys[i + 1].eye - keys[i].eye) * f;
            }
        return keys.back().eye;
    };
    const Vec3 gate = along(kGateTime);

    Camera cam = MakeCamera(keys[0].eye, keys[1].eye);
    std::vector<std::pair<double, Vec3>> eyeKeys, targetKeys;
    for (size_t i = 0; i < keys.size(); ++i) {
        eyeKeys.push_back({keys[i].t, keys[i].eye});
        // Looking ahead along the way, 9 degrees down (and up or down a little with the climb), so
        // the land fills the lower half and the sky the upper.
        Vec3 way = i + 1 < keys.size() ? keys[i + 1].eye - keys[i].eye : keys[i].eye - keys[i - 1].eye;
        double level = Hypot(way.x, way.y);
        Vec3 ahead = keys[i].eye + Vec3{way.x / level * 300, way.y / level * 300, 300 * (0.5 * way.z / level - 0.16)};
        // Climbing away at the end, the look rises from the model towards the horizon behind it.
        Vec3 model = kModel + Vec3{0, 0, 170 * SmoothStep((keys[i].t - 70) / 8)};
        // Climbing out of the basin, the look is on the gate ahead, high on the rim.
        Vec3 gateView = {gate.x, gate.y, TerrainHeight(gate.x, gate.y) + 80};
        targetKeys.push_back({keys[i].t, keys[i].look == FlightKey::kModel  ? model
                                         : keys[i].look == FlightKey::kGate ? gateView
                                                                            : ahead});
    }
    cam.eyeAnim.posTcb = PosKeys(eyeKeys);
    cam.targetAnim.posTcb = PosKeys(targetKeys);
    cam.target.pos = targetKeys[0].second;
    cam.eyeAnim.rotTcb = SpinKeys({1, 0, 0}, kHalfPi, {0, 0, 1}, -10, {0, 39, 78});
    s.camera = cam;

    GeomObject sky = Object("SkyDome", Sphere(kDomeRadius, 24, 48, true), 1, keys[0].eye);
    sky.anim.posTcb = cam.eyeAnim.posTcb;
    s.objects.push_back(sky);

    // A ring of standing stones on the island, each turned to face the middle, slimmed across.
    Rng rng(42);
    for (int i = 0; i < 9; ++i) {
        double a = 2 * kPi * (i + 0.5 * rng.Uniform()) / 9, rr = 118 + rng.Range(-8, 8);
        Vec3 p{kModel.x + rr * Cos(a), kModel.y + rr * Sin(a), 0};
        double height = rng.Range(60, 90);
        p.z = TerrainHeight(p.x, p.y) + height / 2 - 10;
        GeomObject g = Object("Stone" + std::to_string(i + 1), Box(14, 22, height), 2, p);
        g.node.rotAxis = {0, 0, 1};
        g.node.rotAngle = a + rng.Range(-0.15, 0.15);
        s.objects.push_back(g);
    }

    // The way up out of the basin: an avenue of standing stones on both sides of the flight from
    // 52 s, and a gate of two pillars and a lintel on the rim that the flight passes through.
    auto standing = [&](const std::string& name, Vec3 foot, Vec3 size, double turn) {
        foot.z = TerrainHeight(foot.x, foot.y) + size.z / 2 - 12;
        GeomObject g = Object(name, Box(size.x, size.y, size.z), 2, foot);
        g.node.rotAxis = {0, 0, 1};
        g.node.rotAngle = turn;
        s.objects.push_back(g);
    };
    for (int i = 0; i < 5; ++i) {
        double t = 51.6 + 0.75 * i;
        Vec3 p = along(t), way = Normalize(along(t + 0.2) - along(t - 0.2));
        Vec3 side = Normalize(Vec3{-way.y, way.x, 0});
        double turn = Atan2(way.y, way.x);
        for (int k = -1; k <= 1; k += 2)
            standing("Avenue" + std::to_string(2 * i + (k + 1) / 2 + 1), p + side * (k * (100 + 6 * (i % 2))),
                     {16, 14, 46 + 8.0 * ((i * 7 + k + 3) % 4)}, turn);
    }
    {
        Vec3 p = gate, way = Normalize(along(kGateTime + 0.2) - along(kGateTime - 0.2));
        Vec3 side = Normalize(Vec3{-way.y, way.x, 0});
        double turn = Atan2(way.y, way.x), ground = TerrainHeight(p.x, p.y);
        for (int k = -1; k <= 1; k += 2)
            standing("GatePillar" + std::to_string((k + 3) / 2), p + side * (k * 78), {28, 28, 170}, turn);
        double top = std::max(TerrainHeight((p + side * 78).x, (p + side * 78).y),
                              TerrainHeight((p - side * 78).x, (p - side * 78).y)) +
                     158 - 12;
        GeomObject lintel =
            Object("GateLintel", Beam(side * -100, side * 100, 30), 2, {p.x, p.y, std::max(top, ground + 130) + 15});
        s.objects.push_back(lintel);
    }

    // Pines in groves on the slopes, none on the flight line, in the basin or in the lake.
    std::vector<Vec3> path;
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        for (int k = 0; k < 8; ++k) path.push_back(keys[i].eye + (keys[i + 1].eye - keys[i].eye) * (k / 8.0));
    auto clearOfPath = [&](double x, double y, double margin) {
        for (const Vec3& p : path)
            if (Hypot(x - p.x, y - p.y) < margin) return false;
        return true;
    };
    Mesh crowns, trunks;
    Rng forest(7);
    const double groves[][3] = {{-1150, 700, 170}, {-1450, 1250, 200}, {-850, 950, 180},  {-600, 250, 150},
                                {-980, 420, 160},  {-300, 620, 170},   {-20, 380, 140},   {250, 180, 120},
                                {1050, -250, 160}, {950, -1050, 180},  {150, -900, 150},  {-200, -300, 170},
                                {-1300, 300, 200}, {700, 350, 160},    {1300, -700, 200}, {-700, 1350, 200}};
    for (const auto& grove : groves)
        for (int n = 0, tries = 0; n < 12 && tries < 200; ++tries) {
            double a = forest.Range(0, 2 * kPi), rr = grove[2] * std::sqrt(forest.Uniform());
            double x = grove[0] + rr * Cos(a), y = grove[1] + rr * Sin(a), z = TerrainHeight(x, y);
            if (Hypot(x - kModel.x, y - kModel.y) < 560 || z < kWaterLevel + 10 || !clearOfPath(x, y, 70)) continue;
            AddPine(trunks, crowns, {x, y, z}, forest.Range(0.7, 1.3));
            ++n;
        }
    s.objects.push_back(Object("Trunks", std::move(trunks), 2));
    s.objects.push_back(Object("Crowns", std::move(crowns), 4));

    // Floating crystals that turn, bob and swell over the whole flight, beside the way in, over the
    // lake, and over the rim beyond the gate (heights above the ground where aboveGround).
    const struct {
        Vec3 at;
        bool aboveGround;
    } crystalSpots[] = {{{-820, 820, 90}, true},
                        {{-420, 170, 110}, true},
                        {{kModel.x - 60, kModel.y - 330, -360}, false},
                        {{kModel.x + 330, kModel.y + 40, -350}, false},
                        {{60, -250, -200}, false},
                        {{1330, -690, 95}, true},
                        {{1290, -590, 130}, true},
                        {{1380, -800, 120}, true}};
    for (size_t i = 0; i < std::size(crystalSpots); ++i) {
        Vec3 p = crystalSpots[i].at;
        if (crystalSpots[i].aboveGround) p.z += TerrainHeight(p.x, p.y);
        Mesh shape = Octahedron(16, 40);
        GeomObject g = Object("Crystal" + std::to_string(i + 1), std::move(shape), 3, p);
        g.node.rotAxis = {0, 0, 1};
        g.node.rotAngle = 0.3 * i;
        g.anim.rotTcb = SpinKeys(g.node.rotAxis, g.node.rotAngle, {0, 0, 1}, 90, Steps(0, 78, 12));
        std::vector<std::pair<double, Vec3>> bob;
        for (int k = 0; k <= 13; ++k) bob.push_back({k * 6.0, p + Vec3{0, 0, (k % 2 ? 14.0 : -14.0)}});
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

// gomb.ase: a gold star and three rings about one centre; TerrainPart spins the rings about their
// own origins, so every node sits at the origin. The part draws the first object without texture or
// material, plain white, so that object is only a small core hidden inside the star; the star itself
// turns with the first ring and is shaded face by face from the gold texture's bands.
SceneDesc Model() {
    SceneDesc s;
    s.maxFile = "gomb.max";
    s.lastFrame = 300;
    s.materials = {Mat("RingGold", "gold.dds", {1, 0.8, 0.3}), Mat("RingCopper", "copper.bmp", {0.9, 0.5, 0.3}),
                   Mat("RingChrome", "chrome.jpg", {0.8, 0.8, 0.9})};
    Mesh star = Sphere(11, 8, 12);
    for (Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
        Mesh spike = Octahedron(5, 24);
        Vec3 helper = std::fabs(axis.z) < 0.5 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        Vec3 side = Normalize(Cross(helper, axis)), up = Cross(axis, side);
        Transform(spike, side, up, axis);
        Append(star, spike);
    }
    // Squashed by 3/4 across so it reads round on the 4:3 screen.
    Transform(star, {0.75, 0, 0}, {0, 0.75, 0}, {0, 0, 1});
    // Each face takes a sliver of one of the gold texture's bands (its brightness follows the band's
    // cosine, brightest at v = 0), between two of the engraved marks, so the faces read as facets lit
    // from the upper front.
    const Vec3 light = Normalize({-0.4, -0.7, 0.6});
    star.tverts.clear();
    star.tfaces.clear();
    for (const Mesh::Face& f : star.faces) {
        Vec3 n = Normalize(Cross(star.verts[f.b] - star.verts[f.a], star.verts[f.c] - star.verts[f.a]));
        double lit = Dot(n, light), band = 0.45 + 0.53 * (lit > 0 ? lit : 0.3 * lit + 0.0);
        double v = std::acos(2 * band - 1) / (2 * kPi), u = 1.0 / 32;
        int t = static_cast<int>(star.tverts.size());
        star.tverts.insert(star.tverts.end(), {Vec3{u - 0.01, v, 0}, Vec3{u + 0.01, v, 0}, Vec3{u, v + 0.005, 0}});
        star.tfaces.push_back({t, t + 1, t + 2});
    }
    Mesh ring1 = Torus(48, 5, 48, 10, 6);
    Append(ring1, star);
    s.objects.push_back(Object("Core", Icosphere(1.5), 0));
    s.objects.push_back(Object("Ring1", std::move(ring1), 0));
    s.objects.push_back(Object("Ring2", Torus(64, 5, 56, 10, 8), 1));
    s.objects.push_back(Object("Ring3", Torus(80, 5, 64, 10, 10), 2));
    s.camera = MakeCamera({0, -320, 120}, {0, 0, 0});
    return s;
}

}  // namespace content
