// Mesh builders: boxes, spheres, tori, cylinders, beams, polyhedra, height fields and quads.
#include "meshes.h"

#include <cmath>

#include "det_math.h"

namespace content {

namespace {

// Adds a quad a-b-c-d (counter-clockwise seen from its front) with its own texture corners.
void AddQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, double u0, double v0, double u1, double v1) {
    // Taken before the insertions, so they index this quad's first corner. Corners are never
    // shared between quads: the second quad of a Box starts at 4 and gets faces 4-5-6 and 4-6-7.
    int base = static_cast<int>(m.verts.size());
    int tbase = static_cast<int>(m.tverts.size());
    m.verts.insert(m.verts.end(), {a, b, c, d});
    m.tverts.insert(m.tverts.end(), {Vec3{u0, v0, 0}, Vec3{u1, v0, 0}, Vec3{u1, v1, 0}, Vec3{u0, v1, 0}});
    // Split along the diagonal a-c; both triangles keep the winding of a-b-c-d.
    m.faces.push_back({base, base + 1, base + 2, 0});
    m.faces.push_back({base, base + 2, base + 3, 0});
    m.tfaces.push_back({tbase, tbase + 1, tbase + 2});
    m.tfaces.push_back({tbase, tbase + 2, tbase + 3});
}

// A lattice of rows x cols vertices with texture coordinates; faces between neighbours.
Mesh Lattice(int rows, int cols, const std::function<Vec3(int, int)>& at, const std::function<Vec3(int, int)>& uv,
             bool flip) {
    Mesh m;
    // Vertex (r, c) lands at r * cols + c in both lists, so one index serves position and texture.
    // The face loops rely on this order, and so does Cone, which reuses row 0.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            m.verts.push_back(at(r, c));
            m.tverts.push_back(uv(r, c));
        }
    // Cells lie between neighbours, so fewer than two rows or columns yield vertices but no faces.
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            // With 5 columns, cell (1, 2) has corners 7 and 8 in its own row, 12 and 13 in the
            // next.
            int i00 = r * cols + c, i01 = i00 + 1, i10 = i00 + cols, i11 = i10 + 1;
            // Unflipped, both triangles face along the column step crossed with the row step. On
            // the sphere that is east cross north, which points outward.
            std::array<int, 3> t1{i00, i01, i11}, t2{i00, i11, i10};
            // Swapping two corners reverses the winding; the same triple goes to faces and tfaces,
            // so the texture stays attached to its vertices.
            if (flip) std::swap(t1[1], t1[2]), std::swap(t2[1], t2[2]);
            // Skip faces that collapse to a line (at the poles of a sphere).
            for (const auto& t : {t1, t2}) {
                // The cross product's length is twice the triangle's area. The limit is absolute,
                // not relative to the mesh's size, and the vertices of a dropped face remain in
                // the list.
                Vec3 n = Cross(m.verts[t[1]] - m.verts[t[0]], m.verts[t[2]] - m.verts[t[0]]);
                if (Length(n) < 1e-9) continue;
                m.faces.push_back({t[0], t[1], t[2], 0});
                m.tfaces.push_back(t);
            }
        }
    return m;
}

}  // namespace

Mesh Box(double sx, double sy, double sz, double uvScale) {
    Mesh m;
    double x = sx / 2, y = sy / 2, z = sz / 2, s = uvScale;
    AddQuad(m, {-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}, 0, 0, s, s);      // top
    // Here the second edge runs towards -y, so the winding faces down.
    AddQuad(m, {-x, y, -z}, {x, y, -z}, {x, -y, -z}, {-x, -y, -z}, 0, 0, s, s);  // bottom
    AddQuad(m, {-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}, 0, 0, s, s);  // front (-y)
    AddQuad(m, {x, y, -z}, {-x, y, -z}, {-x, y, z}, {x, y, z}, 0, 0, s, s);      // back (+y)
    AddQuad(m, {x, -y, -z}, {x, y, -z}, {x, y, z}, {x, -y, z}, 0, 0, s, s);      // right (+x)
    AddQuad(m, {-x, y, -z}, {-x, -y, -z}, {-x, -y, z}, {-x, y, z}, 0, 0, s, s);  // left (-x)
    return m;
}

