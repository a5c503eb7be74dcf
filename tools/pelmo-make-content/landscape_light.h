// The landscape's light, baked into its textures: the sun's direction and the brightness range of
// the grass atlas (shade_atlas.h) from which each ground face takes its tile.
#pragma once

#include "ase_writer.h"
#include "det_math.h"
#include "shade_atlas.h"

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

constexpr ShadeRange kLandShades{0.42, 1.17};

}  // namespace content
