// A one-line progress bar on standard error: frames done of total, frames per second, time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressBar {
public:
    ProgressBar(uint64_t total, FILE* out = stderr);
    // Frame done: redraws the line in place at most ten times a second on a terminal; elsewhere
    // (a log file, CI) writes a whole line every five seconds. The last frame is always shown.
    void Step(uint64_t done);
    // Ends the line (once).
    void Finish();

    // The text of the line for the given state, without the carriage return.
    static std::string Line(uint64_t done, uint64_t total, double seconds);

private:
    uint64_t total;
    FILE* out;
    bool interactive;
    bool open = false;
    std::chrono::steady_clock::time_point start, lastDraw;
};
