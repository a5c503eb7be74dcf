// A one-line progress bar on standard error: frames done of total, frames per second, time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressBar {
public:
    ProgressBar(uint64_t total, FILE* out = stderr);
    // Frame done: redraws the line at most ten times a second (and always for the last frame).
    void Step(uint64_t done);
    // Ends the line (once).
    void Finish();

    // The text of the line for the given state, without the carriage return.
    static std::string Line(uint64_t done, uint64_t total, double seconds);

private:
    uint64_t total;
    FILE* out;
    bool open = false;
    std::chrono::steady_clock::time_point start, lastDraw;
};
