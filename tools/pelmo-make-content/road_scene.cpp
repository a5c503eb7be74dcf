// ut.ase: a night road winding through a neon grid towards a setting sun, lamps, gates, a car
// ahead that the camera catches up with and passes over, and oncoming cars flashing by; the camera
// is sampled at every frame as 3ds Max bakes a path, framed anew every two bars and cut at each
// flash, and three hoops meet the part's flashes on a straight between the bends.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "meshes.h"
#include "scene_helpers.h"

namespace content {

namespace {

// How far down the road the camera is after t seconds.
double CameraDistance(double t) { return 60.0 + 70.0 * t + 1.2 * t * t; }
// The moment the camera is at distance s (the inverse of CameraDistance).
double CameraTime(double s) { return (-70.0 + std::sqrt(70.0 * 70.0 + 4 * 1.2 * (s - 60.0))) / (2 * 1.2); }

// The road's heading where the camera passes at time t: swinging to alternate sides every 3.8 s
// (two bars of the music) about the way to the sun (+x), straight for the flashes (19.4 to 22.2 s)
// and into the closing white, so that the course is an S after an S and keeps heading for the sun.
double Heading(double t) {
    auto window = [](double t, double from, double to) {
        return SmoothStep((t - from) / 1.2) * SmoothStep((to - t) / 1.2);
    };
    return 0.5 * Sin(2 * kPi * (t - 1.0) / 7.6) * (window(t, 0.5, 19.4) + window(t, 22.2, 29.2));
}

struct RoadPath {
    std::vector<Vec3> points;     // one a unit of length
    std::vector<double> heading;  // radians
    Vec3 At(double s) const {
        size_t i = static_cast<size_t>(Clamp(s, 0, static_cast<double>(points.size() - 2)));
        double f = Clamp(s - i, 0, 1);
        return points[i] + (points[i + 1] - points[i]) * f;
    }
    double HeadingAt(double s) const {
        return heading[static_cast<size_t>(Clamp(s, 0, static_cast<double>(heading.size() - 1)))];
    }
    Vec3 Side(double s) const { return {Sin(HeadingAt(s)), -Cos(HeadingAt(s)), 0}; }  // to the right
    // The distance from p to the road's middle line (sampled every 10 units).
    double DistanceTo(Vec3 p) const {
        double best = 1e9;
        for (size_t i = 0; i < points.size(); i += 10)
            best = std::min(best, Hypot(p.x - points[i].x, p.y - points[i].y));
        return best;
    }
};

RoadPath MakeRoad(double length) {
    RoadPath r;
    Vec3 p{-1500, -200, 0};
    for (int i = 0; i <= static_cast<int>(length); ++i) {
        double h = Heading(CameraTime(i));
        r.points.push_back(p);
        r.heading.push_back(h);
        p = p + Vec3{Cos(h), Sin(h), 0};
    }
    return r;
}

// The car atlas (car.dds): paint, glass, tyre side, wheel face, head and tail lights, grille.
struct Rect {
    double u0, v0, u1, v1;
};
const Rect kPaints[4] = {
    {0.0, 0.5, 0.25, 0.75}, {0.25, 0.5, 0.5, 0.75}, {0.0, 0.75, 0.25, 1.0}, {0.25, 0.75, 0.5, 1.0}};
const Rect kGlass{0.5, 0.5, 1.0, 1.0}, kTyre{0.0, 0.0, 0.25, 0.5}, kWheel{0.25, 0.0, 0.5, 0.5},
    kHeadLight{0.5, 0.0, 0.75, 0.25}, kTailLight{0.75, 0.0, 1.0, 0.25}, kGrille{0.5, 0.25, 1.0, 0.5};

// Squeezes a mesh's texture coordinates (0..1, or 0..uSpan across) into one rectangle of an atlas.
void MapInto(Mesh& m, const Rect& r, double uSpan = 1.0) {
    const double inset = 0.01;
    for (Vec3& t : m.tverts) {
        double u = Clamp(t.x / uSpan, 0.0, 1.0), v = Clamp(t.y, 0.0, 1.0);
        t = {Lerp(r.u0 + inset, r.u1 - inset, u), Lerp(r.v0 + inset, r.v1 - inset, v), 0};
    }
}

// A box whose six sides (top, bottom, -y, +y, +x, -x as Box makes them) take their own rectangles.
Mesh AtlasBox(double sx, double sy, double sz, const Rect (&sides)[6]) {
    Mesh box = Box(sx, sy, sz), out;
    for (int side = 0; side < 6; ++side) {
        Mesh face;
        face.verts.assign(box.verts.begin() + side * 4, box.verts.begin() + side * 4 + 4);
        face.tverts.assign(box.tverts.begin() + side * 4, box.tverts.begin() + side * 4 + 4);
        face.faces = {{0, 1, 2, 0}, {0, 2, 3, 0}};
        face.tfaces = {{0, 1, 2}, {0, 2, 3}};
        MapInto(face, sides[side]);
        Append(out, face);
    }
    return out;
}

// A car facing +x: body, cabin, four wheels, head lights at the front and tail lights behind. Its
// width is 3/4 of a true car's, since the part draws 4:3 wide and the cars are seen head on.
Mesh Car(const Rect& paint) {
    Mesh car;
    const Rect body[6] = {paint, kGrille, paint, paint, kGrille, kGrille};
    Append(car, AtlasBox(16, 4.8, 2.8, body), {0, 0, 2.4});
    const Rect cabin[6] = {paint, paint, kGlass, kGlass, kGlass, kGlass};
    Append(car, AtlasBox(8, 4.2, 2.2, cabin), {-1.2, 0, 4.9});
    for (double x : {-5.2, 5.2})
        for (double y : {-2.3, 2.3}) {
            Mesh wheel = Cylinder(1.5, -0.5, 0.5, 10);
            Mesh side, faces;
            // The cylinder's first 20 faces are its tread, the rest its two faces.
            side.verts = wheel.verts, side.tverts = wheel.tverts;
            faces.verts = wheel.verts, faces.tverts = wheel.tverts;
            for (size_t f = 0; f < wheel.faces.size(); ++f) {
                Mesh& to = f < 20 ? side : faces;
                to.faces.push_back(wheel.faces[f]);
                to.tfaces.push_back(wheel.tfaces[f]);
            }
            MapInto(side, kTyre, 2.0);
            MapInto(faces, kWheel);
            Mesh w;
            Append(w, side);
            Append(w, faces);
            Transform(w, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});  // its axis across the car
            Append(car, w, {x, y, 1.5});
        }
    const Rect head[6] = {kHeadLight, kHeadLight, kHeadLight, kHeadLight, kHeadLight, kHeadLight};
    const Rect tail[6] = {kTailLight, kTailLight, kTailLight, kTailLight, kTailLight, kTailLight};
    for (double y : {-1.6, 1.6}) {
        Append(car, AtlasBox(0.4, 1.1, 0.7, head), {8.1, y, 2.9});
        Append(car, AtlasBox(0.4, 1.1, 0.6, tail), {-8.1, y, 3.0});
    }
    return car;
}

// A hoop the road runs through: a ring standing across the road, 3/4 as wide as tall so that it
// shows round, its lower part under the ground.
Mesh Hoop(Vec3 centre, Vec3 side, double radius) {
    Mesh ring = Torus(radius, 1.6, 48, 8, 6);
    // The torus lies in its own xy plane: x across the road (squeezed), y up.
    Transform(ring, side * 0.75, {0, 0, 1}, Normalize(Cross(side, {0, 0, 1})), centre);
    return ring;
}

// The neon grid: lines every 30 units along x and along y near the course, each in segments whose
// brightness (the texture's v) falls with the distance from the road and whose width grows with it,
// so that far lines stay thin on screen without flickering at full brightness. The texture's u runs
// across a line only, so its mip level follows the line's width on screen: edges stay sharp.
Mesh GridLines(const RoadPath& road, bool alongX, double height) {
    Mesh m;
    const double from = -2200, to = 2400, spacing = 30, step = 80;
    for (double c = from; c <= to; c += spacing)
        for (double a = from; a < to; a += step) {
            Vec3 p0 = alongX ? Vec3{a, c, height} : Vec3{c, a, height};
            Vec3 p1 = alongX ? Vec3{a + step, c, height} : Vec3{c, a + step, height};
            double d0 = road.DistanceTo(p0), d1 = road.DistanceTo(p1);
            if (std::min(d0, d1) > 800) continue;
            auto brightness = [](double d) { return 0.25 + 0.75 * SmoothStep((700 - d) / 550); };
            auto halfWidth = [](double d) { return 0.6 + 0.004 * d; };
            Vec3 across = alongX ? Vec3{0, 1, 0} : Vec3{-1, 0, 0};
            Mesh q;
            q.verts = {p0 - across * halfWidth(d0), p1 - across * halfWidth(d1), p1 + across * halfWidth(d1),
                       p0 + across * halfWidth(d0)};
            q.tverts = {{0, brightness(d0), 0}, {0, brightness(d1), 0}, {1, brightness(d1), 0}, {1, brightness(d0), 0}};
            q.faces = {{0, 1, 2, 0}, {0, 2, 3, 0}};
            q.tfaces = {{0, 1, 2}, {0, 2, 3}};
            Append(m, q);
        }
    return m;
}

// Where the camera sits across and above the road and where it looks, shot by shot: a new framing
// every two bars (3.8 s) of the music, eased from one to the next, a pass over the car ahead, and a
// cut at each of the three flashes (hidden by the flash at its brightest).
struct Framing {
    double side;        // across the road from its middle, to the right > 0
    double height;      // above the road
    double ahead;       // how far down the road the camera looks
    double lookHeight;  // at what height there
};
struct Shot {
    double t;  // from here on, eased in over `ease` seconds (0: a cut)
    double ease;
    Framing framing;
};
const Shot kShots[] = {
    {0.0, 0, {5, 6, 90, 4}},         // low in the right lane, behind the car ahead
    {3.8, 1.2, {8, 15, 130, 2}},     // up on the right shoulder, looking down the road
    {7.6, 1.2, {3.5, 8, 90, 5}},     // back down beside the middle
    {11.0, 1.4, {4, 19, 70, 0}},     // climbing over the car ahead, looking down at it
    {14.4, 1.2, {6, 4.5, 100, 4}},   // low and fast in the right lane
    {18.2, 1.0, {7.5, 10, 110, 5}},  // the shoulder, for the straight to the hoops
    {20.08, 0, {1, 13, 120, 6}},     // the first flash, at its brightest: over the middle
    {20.78, 0, {8.5, 5, 90, 5}},     // the second: low on the shoulder
    {21.48, 0, {4, 16, 140, 4}},     // the third: high
    {22.8, 1.4, {5, 7, 90, 5}},      // the right lane again
    {26.6, 2.5, {3, 30, 260, 20}},   // rising high towards the sun into the closing white
};

Framing FramingAt(double t) {
    size_t i = 0;
    while (i + 1 < std::size(kShots) && kShots[i + 1].t <= t) ++i;
    const Shot& now = kShots[i];
    if (i == 0 || now.ease == 0) return now.framing;
    const Framing& was = kShots[i - 1].framing;
    double f = SmoothStep((t - now.t) / now.ease);
    return {Lerp(was.side, now.framing.side, f), Lerp(was.height, now.framing.height, f),
            Lerp(was.ahead, now.framing.ahead, f), Lerp(was.lookHeight, now.framing.lookHeight, f)};
}

// The car ahead, in the right lane: it starts 165 units in front of the camera and is overtaken
// (passed over) at 13 s.
constexpr double kCarAheadSpeed = 76.0, kCarAheadPassed = 13.0;
double CarAheadDistance(double t) { return CameraDistance(kCarAheadPassed) + kCarAheadSpeed * (t - kCarAheadPassed); }

}  // namespace

