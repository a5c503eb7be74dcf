// The five full-screen pictures (640 x 480, 24-bit BMP): gradients, shapes and block lettering
// rasterised here from a 5 x 7 font.
#include <cmath>
#include <cstring>
#include <functional>

#include "content.h"
#include "det_math.h"
#include "images.h"
#include "lettering.h"

namespace content {

namespace {

// Computes each picture as a function of pixel position and appends the encoded result to the
// caller's file list. Every picture function paints its background with Fill, which sets all
// pixels, then adds stars where it has them, then the lettering. That order matters: a Fill that
// ran later would wipe out whatever was drawn before it. Colours are layered the same way inside
// the shading lambdas, so a later line covers an earlier one.
constexpr int kWidth = kPictureWidth, kHeight = kPictureHeight;

// Block letters: each font cell a square with a soft bevel, a drop shadow behind, coloured top to
// bottom from the line's top to its bottom colour.
void DrawText(Image& img, const TextLine& line) {
    const int scale = line.scale;
    ForEachLetterPixel(line, [&](int x, int y, bool shadow, int row, int cellX, int cellY) {
        if (shadow) {
            img.Blend(x, y, line.shadow, 0.7);
            return;
        }
        // Runs from 0 at the top of the letter towards 1 at its foot: with scale 12, row 3 and
        // cellY 6 give 42 / 84 = 0.5.
        double t = (row * scale + cellY) / (7.0 * scale);
        Rgb c = Mix(line.top, line.bottom, t);
        // Light upper-left edge, dark lower-right edge of every cell.
        if (cellX < scale / 6 || cellY < scale / 6) c = Mix(c, Rgb{1, 1, 1}, 0.45);
        // The bevel is scale / 6 in whole pixels, so a scale below 6 gets none. Corners that lie
        // on both a light and a dark edge are lightened first, then darkened.
        if (cellX >= scale - scale / 6 || cellY >= scale - scale / 6) c = Scale(c, 0.7);
        img.Set(x, y, c);
    });
}

void DrawLettering(Image& img, const char* picture) {
    for (const TextLine& line : PictureLettering(picture)) DrawText(img, line);
}

// Fills every pixel from a shading function, 2 x 2 supersampled.
void Fill(Image& img, const std::function<Rgb(double, double)>& shade) {
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Rgb sum;
            for (int s = 0; s < 4; ++s) {
                // The two bits of s choose the sample, at 0.25 or 0.75 of the pixel in each
                // direction.
                Rgb c = shade(x + 0.25 + 0.5 * (s & 1), y + 0.25 + 0.5 * (s >> 1));
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
            }
            img.Set(x, y, Scale(sum, 0.25));
        }
}

// A soft white dot of the given radius over the picture.
void Star(Image& img, double cx, double cy, double radius) {
    // The blend weight is the radius less the distance to the pixel's centre: for radius 3, a
    // distance of 1.5 is opaque, 2.6 gives 0.4, and 3 or more leaves the picture untouched.
    for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y)
        for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x)
            img.Blend(x, y, Rgb{1, 1, 1}, Clamp(radius - Hypot(x + 0.5 - cx, y + 0.5 - cy), 0, 1));
}

// Peaks at 1 on the circle and falls linearly to 0 at width on either side, so the visible band is
// twice width across.
double Ring(double d, double radius, double width) { return Clamp(1.0 - std::fabs(d - radius) / width, 0.0, 1.0); }

