// The aspect ratios the parts give their cameras, from the back-buffer size they were given.
#pragma once

#include <cstdint>

// width / height in unsigned integer division, as a float (640 x 480 gives 1). A back buffer
// narrower than tall (quotient 0) or without height gets 1, never a degenerate projection.
inline float WholeNumberAspect(uint32_t width, uint32_t height) {
    uint32_t quotient = height > 0 ? width / height : 0;
    return quotient > 0 ? static_cast<float>(quotient) : 1.0f;
}

// width / height as a real quotient (640 x 480 gives 1.3333); 1 for an empty back buffer.
inline float RealAspect(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return 1.0f;
    return static_cast<float>(width) / static_cast<float>(height);
}

// Every part's vertical field of view, in degrees.
constexpr float kPartFovDegrees = 45.0f;