SceneDesc Road() {
    SceneDesc s;
    s.maxFile = "ut.max";
    s.lastFrame = 930;  // 31 s: the part's 30.4 s window without a wrap
    s.ambient = {0.1, 0.05, 0.15};
    s.materials = {Mat("Road", "road.jpg"),
                   Mat("Ground", "ground.bmp", {0.3, 0.1, 0.4}),
                   Mat("Sky", "night.png"),
                   Mat("Lamp", "lamp.png", {1, 0.9, 0.6}),
                   Mat("Pole", "chrome.jpg"),
                   Mat("Gate", "neon.png", {0.2, 0.9, 1}),
                   Mat("Car", "car.dds", {0.8, 0.1, 0.1}),
                   Mat("Grid", "gridline.DDS", {1, 0.2, 0.7})};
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
        Append(strip, q, {0, 0, 0.3});
    }
    s.objects.push_back(Object("Road", std::move(strip), 0));

    // Ground: a dark plain under the whole course, and the grid's lines on it.
    Mesh ground = HeightField(-2200, -2200, 2400, 2400, 24, 24, 46, [](double, double) { return 0.0; });
    s.objects.push_back(Object("Ground", std::move(ground), 1));
    s.objects.push_back(Object("GridAlongX", GridLines(road, true, 0.08), 7));
    s.objects.push_back(Object("GridAlongY", GridLines(road, false, 0.14), 7));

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

    // Gates every 300 units, and three hoops on the spots the camera passes at the flashes.
    Mesh gates;
    for (double a = 200; a < length - 200; a += 300) {
        if (std::fabs(a - CameraDistance(20.75)) < 200) continue;
        Vec3 c = road.At(a), side = road.Side(a);
        Vec3 l = c - side * 16.0, r = c + side * 16.0;
        Append(gates, Beam(l, l + Vec3{0, 0, 26}, 2.5));
        Append(gates, Beam(r, r + Vec3{0, 0, 26}, 2.5));
        Append(gates, Beam(l + Vec3{0, 0, 26}, r + Vec3{0, 0, 26}, 2.5));
    }
    for (double t : {20.05, 20.75, 21.45}) {
        double a = CameraDistance(t);
        Append(gates, Hoop(road.At(a) + Vec3{0, 0, 6}, road.Side(a), 22));
    }
    s.objects.push_back(Object("Gates", std::move(gates), 5));

    // The camera: sampled every frame, framed shot by shot (kShots).
    Camera cam = MakeCamera({}, {});
    double previousHeading = 0;
    for (int frame = 0; frame <= s.lastFrame; ++frame) {
        double t = frame / 30.0, d = CameraDistance(t);
        Framing f = FramingAt(t);
        Vec3 eye = road.At(d) + road.Side(d) * f.side + Vec3{0, 0, f.height + 0.8 * Sin(t * 1.7)};
        Vec3 target = road.At(d + f.ahead) + road.Side(d + f.ahead) * (0.4 * f.side) + Vec3{0, 0, f.lookHeight};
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

    // The car ahead, in the right lane going the camera's way, sampled every half second (not the last object: the
    // camera's name line that follows the objects would rename it).
    {
        GeomObject car = Object("CarAhead", Car(kPaints[1]), 6);
        std::vector<std::pair<double, Vec3>> keys;
        for (int i = 0; i <= 62; ++i) {
            double t = i * 0.5, d = CarAheadDistance(t);
            keys.push_back({t, road.At(d) + road.Side(d) * 5.0});
        }
        car.node.pos = keys[0].second;
        car.anim.posTcb = PosKeys(keys);
        double start = CarAheadDistance(0);
        car.node.rotAxis = {0, 0, 1};
        car.node.rotAngle = -road.HeadingAt(start);
        for (int i = 0; i <= 62; ++i) {
            if (i == 0) {
                car.anim.rotTcb.push_back({0, {0, 0, 1}, kHalfPi - car.node.rotAngle});
            } else {
                double dh = road.HeadingAt(CarAheadDistance(i * 0.5)) - road.HeadingAt(CarAheadDistance((i - 1) * 0.5));
                car.anim.rotTcb.push_back({Tick(i * 0.5), {0, 0, 1}, -dh});
            }
        }
        s.objects.push_back(car);
    }
    // Oncoming cars in the left lane, each meeting the camera once.
    const double meet[] = {4.5, 9.5, 16.0, 18.8, 25.5};
    for (size_t k = 0; k < std::size(meet); ++k) {
        const double speed = 45.0;
        double start = CameraDistance(meet[k]) + speed * meet[k];
        GeomObject car = Object("Car" + std::to_string(k + 1), Car(kPaints[k % 4]), 6);
        std::vector<std::pair<double, Vec3>> keys;
        for (int i = 0; i <= 31; ++i) {
            double d = start - speed * i;
            keys.push_back({i * 1.0, road.At(d) - road.Side(d) * 5.0});
        }
        car.node.pos = keys[0].second;
        car.anim.posTcb = PosKeys(keys);
        // Facing back down the road, turning with it. A positive turn about +z takes +x towards -y
        // (as the reader builds it), the opposite of the heading's sense.
        car.node.rotAxis = {0, 0, 1};
        car.node.rotAngle = -(road.HeadingAt(start) + kPi);
        for (int i = 0; i <= 31; ++i) {
            if (i == 0) {
                car.anim.rotTcb.push_back({0, {0, 0, 1}, kHalfPi - car.node.rotAngle});
            } else {
                double dh = road.HeadingAt(start - speed * i) - road.HeadingAt(start - speed * (i - 1));
                car.anim.rotTcb.push_back({Tick(i), {0, 0, 1}, -dh});
            }
        }
        s.objects.push_back(car);
    }
    return s;
}

}  // namespace content