Mesh Sphere(double radius, int rings, int segments, bool inside, double uRepeat) {
    // One more row and column than cells: the last column repeats the first one's positions but
    // has u = uRepeat, so the texture does not run backwards across the seam. For 4 rings and 8
    // segments that makes 5 x 9 = 45 vertices. With inside, the faces are flipped towards the
    // centre.
    return Lattice(
        rings + 1, segments + 1,
        [&](int r, int c) {
            double theta = kPi * r / rings - kPi / 2;  // -90 (south) .. 90 (north)
            double phi = 2 * kPi * c / segments;
            return Vec3{radius * Cos(theta) * Cos(phi), radius * Cos(theta) * Sin(phi), radius * Sin(theta)};
        },
        [&](int r, int c) {
            return Vec3{uRepeat * c / segments, static_cast<double>(r) / rings, 0};
        },
        inside);
}

// Rows go around the ring and columns around the tube; both have a repeated last line so that u
// and v can reach their full values at the seams.
Mesh Torus(double ringRadius, double tubeRadius, int segments, int sides, double uRepeat) {
    return Lattice(
        segments + 1, sides + 1,
        [&](int r, int c) {
            double phi = 2 * kPi * r / segments, theta = 2 * kPi * c / sides;
            // Distance from the Z axis: for radii 2 and 0.5 it runs from 2.5 on the outer side to
            // 1.5 on the inner.
            double d = ringRadius + tubeRadius * Cos(theta);
            return Vec3{d * Cos(phi), d * Sin(phi), tubeRadius * Sin(theta)};
        },
        [&](int r, int c) {
            return Vec3{uRepeat * r / segments, static_cast<double>(c) / sides, 0};
        },
        false);
}

Mesh Cylinder(double radius, double z0, double z1, int segments, double uRepeat) {
    Mesh m = Lattice(
        2, segments + 1,
        [&](int r, int c) {
            double phi = 2 * kPi * c / segments;
            return Vec3{radius * Cos(phi), radius * Sin(phi), r == 0 ? z0 : z1};
        },
        [&](int r, int c) {
            return Vec3{uRepeat * c / segments, static_cast<double>(r), 0};
        },
        false);
    // Caps as fans around a centre vertex.
    for (int cap = 0; cap < 2; ++cap) {
        double z = cap == 0 ? z0 : z1;
        // Each cap has its own vertices, because its texture is a disc cut from the picture's
        // middle, unlike the strip around the side.
        int centre = static_cast<int>(m.verts.size());
        int tcentre = static_cast<int>(m.tverts.size());
        m.verts.push_back({0, 0, z});
        m.tverts.push_back({0.5, 0.5, 0});
        for (int c = 0; c < segments; ++c) {
            double phi = 2 * kPi * c / segments;
            m.verts.push_back({radius * Cos(phi), radius * Sin(phi), z});
            m.tverts.push_back({0.5 + 0.5 * Cos(phi), 0.5 + 0.5 * Sin(phi), 0});
        }
        for (int c = 0; c < segments; ++c) {
            // The rim has no seam copy, so the modulo closes the fan: with 8 segments the last
            // face joins centre + 8 to centre + 1.
            int a = centre + 1 + c, b = centre + 1 + (c + 1) % segments;
            int ta = tcentre + 1 + c, tb = tcentre + 1 + (c + 1) % segments;
            // The cap at z1 follows the angle and faces up; the one at z0 is reversed to face
            // down.
            if (cap == 1) {
                m.faces.push_back({centre, a, b, 0});
                m.tfaces.push_back({tcentre, ta, tb});
            } else {
                m.faces.push_back({centre, b, a, 0});
                m.tfaces.push_back({tcentre, tb, ta});
            }
        }
    }
    return m;
}

