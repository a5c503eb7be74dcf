// ut.ase: a night road through a neon grid, lamps and gates flashing by; the camera is sampled at
// every frame as 3ds Max bakes a path, and three gates meet the part's flashes.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "meshes.h"
#include "scene_helpers.h"

namespace content {

namespace {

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

}  // namespace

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

}  // namespace content
