// Mesh builders for the generated scenes: every face winds counter-clockwise seen from outside
// (right-handed, file space, Z up); texture coordinates are set on every face.
#pragma once

#include <functional>

#include "ase_writer.h"

namespace content {

// A box centred on the origin; each side maps the whole texture, scaled by uvScale.
Mesh Box(double sx, double sy, double sz, double uvScale = 1.0);
// A sphere (or, with inside, a dome seen from within) of the given rings and segments.
Mesh Sphere(double radius, int rings, int segments, bool inside = false, double uRepeat = 1.0);
// A torus in the XY plane: ring radius, tube radius.
Mesh Torus(double ringRadius, double tubeRadius, int segments, int sides, double uRepeat = 4.0);
// A closed cylinder along Z from z0 to z1; its side maps u uRepeat times around, from file +x
// towards +y.
Mesh Cylinder(double radius, double z0, double z1, int segments, double uRepeat = 2.0);
// A cone along Z from a base of the given radius at z0 to its tip at z1, with its base closed; its
// side maps u uRepeat times around, from file +x towards +y.
Mesh Cone(double radius, double z0, double z1, int segments, double uRepeat = 2.0);
// A square prism of the given thickness from p to q.
Mesh Beam(Vec3 p, Vec3 q, double thickness);
// The edges of a convex polyhedron as beams: vertices and index pairs.
Mesh WireFrame(const std::vector<Vec3>& verts, const std::vector<std::array<int, 2>>& edges, double thickness);
// Vertices and edges of a regular icosahedron and of an octahedron of the given radius.
void Icosahedron(double radius, std::vector<Vec3>& verts, std::vector<std::array<int, 2>>& edges);
// A solid polyhedron from its triangle list (outward winding).
Mesh Icosphere(double radius);
Mesh Octahedron(double radius, double height);
// A surface of rows x cols vertices placed by at(row, col) with texture coordinates uv(row, col),
// two faces a cell, counter-clockwise seen from the side towards which row x col turns.
Mesh Grid(int rows, int cols, const std::function<Vec3(int, int)>& at, const std::function<Vec3(int, int)>& uv);
// A height field over [x0, x1] x [y0, y1] with nx by ny cells; texture tiled uvRepeat times.
Mesh HeightField(double x0, double y0, double x1, double y1, int nx, int ny, double uvRepeat,
                 const std::function<double(double, double)>& height);
// A flat quad facing +Z (or facing the given side when flipped).
Mesh Quad(Vec3 corner, Vec3 edgeU, Vec3 edgeV, double uRepeat = 1.0, double vRepeat = 1.0);

}  // namespace content