Image Istenkep() {
    Image img(kWidth, kHeight);
    Fill(img, [](double x, double y) {
        double dx = x - 320, dy = y - 200;
        double d = std::sqrt(dx * dx + dy * dy), a = Atan2(dy, dx);
        Rgb c = Mix(Hex(0x2a0a3a), Hex(0x8a3a10), Clamp(1 - d / 420, 0, 1));
        // The multiplier must be a whole number, or the rays would show a seam where the angle
        // jumps from pi to -pi.
        double ray = 0.5 + 0.5 * Sin(a * 24);
        c = Mix(c, Hex(0xffb830), ray * Clamp(1 - d / 520, 0, 1) * 0.55);
        c = Mix(c, Hex(0xfff4c0), Clamp(1 - d / 150, 0, 1));
        for (double r : {95.0, 120.0, 175.0}) c = Mix(c, Hex(0xffe890), Ring(d, r, 3.0));
        // The eye: an almond outline, its iris and pupil.
        double ex = dx / 70.0, ey = dy / 36.0;
        // The extra factor pinches the ellipse towards its corners: the half-height is 36 at the
        // centre, but at ex = 0.8 about 18 instead of the plain ellipse's 21.6.
        double lid = ex * ex + ey * ey * (1 + 0.6 * ex * ex);
        if (lid < 1.0) c = Mix(Hex(0xfffaf0), Hex(0xe8d8b8), lid);
        if (std::fabs(lid - 1.0) < 0.08) c = Hex(0x3a1a08);
        if (d < 26) c = Mix(Hex(0x1e6ab0), Hex(0x0a2a50), d / 26);
        if (d < 10) c = Hex(0x05050a);
        if (std::sqrt((dx + 8) * (dx + 8) + (dy + 8) * (dy + 8)) < 5) c = Hex(0xffffff);
        // A band of ornament below.
        if (y > 330 && y < 338) c = Mix(c, Hex(0xffd060), 0.8);
        if (y > 442 && y < 448) c = Mix(c, Hex(0xffd060), 0.8);
        return c;
    });
    DrawLettering(img, "istenkep2.bmp");
    return img;
}

Image Szolthozzank() {
    Image img(kWidth, kHeight);
    Rng rng(2026);
    double stars[60][3];
    // The seed is fixed and the draws are taken as x, y, radius per star, so changing their order
    // or number moves the stars.
    for (auto& s : stars) s[0] = rng.Range(0, kWidth), s[1] = rng.Range(0, kHeight), s[2] = rng.Range(1, 3.5);
    Fill(img, [&](double x, double y) {
        Rgb c = Mix(Hex(0x0a5a6a), Hex(0x3a0a5a), y / kHeight + 0.2 * Sin(x / 90));
        // A speech bubble across the top: a rounded box whose tail points down at the scene below it.
        double bx = std::fabs(x - 320) - 240, by = std::fabs(y - 130) - 78;
        // Signed distance to the rounded box, negative inside: the 240 x 78 half-size grows by the
        // corner radius 30, so the bubble spans x 50 to 590 and y 22 to 238.
        double box = Hypot(std::max(bx, 0.0), std::max(by, 0.0)) + std::min(std::max(bx, by), 0.0) - 30;
        double tx = x - 250, ty = y - 290;
        // The tail starts at y 230, overlapping the box, and narrows from 86 pixels there to a
        // blunt 20 at y 290.
        bool tail = ty < 0 && ty > -60 && tx > ty * 0.2 && tx < -ty * 0.9 + 20;
        if (box < 0 || tail) c = Mix(Hex(0xfffdf4), Hex(0xe8e0ff), y / kHeight);
        // Leaving the outline out under the tail keeps bubble and tail joined.
        if (std::fabs(box) < 5 && !tail) c = Hex(0x1a0a2a);
        return c;
    });
    for (auto& s : stars) Star(img, s[0], s[1], s[2]);
    DrawLettering(img, "szolthozzank.bmp");
    return img;
}

