// Shading baked into textures, since the demo draws unlit: an atlas of 4 x 4 tiles holds one tiling
// pattern at sixteen brightness levels (level 0, the darkest, at the bottom left, rows upwards), and
// each face of a mesh takes the tile its light calls for.
#pragma once

#include "ase_writer.h"

namespace content {

constexpr int kShadeLevels = 16, kShadeColumns = 4;

// The brightness range an atlas spans.
struct ShadeRange {
    double low, high;
    double Brightness(int level) const { return low + (high - low) * (level + 0.5) / kShadeLevels; }
    int Level(double brightness) const {
        int level = static_cast<int>((brightness - low) / (high - low) * kShadeLevels);
        return level < 0 ? 0 : (level >= kShadeLevels ? kShadeLevels - 1 : level);
    }
};

// The hall's gold atlas (goldshade.png) spans this range.
constexpr ShadeRange kGoldShades{0.45, 1.35};

// Where a level's tile starts in texture coordinates (v upwards); tiles are 1/4 wide and high.
inline double ShadeTileU(int level) { return (level % kShadeColumns) / static_cast<double>(kShadeColumns); }
inline double ShadeTileV(int level) { return (level / kShadeColumns) / static_cast<double>(kShadeColumns); }

// Gives every face of m texture coordinates inside the tile of its brightness (light(normal)), at
// the corners corner (in the tile's own 0..1 square) for its three vertices.
template <typename Light>
void ShadeFaces(Mesh& m, const ShadeRange& range, Light light,
                const Vec3 (&corners)[3] = {{0.1, 0.1, 0}, {0.9, 0.1, 0}, {0.5, 0.9, 0}}) {
    m.tverts.clear();
    m.tfaces.clear();
    const double tile = 1.0 / kShadeColumns;
    for (const Mesh::Face& f : m.faces) {
        Vec3 n = Normalize(Cross(m.verts[f.b] - m.verts[f.a], m.verts[f.c] - m.verts[f.a]));
        int level = range.Level(light(n));
        int t = static_cast<int>(m.tverts.size());
        for (const Vec3& c : corners)
            m.tverts.push_back({ShadeTileU(level) + tile * c.x, ShadeTileV(level) + tile * c.y, 0});
        m.tfaces.push_back({t, t + 1, t + 2});
    }
}

}  // namespace content
