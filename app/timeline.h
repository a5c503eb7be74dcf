// The demo's fixed timeline: seven windows of float seconds, one per part instance, 188 s in all.
#pragma once

#include <cstdint>

constexpr int kWindowCount = 7;
// The end of each window (excluded), single-precision: 77.6f is 77.5999984741211. Window 0 has no
// start; window i > 0 starts where window i - 1 ends.
constexpr float kWindowEnds[kWindowCount] = {77.6f, 108.0f, 160.0f, 167.0f, 174.0f, 181.0f, 188.0f};

struct WindowChoice {
    int window;       // 0 (terrain) to 6 (wire4); -1 when t is 188 or later (or not a number)
    float localTime;  // t minus the window's start, rounded once to float; t itself in window 0
};

// The first window whose end is greater than t; a t below 0 falls into window 0.
WindowChoice ChooseWindow(float t);
