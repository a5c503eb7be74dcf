// Procedural textures named by the scenes: noise, gradients and patterns, 256 x 256 (v runs up from the
// bottom row, as texture vertices do), in all four of
// the file formats the loader reads (BMP, JPEG, PNG and DXT1 DDS).
#include <cmath>
#include <functional>

#include "content.h"
#include "det_math.h"
#include "images.h"
#include "landscape_light.h"

namespace content {

namespace {

constexpr int kSize = 256;

Image Make(const std::function<Rgb(double, double)>& shade, int width = kSize, int height = kSize) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.Set(x, y, shade((x + 0.5) / width, 1.0 - (y + 0.5) / height));
    return image;
}

// Tileable fractal noise over the unit square.
double TileNoise(double u, double v, uint64_t seed, int cells, int octaves = 5) {
    return Fbm(u * cells, v * cells, seed, octaves, cells);
}

// The grass atlas (shade_atlas.h, landscape_light.h): one tiling meadow in every tile at the tile's brightness,
// warmer where the sun falls and bluer in shade.
Image GrassAtlas() {
    const int tile = 256, n = kShadeColumns;
    Image meadow = Make(
        [](double u, double v) {
            double k = TileNoise(u, v, 11, 8), fine = TileNoise(u, v, 12, 64, 2), rock = TileNoise(u, v, 13, 4, 4);
            Rgb c = Mix(Hex(0x3b5e22), Hex(0x7f9a3a), k);
            c = Mix(c, Hex(0x8a7d66), SmoothStep((rock - 0.55) * 6.0));
            return Scale(c, 0.8 + 0.4 * fine);
        },
        tile, tile);
    Image atlas(tile * n, tile * n);
    for (int level = 0; level < kShadeLevels; ++level) {
        double b = kLandShades.Brightness(level);
        int x0 = (level % n) * tile, y0 = (n - 1 - level / n) * tile;  // rows from the bottom
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x) {
                Rgb c = Scale(meadow.Get(x, y), b);
                c = Mix(c, Rgb{c.r * 1.08 + 0.03, c.g * 1.02, c.b * 0.8}, Clamp((b - 0.8) * 2.5, 0.0, 1.0));
                c = Mix(c, Rgb{c.r * 0.85, c.g * 0.95, c.b * 1.25 + 0.03}, Clamp((0.8 - b) * 2.5, 0.0, 1.0));
                atlas.Set(x0 + x, y0 + y, c);
            }
    }
    return atlas;
}

// The tile of the atlas that flat ground takes, whose colour the distant land has.
Rgb FlatLandColour(const Image& atlas) {
    const int tile = atlas.width / kShadeColumns, level = kLandShades.Level(SunLight({0, 0, 1}));
    int x0 = (level % kShadeColumns) * tile, y0 = (kShadeColumns - 1 - level / kShadeColumns) * tile;
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) {
            Rgb c = atlas.Get(x0 + x, y0 + y);
            sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
        }
    double count = static_cast<double>(tile) * tile;
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

// A pine crown, once around (u from file +x towards +y): lit on the side that faces the sun, as a
// cone whose side leans 26 degrees from the vertical would be.
Image Pine() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 14, 16, 4);
        double needles = 0.5 + 0.5 * Sin((u * 48 + v * 6 + n * 2) * 2 * kPi);
        Rgb c = Mix(Hex(0x0e2a12), Hex(0x2f6a2a), n * 0.7 + needles * 0.3);
        const double lean = 26 * kPi / 180, phi = 2 * kPi * u;
        double light = SunLight({Cos(phi) * Cos(lean), Sin(phi) * Cos(lean), Sin(lean)}) / SunLight({0, 0, 1});
        return Scale(c, (0.6 + 0.6 * v) * light);  // lighter towards the tip
    });
}

