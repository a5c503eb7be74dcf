// A colour with alpha: four floats in 0..1; arithmetic is componentwise over all four.
#pragma once

struct RGBColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    RGBColor() = default;
    RGBColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    RGBColor operator+(const RGBColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    RGBColor operator-(const RGBColor& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    RGBColor operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
};
