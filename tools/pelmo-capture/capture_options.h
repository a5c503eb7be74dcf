// The capture tool's command line: what to render (frame rate, time span, data folder), where
// to write it (numbered PNG files, a video file or both), how to encode it and how many
// processes share the work.
#pragma once

#include <cstdint>
#include <string>

#include "tools/pelmo-capture/encoder_settings.h"

// The demo's length: the timeline has no picture at or after this time.
constexpr double kDemoSeconds = 188.0;

struct CaptureOptions {
    int fps = 60;              // frames per second, 1..1000
    double from = 0.0;         // seconds, first frame shown at exactly this time
    double to = kDemoSeconds;  // seconds, no frame at or after this time; from < to <= 188
    std::string framesDir;     // empty: no PNG files
    std::string videoFile;     // empty: no video
    // Not given: data/ here, else the user's copy or the installed content (tools/pelmo-launcher).
    std::string dataDir = "data";
    EncoderSettings encoder;
    // --size WxH: the pictures' size (0 x 0: the demo's own 640 x 480). The demo is drawn at the
    // largest 4:3 size inside it, centred, with black bars on the two other sides.
    uint32_t width = 0, height = 0;
    uint32_t msaa = 0;   // --msaa N: samples per pixel (0: none)
    int jobs = 0;        // processes drawing at once; 0: chosen from the processors
    bool force = false;  // --force / -y: overwrite a video, write into a non-empty folder
    bool help = false;   // --help: print the usage and exit 0

    // The internal --encoder-threads N of a piece sets encoder.threads (the split capture's plan).
    // One piece of a capture split between processes (the internal --segment FIRST:COUNT:FD):
    // frames FIRST .. FIRST + COUNT - 1 of the span, the video without sound, progress as text
    // lines of frames done on descriptor FD (-1: none), no progress bar and no summary.
    bool segment = false;
    uint64_t segmentFirst = 0, segmentCount = 0;
    int progressFd = -1;
};

// Parses argv[1..]. Returns false with a one-line reason in error on a bad command line.
bool ParseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error);
// The usage text, ending in a newline.
std::string CaptureUsage(const char* program);

// Number of frames in [from, to): frame n is shown at from + n / fps. A span that ends within a
// millionth of a frame past a frame boundary does not get an extra frame for rounding noise.
uint64_t CaptureFrameCount(double from, double to, int fps);
// Where the demo's 4:3 picture lies inside a width x height frame: its size and offset. A wider
// frame is pillarboxed (bars left and right), a taller one letterboxed (bars above and below).
struct PictureBox {
    uint32_t width = 0, height = 0, x = 0, y = 0;
};
PictureBox FitPicture(uint32_t width, uint32_t height);

// The time at which frame n is shown.
double CaptureFrameTime(double from, int fps, uint64_t n);