// The sky dome at dawn: u runs once around (file +x at 0, towards +y), v from straight down (0) to
// straight up (1), so latitude is (v - 0.5) x 180 degrees. Below the horizon the far land in the
// colour the ground's texture averages to at a distance, where the land meets the dome; on the
// horizon two ranges of distant mountains in the haze; the sun low in the south-east. Horizontal
// angles show 4/3 wide in the part, so round things are painted 3/4 as wide as tall.
Image Sky(Rgb land) {
    const double sunAzimuth = -40, sunElevation = 7;
    return Make(
        [&](double u, double v) {
            double lat = (v - 0.5) * 180.0;
            double du = u - sunAzimuth / 360.0;
            double az = (du - std::floor(du + 0.5)) * 360.0;  // degrees from the sun, -180..180
            double towardSun = IPow(0.5 + 0.5 * Cos(az * kPi / 180.0), 3);
            Rgb haze = Mix(Hex(0xcfd9e2), Hex(0xf6d9b4), towardSun);
            // Sky: haze on the horizon, blue above, warmer towards the sun.
            double up = Clamp(lat / 60.0, 0.0, 1.0);
            Rgb c = Mix(haze, Mix(Hex(0x8fb4dc), Hex(0xe9c9a6), towardSun * 0.6), SmoothStep(up * 6.0));
            c = Mix(c, Hex(0x2c559e), SmoothStep(up * 1.4 - 0.1));
            // Clouds drawn out along the horizon (cells of 15 degrees across, 5 up).
            double cloud = Fbm(u * 24, lat / 5.0, 21, 5, 24);
            double amount = SmoothStep((cloud - 0.55) * 6.0) * SmoothStep((lat - 4.0) / 6.0) *
                            (1.0 - SmoothStep((lat - 30.0) / 20.0));
            c = Mix(c, Mix(Hex(0xfaf4f0), Hex(0xffc9a0), towardSun), amount * 0.8);
            // The sun and its glow.
            double sd = std::sqrt(az * az * 16.0 / 9.0 + (lat - sunElevation) * (lat - sunElevation));
            c = Mix(c, Hex(0xfff1c8), Clamp(1.0 - sd / 22.0, 0.0, 1.0) * 0.55);
            c = Mix(c, Hex(0xfffbec), SmoothStep((2.6 - sd) * 2.0));
            // Far and near ranges, their feet lost in the haze.
            double far = 1.5 + 18.0 * IPow(Fbm(u * 14, 0.5, 31, 5, 14), 2);
            double near = 0.6 + 9.0 * IPow(Fbm(u * 30, 3.5, 37, 5, 30), 2);
            if (lat < far) {
                Rgb rock = Mix(haze, Hex(0x7f93ad), 0.55);
                double snowLine = far - 0.8 - 1.6 * Fbm(u * 400, lat, 33, 3, 400);
                if (far > 6.0 && lat > snowLine) rock = Mix(rock, Hex(0xf2f5f8), 0.7);  // snow
                c = Mix(rock, haze, Clamp(1.0 - lat / far, 0.0, 1.0) * 0.5);
            }
            if (lat < near) c = Mix(Mix(haze, Hex(0x5b7a66), 0.6), haze, Clamp(1.0 - lat / near, 0.0, 1.0) * 0.35);
            // Below the horizon: the land beyond the dome's wall, hazier towards the horizon, with
            // the lit and shaded flanks of far hills (cells of 9 degrees across, 1.5 down).
            if (lat < 0) {
                double flanks = Fbm(u * 40, lat / 1.5, 43, 4, 40), woods = Fbm(u * 90, lat / 0.8, 44, 3, 90);
                Rgb ground = Scale(land, 0.86 + 0.26 * SmoothStep((flanks - 0.3) * 2.5));
                ground = Mix(ground, Scale(land, 0.6), SmoothStep((woods - 0.66) * 8.0) * 0.5);
                c = Mix(ground, Mix(haze, Hex(0x5b7a66), 0.6), Exp(lat / 1.6));
            }
            return c;
        },
        2048, 1024);
}

// Still water: deep green-blue with long light streaks where the sky shows, tiling.
Image Water() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 131, 8, 4), ripple = TileNoise(u * 0.25, v * 4, 132, 16, 3);
        Rgb c = Mix(Hex(0x1f4a5a), Hex(0x3f7f92), n);
        c = Mix(c, Hex(0xc8dde6), SmoothStep((ripple - 0.6) * 6.0) * 0.55);
        double glint = Hash2(static_cast<int64_t>(u * 256), static_cast<int64_t>(v * 256), 133);
        if (glint > 0.995) c = Mix(c, Hex(0xffffff), 0.6);
        return c;
    });
}

Image Stone() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 31, 6), cracks = std::fabs(TileNoise(u, v, 32, 4, 4) - 0.5);
        Rgb c = Mix(Hex(0x5d5750), Hex(0xb3aa9c), n);
        double band = 0.5 + 0.5 * Sin(v * 2 * kPi * 6 + n * 4);
        c = Scale(c, 0.85 + 0.15 * band);
        return Mix(c, Hex(0x2a2622), SmoothStep((0.03 - cracks) * 40.0));
    });
}

