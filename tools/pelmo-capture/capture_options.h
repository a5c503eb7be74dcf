// The capture tool's command line: what to render (frame rate, time span, data folder) and where
// to write it (numbered PNG files, an MP4 file or both).
#pragma once

#include <cstdint>
#include <string>

// The demo's length: the timeline has no picture at or after this time.
constexpr double kDemoSeconds = 188.0;

struct CaptureOptions {
    int fps = 60;              // frames per second, 1..1000
    double from = 0.0;         // seconds, first frame shown at exactly this time
    double to = kDemoSeconds;  // seconds, no frame at or after this time; from < to <= 188
    std::string framesDir;     // empty: no PNG files
    std::string videoFile;     // empty: no video
    std::string dataDir = "data";
    bool help = false;         // --help: print the usage and exit 0
};

// Parses argv[1..]. Returns false with a one-line reason in error on a bad command line.
bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error);
// The usage text, ending in a newline.
std::string CaptureUsage(const char* program);

// Number of frames in [from, to): frame n is shown at from + n / fps. A span that ends within a
// millionth of a frame past a frame boundary does not get an extra frame for rounding noise.
uint64_t CaptureFrameCount(double from, double to, int fps);
// The time at which frame n is shown.
double CaptureFrameTime(double from, int fps, uint64_t n);