Mesh Cone(double radius, double z0, double z1, int segments, double uRepeat) {
    Mesh m = Lattice(
        2, segments + 1,
        [&](int r, int c) {
            // The upper ring keeps 2 % of the base radius, 0.02 for a radius of 1. If it shrank to
            // a point, one triangle in each cell would have no area and Lattice would drop it.
            double phi = 2 * kPi * c / segments, rr = r == 0 ? radius : radius * 0.02;
            return Vec3{rr * Cos(phi), rr * Sin(phi), r == 0 ? z0 : z1};
        },
        [&](int r, int c) {
            return Vec3{uRepeat * c / segments, static_cast<double>(r), 0};
        },
        false);
    int centre = static_cast<int>(m.verts.size()), tcentre = static_cast<int>(m.tverts.size());
    m.verts.push_back({0, 0, z0});
    m.tverts.push_back({0.5, 0.5, 0});
    // No modulo is needed here, since row 0 already ends with a copy of its first vertex. Taking c
    // + 1 before c turns the base downward.
    for (int c = 0; c < segments; ++c) {
        // The base ring is lattice row 0: vertices 0 .. segments.
        m.faces.push_back({centre, c + 1, c, 0});
        m.tfaces.push_back({tcentre, c + 1, c});
    }
    return m;
}

// p and q must differ, as the length is divided by.
Mesh Beam(Vec3 p, Vec3 q, double thickness) {
    Vec3 d = q - p;
    double len = Length(d);
    Vec3 axis = d * (1.0 / len);
    // The helper must not be nearly parallel to the beam, or the cross product below would vanish.
    // A vertical beam therefore takes the X axis.
    Vec3 helper = std::fabs(axis.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    Vec3 side = Normalize(Cross(helper, axis));
    // Already unit length, since axis and side are perpendicular units. Side, up and axis form a
    // right-handed frame, so the box is turned but not mirrored and its winding survives.
    Vec3 up = Cross(axis, side);
    // The box is centred on the origin, hence the move to the midpoint of p and q.
    Mesh m = Box(thickness, thickness, len);
    // Box's z runs along the beam: rows map local x, y, z to side, up, axis.
    Transform(m, side, up, axis, (p + q) * 0.5);
    return m;
}

Mesh WireFrame(const std::vector<Vec3>& verts, const std::vector<std::array<int, 2>>& edges, double thickness) {
    Mesh m;
    // Beams run the full way between vertices, so those that meet at a corner overlap there.
    for (const auto& e : edges) Append(m, Beam(verts[e[0]], verts[e[1]], thickness));
    return m;
}

void Icosahedron(double radius, std::vector<Vec3>& verts, std::vector<std::array<int, 2>>& edges) {
    // The golden ratio, about 1.618: the vertices are the corners of three perpendicular 2 by 2t
    // rectangles, all equally far from the origin.
    double t = (1.0 + std::sqrt(5.0)) / 2.0;
    verts = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
             {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3& v : verts) v = Normalize(v) * radius;
    edges.clear();
    // Vertices 0 and 1 must stay neighbours, as their distance defines an edge. The next larger
    // distance is 1.618 times as long, so the small tolerance only absorbs rounding. With j > i,
    // each of the 30 edges is listed once.
    double edge = Length(verts[0] - verts[1]);
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j)
            if (std::fabs(Length(verts[i] - verts[j]) - edge) < 1e-6 * radius) edges.push_back({i, j});
}