Image Crystal() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 41, 4, 3);
        double facet = std::fabs(Sin((u + v) * kPi * 4 + n * 3));
        Rgb c = Mix(Hex(0x2a1a6e), Hex(0x39d6ff), v);
        c = Mix(c, Hex(0xffffff), IPow(facet, 12) * 0.8);
        return c;
    });
}

Image Gold() {
    return Make([](double u, double v) {
        double stripe = 0.5 + 0.5 * Cos(v * 2 * kPi);
        double n = TileNoise(u, v, 51, 16, 3);
        Rgb c = Mix(Hex(0x6b3d0a), Hex(0xffd86a), stripe);
        c = Mix(c, Hex(0xfffbe8), IPow(stripe, 20));
        // Engraved marks along the ring so its turning shows.
        double mark = std::fabs(Sin(u * 2 * kPi * 8));
        c = Scale(c, 0.8 + 0.2 * n);
        return Mix(c, Hex(0x2b1600), SmoothStep((0.08 - mark) * 30.0) * (1 - stripe) * 0.9);
    });
}

Image Chrome() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 61, 4, 4);
        double t = v + 0.15 * Sin(u * 2 * kPi * 2) + 0.1 * n;
        Rgb sky = Mix(Hex(0xf2f6ff), Hex(0x6aa8ff), SmoothStep(t * 2.0));
        Rgb ground = Mix(Hex(0x3a2a20), Hex(0x9a8a7a), SmoothStep((t - 0.55) * 3.0));
        return t < 0.5 ? sky : ground;
    });
}

Image Copper() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 71, 8, 4);
        double grid = (std::fmod(u * 8, 1.0) < 0.08 || std::fmod(v * 8, 1.0) < 0.08) ? 1 : 0;
        Rgb c = Mix(Hex(0x5a2a14), Hex(0xe08a4a), n);
        return Mix(c, Hex(0x2fd0a0), grid * 0.8);
    });
}

Image Road() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 81, 32, 2);
        Rgb c = Scale(Hex(0x2e2e34), 0.8 + 0.4 * n);
        if (u < 0.04 || u > 0.96) c = Hex(0xe8e8e8);                                        // edge lines
        if (std::fabs(u - 0.5) < 0.025 && std::fmod(v * 4, 1.0) < 0.55) c = Hex(0xffc21a);  // centre dashes
        return c;
    });
}

// The road's night sky (2048 x 1024, u once around from file +x, v from straight down to straight
// up): a sunset band on the horizon, a striped sun sinking ahead of the course (at u = 0), painted
// 3/4 as wide as tall since the part draws 4:3 wide, and stars above.
Image Night() {
    return Make(
        [](double u, double v) {
            double lat = (v - 0.5) * 180.0, az = (u - std::floor(u + 0.5)) * 360.0;  // degrees from ahead
            double h = lat / 90.0;
            Rgb c =
                h < 0 ? Mix(Hex(0x2a0c3a), Hex(0x0c0414), SmoothStep(-h * 8.0))
                      : Mix(Mix(Hex(0xff5a7a), Hex(0x5a1e82), SmoothStep(h * 5.0)), Hex(0x06041a), SmoothStep(h * 1.6));
            // The sun: radius 14 degrees as seen, its lower part cut by bands, sitting on the horizon.
            double sx = az * 4.0 / 3.0, sy = lat - 5.0, d = std::sqrt(sx * sx + sy * sy);
            if (d < 14.2 && lat > 0.2) {
                double up = Clamp((sy + 14.0) / 28.0, 0.0, 1.0);
                // Coverage with soft edges a fifth of a degree wide, so the outline is not stepped.
                double band = sy < 2.0 ? std::fmod(2.0 - sy, 3.2) - (0.4 + (2.0 - sy) * 0.12) : 1.0;
                double cover = Clamp((14.0 - d) / 0.2 + 0.5, 0.0, 1.0) * Clamp(band / 0.2 + 0.5, 0.0, 1.0) *
                               Clamp((lat - 0.2) / 0.2, 0.0, 1.0);
                c = Mix(c, Mix(Hex(0xff2a7a), Hex(0xffe060), up), cover);
            }
            c = Mix(c, Hex(0xff7a9a), Clamp(1.0 - d / 40.0, 0.0, 1.0) * 0.25 * (lat > 0 ? 1.0 : 0.3));
            double star = Hash2(static_cast<int64_t>(u * 2048), static_cast<int64_t>(v * 1024), 91);
            if (lat > 14 && star > 0.9985) c = Mix(c, Hex(0xffffff), (star - 0.9985) * 666.0);
            return c;
        },
        2048, 1024);
}

