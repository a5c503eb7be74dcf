// Deterministic maths for the content generator: sine, exponent and a seeded PRNG with value noise,
// so that every machine writes the same bytes (no libm transcendental differences, no time seeds).
#pragma once

#include <cmath>
#include <cstdint>

namespace content {

constexpr double kPi = 3.14159265358979323846;

// sin(x) by range reduction to [-pi/2, pi/2] and an odd polynomial (error below 1e-9).
inline double Sin(double x) {
    double k = std::floor(x / (2.0 * kPi) + 0.5);
    x -= k * 2.0 * kPi;  // [-pi, pi]
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    double x2 = x * x;
    double r = 1.0 / 6227020800.0;
    r = -1.0 / 39916800.0 + x2 * r;
    r = 1.0 / 362880.0 + x2 * r;
    r = -1.0 / 5040.0 + x2 * r;
    r = 1.0 / 120.0 + x2 * r;
    r = -1.0 / 6.0 + x2 * r;
    return x + x * x2 * r;
}
inline double Cos(double x) { return Sin(x + kPi / 2); }

// 2^x by splitting off the integer part and a Taylor series for the rest.
inline double Exp2(double x) {
    if (x < -1000) return 0.0;
    double n = std::floor(x);
    double f = (x - n) * 0.69314718055994530942;
    double term = 1.0, sum = 1.0;
    for (int i = 1; i < 18; ++i) {
        term *= f / i;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}
inline double Exp(double x) { return Exp2(x * 1.44269504088896340736); }

inline double Hypot(double x, double y) { return std::sqrt(x * x + y * y); }
inline double IPow(double x, int n) {
    double r = 1.0;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}
// atan2 by octant reduction and a series on |t| <= tan(pi/8) after one half-angle step.
inline double Atan2(double y, double x) {
    if (x == 0 && y == 0) return 0.0;
    double ax = std::fabs(x), ay = std::fabs(y);
    bool swap = ay > ax;
    double t = swap ? ax / ay : ay / ax;            // 0..1
    double h = t / (1.0 + std::sqrt(1.0 + t * t));  // tan(a/2), at most 0.4142
    double h2 = h * h, term = h, sum = 0.0;
    for (int k = 0; k < 40; ++k) {
        sum += term / (2 * k + 1);
        term *= -h2;
    }
    double a = 2.0 * sum;
    if (swap) a = kPi / 2 - a;
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }
inline double SmoothStep(double t) {
    t = Clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// splitmix64: small, fast, and the same sequence everywhere.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
};

// Hash of integer lattice coordinates to [0, 1).
inline double Hash2(int64_t x, int64_t y, uint64_t seed) {
    uint64_t h =
        static_cast<uint64_t>(x) * 0x8DA6B343ull ^ static_cast<uint64_t>(y) * 0xD8163841ull ^ seed * 0xCB1AB31Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Smooth value noise in [0, 1); period wraps the lattice so textures tile.
inline double ValueNoise(double x, double y, uint64_t seed, int period = 0) {
    int64_t xi = static_cast<int64_t>(std::floor(x)), yi = static_cast<int64_t>(std::floor(y));
    double fx = SmoothStep(x - xi), fy = SmoothStep(y - yi);
    auto at = [&](int64_t a, int64_t b) {
        if (period > 0) {
            a = ((a % period) + period) % period;
            b = ((b % period) + period) % period;
        }
        return Hash2(a, b, seed);
    };
    double v00 = at(xi, yi), v10 = at(xi + 1, yi), v01 = at(xi, yi + 1), v11 = at(xi + 1, yi + 1);
    return Lerp(Lerp(v00, v10, fx), Lerp(v01, v11, fx), fy);
}

// Fractal sum of value noise octaves, roughly in [0, 1).
inline double Fbm(double x, double y, uint64_t seed, int octaves, int period = 0) {
    double sum = 0.0, amp = 0.5, norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * ValueNoise(x, y, seed + i, period);
        norm += amp;
        amp *= 0.5;
        x *= 2.0;
        y *= 2.0;
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

}  // namespace content
