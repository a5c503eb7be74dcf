// terem2_1.ase: a colonnaded hall seen from file (0, 0, 60) towards (0, 20, 60); at its far end a
// golden star turns and swells above an altar, rings spin over it and cubes circle it.
#include <cmath>
#include <string>
#include <vector>

#include "det_math.h"
#include "meshes.h"
#include "scene_helpers.h"

namespace content {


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

}  // namespace content