// The plain under the grid: dark, with a faint glow of its own.
Image Ground() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 101, 8, 4);
        return Mix(Hex(0x0c0814), Hex(0x221830), n);
    });
}

// A grid line: u across it (a white-hot core, magenta, a soft edge into the plain), v its
// brightness, from faint (0) to full (1); 32 texels square, with its mip levels. A line seen so
// far off or so flat that a pixel spans more than 4 of its texels takes the levels below, which
// fade into the plain's own colour: far lines sink into the dark instead of breaking into
// flickering dashes.
std::vector<Image> GridLineLevels() {
    std::vector<Image> levels{Make(
        [](double u, double v) {
            double x = std::fabs(2.0 * u - 1.0);
            Rgb line = Mix(Mix(Hex(0xffd0f0), Hex(0xff2aa8), SmoothStep(x * 2.5)), Hex(0x3a0a3a),
                           SmoothStep((x - 0.55) * 3.0));
            return Mix(Hex(0x1a1024), line, 0.15 + 0.85 * v);
        },
        32, 32)};
    std::vector<Image> plain = levels;  // the unfaded chain, each level the box average of the one above
    while (plain.back().width > 1) {
        const Image& above = plain.back();
        Image half(above.width / 2, above.height / 2);
        for (int y = 0; y < half.height; ++y)
            for (int x = 0; x < half.width; ++x) {
                Rgb a = above.Get(2 * x, 2 * y), b = above.Get(2 * x + 1, 2 * y), c = above.Get(2 * x, 2 * y + 1),
                    d = above.Get(2 * x + 1, 2 * y + 1);
                half.Set(x, y, {(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4, (a.b + b.b + c.b + d.b) / 4});
            }
        plain.push_back(std::move(half));
    }
    const double strength[] = {1, 1, 1, 0.8, 0.45, 0.12};
    const Rgb dark = Hex(0x170f22);  // the plain's average
    for (size_t i = 1; i < plain.size(); ++i) {
        Image level = plain[i];
        for (int y = 0; y < level.height; ++y)
            for (int x = 0; x < level.width; ++x) level.Set(x, y, Mix(dark, level.Get(x, y), strength[i]));
        levels.push_back(std::move(level));
    }
    return levels;
}

Image Lamp() {
    return Make([](double u, double v) {
        double d = std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2;
        return Mix(Hex(0xfffbe0), Hex(0xff8a20), SmoothStep(d));
    });
}

// The car atlas (the road scene maps its pieces into it): four paints (red, yellow, cyan, white) in
// the upper left quarter, glass upper right; tyre tread, wheel face, head and tail lights and grille
// below.
Image Car() {
    return Make([](double u, double v) {
        if (v >= 0.5 && u < 0.5) {  // paints, a highlight band across each
            const uint32_t paints[4] = {0xc81e2a, 0xe8b020, 0x20b8d0, 0xe8e8f0};
            int k = (u >= 0.25 ? 1 : 0) + (v >= 0.75 ? 2 : 0);
            double y = std::fmod(v, 0.25) / 0.25;
            Rgb c = Scale(Hex(paints[k]), 0.55 + 0.45 * y);
            return Mix(c, Hex(0xffffff), SmoothStep(1.0 - std::fabs(y - 0.7) * 12.0) * 0.5);
        }
        if (v >= 0.5) {  // glass: dark, a pale streak of sky
            double y = (v - 0.5) / 0.5, x = (u - 0.5) / 0.5;
            Rgb c = Mix(Hex(0x0a1428), Hex(0x2a4a7a), y);
            return Mix(c, Hex(0xb0d0ff), SmoothStep(1.0 - std::fabs(x + y - 1.0) * 8.0) * 0.6);
        }
        if (u < 0.25) return Mix(Hex(0x0c0c0e), Hex(0x26262a), TileNoise(u, v, 141, 16, 2));  // tread
        if (u < 0.5) {  // wheel face: tyre, silver rim with spokes, hub
            double x = (u - 0.25) / 0.25 * 2 - 1, y = v / 0.5 * 2 - 1, r = Hypot(x, y);
            if (r > 0.72) return Hex(0x101012);
            double spoke = std::fabs(Sin(Atan2(y, x) * 5));
            if (r < 0.18) return Hex(0xd8d8e0);
            return spoke < 0.35 || r > 0.62 ? Hex(0xb8bcc8) : Hex(0x2a2a30);
        }
        if (v < 0.25) return u < 0.75 ? Hex(0xfffbe0) : Hex(0xff2a20);  // head and tail lights
        double slat = std::fmod((v - 0.25) / 0.25 * 6, 1.0);
        return slat < 0.5 ? Hex(0x18181c) : Hex(0x4a4a52);  // grille
    });
}

Image Marble() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 111, 4, 6);
        double vein = std::fabs(Sin((u * 3 + n * 5) * kPi));
        Rgb c = Mix(Hex(0xe9e2d6), Hex(0xb9ad9c), n);
        c = Mix(c, Hex(0x6e5a48), IPow(1 - vein, 8) * 0.7);
        // Panels with a dark frame.
        double fu = std::fmod(u * 2, 1.0), fv = std::fmod(v * 2, 1.0);
        if (fu < 0.03 || fv < 0.03) c = Hex(0x4a3a2a);
        return c;
    });
}