// The 20 flat faces of the icosahedron, without subdivision. Each face has three vertices of its
// own, so that each can carry the same texture triangle; 60 vertices in all.
Mesh Icosphere(double radius) {
    std::vector<Vec3> v;
    std::vector<std::array<int, 2>> e;
    Icosahedron(radius, v, e);
    Mesh m;
    // Every triple of mutually adjacent vertices is a face; orient it outward.
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j)
            for (int k = j + 1; k < 12; ++k) {
                double edge = Length(v[0] - v[1]);
                auto near = [&](int a, int b) { return std::fabs(Length(v[a] - v[b]) - edge) < 1e-6 * radius; };
                if (!near(i, j) || !near(j, k) || !near(i, k)) continue;
                Vec3 n = Cross(v[j] - v[i], v[k] - v[i]);
                // The solid is centred on the origin, so a vertex's position also points outward;
                // if the normal disagrees, j and k are swapped.
                bool outward = Dot(n, v[i]) > 0;
                int base = static_cast<int>(m.verts.size());
                m.verts.insert(m.verts.end(), {v[i], outward ? v[j] : v[k], outward ? v[k] : v[j]});
                m.tverts.insert(m.tverts.end(), {Vec3{0.5, 0, 0}, Vec3{1, 1, 0}, Vec3{0, 1, 0}});
                m.faces.push_back({base, base + 1, base + 2, 0});
                m.tfaces.push_back({base, base + 1, base + 2});
            }
    return m;
}

Mesh Octahedron(double radius, double height) {
    Mesh m;
    Vec3 top{0, 0, height}, bottom{0, 0, -height};
    // Each turn adds one upper and one lower face over a quarter of the square, 8 in all. The
    // lower one takes p1 before p0, since seen from outside its apex points down.
    for (int i = 0; i < 4; ++i) {
        double a0 = kPi / 2 * i, a1 = kPi / 2 * (i + 1);
        Vec3 p0{radius * Cos(a0), radius * Sin(a0), 0}, p1{radius * Cos(a1), radius * Sin(a1), 0};
        int base = static_cast<int>(m.verts.size());
        m.verts.insert(m.verts.end(), {p0, p1, top, p1, p0, bottom});
        m.tverts.insert(m.tverts.end(),
                        {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0.5, 1, 0}, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0.5, 1, 0}});
        m.faces.push_back({base, base + 1, base + 2, 0});
        m.faces.push_back({base + 3, base + 4, base + 5, 0});
        m.tfaces.push_back({base, base + 1, base + 2});
        m.tfaces.push_back({base + 3, base + 4, base + 5});
    }
    return m;
}

Mesh HeightField(double x0, double y0, double x1, double y1, int nx, int ny, double uvRepeat,
                 const std::function<double(double, double)>& height) {
    // Columns follow x and rows follow y, so with x1 > x0 and y1 > y0 the surface faces up. nx and
    // ny must be at least 1, as they divide.
    return Lattice(
        ny + 1, nx + 1,
        [&](int r, int c) {
            double x = Lerp(x0, x1, static_cast<double>(c) / nx), y = Lerp(y0, y1, static_cast<double>(r) / ny);
            return Vec3{x, y, height(x, y)};
        },
        [&](int r, int c) {
            return Vec3{uvRepeat * c / nx, uvRepeat * r / ny, 0};
        },
        false);
}

// Lattice without the flip; a caller turns the surface over by reversing the order of its rows or
// columns.
Mesh Grid(int rows, int cols, const std::function<Vec3(int, int)>& at, const std::function<Vec3(int, int)>& uv) {
    return Lattice(rows, cols, at, uv, false);
}

Mesh Quad(Vec3 corner, Vec3 edgeU, Vec3 edgeV, double uRepeat, double vRepeat) {
    Mesh m;
    // The front is the side towards edgeU cross edgeV: +x and +y face +z, and swapping the two
    // edges turns the quad over.
    AddQuad(m, corner, corner + edgeU, corner + edgeU + edgeV, corner + edgeV, 0, 0, uRepeat, vRepeat);
    return m;
}

}  // namespace content
