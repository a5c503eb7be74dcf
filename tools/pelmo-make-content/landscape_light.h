// The landscape's light, baked into its textures since the demo draws unlit: the sun's direction,
// and the grass atlas of tiles at sixteen brightness levels from which each ground face takes the
// tile its slope's light calls for.
#pragma once

#include "ase_writer.h"
#include "det_math.h"

namespace content {

// The sun, in file space (z up): from the south-east, 35 degrees up (higher than it is painted
// in the sky, so that the hills' relief shows).
inline Vec3 SunDirection() {
    const double azimuth = -40 * kPi / 180, elevation = 35 * kPi / 180;
    return {Cos(elevation) * Cos(azimuth), Cos(elevation) * Sin(azimuth), Sin(elevation)};
}

// A surface's brightness under that sun, from its unit normal.
inline double SunLight(Vec3 normal) {
    double d = Dot(normal, SunDirection());
    return 0.42 + 0.75 * (d > 0 ? d : 0.0);
}

// The grass atlas: 4 x 4 tiles, level 0 (darkest) at the bottom left, rows upwards.
constexpr int kLandLevels = 16, kLandAtlasColumns = 4;
inline double LandLevelBrightness(int level) { return 0.42 + 0.75 * (level + 0.5) / kLandLevels; }
inline int LandLevel(double brightness) {
    int level = static_cast<int>((brightness - 0.42) / 0.75 * kLandLevels);
    return level < 0 ? 0 : (level >= kLandLevels ? kLandLevels - 1 : level);
}

}  // namespace content