Rgb FloorPattern(double u, double v) {
    int cu = static_cast<int>(u * 4), cv = static_cast<int>(v * 4);
    double n = TileNoise(u, v, 121, 8, 4);
    Rgb c = ((cu + cv) & 1) ? Mix(Hex(0x1c1a22), Hex(0x3a3444), n) : Mix(Hex(0xd8d0c0), Hex(0xf4eee2), n);
    double du = std::fmod(u * 4, 1.0) - 0.5, dv = std::fmod(v * 4, 1.0) - 0.5;
    if (std::fabs(du) + std::fabs(dv) < 0.18) c = Hex(0xb8862a);  // inlay
    return c;
}

Image Floor() { return Make(FloorPattern); }

// One floor tile in a pool of sunlight: the floor's own pattern, warmer and brighter towards a soft
// slanted patch in the middle, the plain floor at its edges, so the pool lies on the floor seamlessly.
Image FloorLit() {
    return Make([](double u, double v) {
        double x = (u - 0.5) * 2, y = (v - 0.5) * 2;
        double patch = SmoothStep((1.0 - Hypot(x * 1.15 - y * 0.3, y * 1.05)) * 1.8);
        Rgb c = FloorPattern(u, v);
        Rgb lit = Mix(Rgb{Clamp(c.r * 1.3, 0, 1), Clamp(c.g * 1.2, 0, 1), c.b}, Hex(0xffd890), 0.5);
        return Mix(c, lit, patch);
    });
}

// A sunbeam's side: pale gold, brightest at the top (v = 1) and along its middle.
Image Sunbeam() {
    return Make(
        [](double u, double v) {
            double across = 1.0 - std::fabs(2 * u - 1);
            return Mix(Hex(0xd8a860), Hex(0xfff6dc), Clamp(0.35 + 0.45 * v + 0.3 * across, 0.0, 1.0));
        },
        64, 64);
}

// A skylight: leaded panes of pale morning sky.
Image Skylight() {
    return Make([](double u, double v) {
        Rgb c = Mix(Hex(0xdcecff), Hex(0xfffaf0), v);
        double fu = std::fmod(u * 3, 1.0), fv = std::fmod(v * 4, 1.0);
        double lead = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
        if (lead < 0.04) c = Hex(0x3a2a1a);
        double border = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        if (border < 0.03) c = Hex(0xc8a050);
        return c;
    });
}

// A fluted column, once around (u from file +x towards +y): lit on the side that faces the eye
// (file -y, u = 3/4), sixteen flutes with their grooves darker.
Image Column() {
    return Make([](double u, double v) {
        double n = TileNoise(u, v, 151, 4, 5);
        Rgb c = Mix(Hex(0xd8d0c4), Hex(0xf2ece2), n);
        double flute = 0.5 - 0.5 * Cos(2 * kPi * u * 16);
        double facing = -Sin(2 * kPi * u);  // towards -y
        double light = 0.45 + 0.6 * Clamp(0.5 + 0.5 * facing, 0.0, 1.0);
        return Scale(c, light * (0.8 + 0.2 * flute));
    });
}