Image Demot() {
    Image img(kWidth, kHeight);
    Fill(img, [](double x, double y) {
        const double horizon = 270;
        if (y < horizon) {
            Rgb c = Mix(Hex(0x05051a), Hex(0xff6a2a), Clamp((y - 40) / (horizon - 40), 0, 1));
            double sd = Hypot(x - 320, y - horizon);
            if (sd < 110) {
                Rgb sun = Mix(Hex(0xfff060), Hex(0xff2a6a), (horizon - y) < 0 ? 0 : 1 - (horizon - y) / 110);
                // Slits through the sun's lowest 60 rows, repeating every 14; their height limit
                // grows from 4 at the horizon to 6 at the top, and the sky gradient shows through.
                bool gap = y > horizon - 60 && std::fmod(horizon - y, 14.0) < 4.0 + (horizon - y) / 30;
                if (!gap) c = sun;
            }
            return c;
        }
        // A checkerboard floor in perspective, vanishing at the horizon's centre.
        double depth = 3000.0 / (y - horizon + 1);
        double wx = (x - 320) * depth / 300.0;
        // Floor is needed left of the centre: truncation would merge the tiles on both sides of
        // zero into one of double width.
        int cx = static_cast<int>(std::floor(wx / 2)), cz = static_cast<int>(std::floor(depth / 4));
        Rgb c = ((cx + cz) & 1) ? Hex(0x1a0a3a) : Hex(0xd02aa0);
        // From depth 400 on, roughly the first six rows under the horizon, the haze is complete
        // and hides squares too small to draw.
        return Mix(c, Hex(0x3a1a5a), Clamp(depth / 400, 0, 1));
    });
    DrawLettering(img, "demot.bmp");
    return img;
}

Image Koorrra() {
    Image img(kWidth, kHeight);
    const double centres[3][2] = {{200, 190}, {430, 170}, {330, 330}};
    const Rgb colours[3] = {Hex(0xff3a3a), Hex(0x3aff8a), Hex(0x3a8aff)};
    Fill(img, [&](double x, double y) {
        Rgb c = Mix(Hex(0x101014), Hex(0x2a2a34), y / kHeight);
        for (int i = 0; i < 3; ++i) {
            double d = Hypot(x - centres[i][0], y - centres[i][1]);
            for (int k = 1; k <= 6; ++k) {
                double w = Ring(d, 22.0 * k, 5.0);
                // Rings weaken outwards, from 7/8 at k = 1 to 1/4 at k = 6.
                c = Mix(c, colours[i], w * (1.0 - k / 8.0));
            }
        }
        return c;
    });
    DrawLettering(img, "koorrra.bmp");
    return img;
}

Image Asztan() {
    Image img(kWidth, kHeight);
    Rng rng(188);
    double stars[120][3];
    for (auto& s : stars) s[0] = rng.Range(0, kWidth), s[1] = rng.Range(0, 300), s[2] = rng.Range(0.6, 2.2);
    Fill(img, [&](double x, double y) {
        Rgb c = Mix(Hex(0x02020c), Hex(0x1a2a5a), y / 330);
        double moon = Hypot(x - 585, y - 72);
        // A crescent: the disc of radius 36 less a disc of radius 32 shifted up and right, which
        // leaves the lower left lit.
        if (moon < 36 && Hypot(x - 599, y - 63) > 32) c = Hex(0xfff4d0);
        // Hills in layers towards the viewer.
        for (int layer = 0; layer < 3; ++layer) {
            // Each nearer layer sits 45 rows lower with shorter waves, and overwrites the one
            // behind it.
            double h = 330 + layer * 45 + 30 * Sin(x / (110.0 - layer * 25) + layer * 2) + 12 * Sin(x / 23.0 + layer);
            if (y > h) c = Mix(Hex(0x0a1430), Hex(0x02040a), layer / 2.0);
        }
        return c;
    });
    for (auto& s : stars) Star(img, s[0], s[1], s[2]);
    DrawLettering(img, "asztan.bmp");
    return img;
}

}  // namespace

void MakePictures(std::vector<OutputFile>& files) {
    files.push_back({"istenkep2.bmp", EncodeBmp(Istenkep())});
    files.push_back({"szolthozzank.bmp", EncodeBmp(Szolthozzank())});
    files.push_back({"demot.bmp", EncodeBmp(Demot())});
    files.push_back({"koorrra.bmp", EncodeBmp(Koorrra())});
    files.push_back({"asztan.bmp", EncodeBmp(Asztan())});
}

}  // namespace content