// The hall's gold atlas (shade_atlas.h, hall_scene.cpp): brushed gold at sixteen brightness levels,
// paling towards white in the brightest.
Image GoldShade() {
    const int tile = 64, n = kShadeColumns;
    const ShadeRange& range = kGoldShades;
    Image atlas(tile * n, tile * n);
    for (int level = 0; level < kShadeLevels; ++level) {
        double b = range.Brightness(level);
        int x0 = (level % n) * tile, y0 = (n - 1 - level / n) * tile;
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x) {
                double brush = TileNoise((x + 0.5) / tile, (y + 0.5) / tile * 0.1, 161, 8, 3);
                Rgb c = Scale(Mix(Hex(0xb07818), Hex(0xffd050), brush), b);
                c = Mix(c, Hex(0xfff8e0), Clamp((b - 1.0) * 2.5, 0.0, 1.0));
                atlas.Set(x0 + x, y0 + y, c);
            }
    }
    return atlas;
}

Image Ceiling() {
    return Make([](double u, double v) {
        double fu = std::fmod(u * 2, 1.0), fv = std::fmod(v * 2, 1.0);
        double edge = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
        Rgb c = Mix(Hex(0x3a2a5a), Hex(0x1a1030), SmoothStep(edge * 6));
        double star = std::fabs(fu - 0.5) + std::fabs(fv - 0.5);
        c = Mix(c, Hex(0xffd870), SmoothStep((0.12 - star) * 40));
        return Mix(c, Hex(0xc8a050), SmoothStep((0.05 - edge) * 40));
    });
}

Image Banner() {
    return Make([](double u, double v) {
        Rgb c = Mix(Hex(0x7a0a1e), Hex(0xc81a3a), 0.5 + 0.5 * Sin(u * kPi));
        double border = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        if (border < 0.06) c = Hex(0xf0c050);
        double cx = u - 0.5, cy = v - 0.45;
        double r = std::sqrt(cx * cx + cy * cy);
        if (std::fabs(r - 0.22) < 0.03 || (std::fabs(cx) < 0.03 && r < 0.3) || (std::fabs(cy) < 0.03 && r < 0.3))
            c = Hex(0xf0c050);
        return c;
    });
}

Image Neon() {
    return Make([](double u, double v) {
        double t = 0.5 + 0.5 * Sin((u + v) * 2 * kPi);
        Rgb c = Mix(Hex(0x00e0ff), Hex(0xff2ad0), t);
        double core = std::fabs(Sin(v * kPi));
        return Mix(c, Hex(0xffffff), IPow(core, 6) * 0.7);
    });
}

}  // namespace

void MakeTextures(std::vector<OutputFile>& files) {
    Image grass = GrassAtlas();
    files.push_back({"grass.jpg", EncodeJpeg(grass, 90)});
    files.push_back({"pine.jpg", EncodeJpeg(Pine(), 90)});
    files.push_back({"sky.png", EncodePng(Sky(FlatLandColour(grass)))});
    files.push_back({"water.jpg", EncodeJpeg(Water(), 90)});
    files.push_back({"stone.bmp", EncodeBmp(Stone())});
    files.push_back({"crystal.dds", EncodeDdsDxt1(Crystal())});
    files.push_back({"gold.dds", EncodeDdsDxt1(Gold())});
    files.push_back({"chrome.jpg", EncodeJpeg(Chrome(), 90)});
    files.push_back({"copper.bmp", EncodeBmp(Copper())});
    files.push_back({"road.jpg", EncodeJpeg(Road(), 90)});
    files.push_back({"night.png", EncodePng(Night())});
    files.push_back({"ground.bmp", EncodeBmp(Ground())});
    files.push_back({"lamp.png", EncodePng(Lamp())});
    files.push_back({"car.dds", EncodeDdsDxt1(Car())});
    files.push_back({"marble.bmp", EncodeBmp(Marble())});
    files.push_back({"floor.png", EncodePng(Floor())});
    files.push_back({"floorlit.png", EncodePng(FloorLit())});
    files.push_back({"sunbeam.png", EncodePng(Sunbeam())});
    files.push_back({"skylight.png", EncodePng(Skylight())});
    files.push_back({"column.jpg", EncodeJpeg(Column(), 90)});
    files.push_back({"goldshade.png", EncodePng(GoldShade())});
    files.push_back({"ceiling.jpg", EncodeJpeg(Ceiling(), 90)});
    files.push_back({"banner.png", EncodePng(Banner())});
    files.push_back({"neon.png", EncodePng(Neon())});
    // Named .DDS in capitals: the loader's plain route, which keeps the file's own mip levels (the
    // route for ".dds" names keeps one level only).
    files.push_back({"gridline.DDS", EncodeDdsMipChain(GridLineLevels())});
}

}  // namespace content
