// The capture's use of the machine, from a model of a frame's cost.
//
// Measured with the demo's own content on a 15-processor x86-64 machine (Mesa's llvmpipe, ffmpeg's
// libx264), over spans across the whole demo: a frame costs a drawing process about 4 ms plus
// 16.5 ms per million pixels drawn plus 9 ms per million extra samples (MSAA) of one processor
// when llvmpipe draws on the demo's own thread (the picture only: bars around it cost nothing to
// draw), and ffmpeg about 11 ms per million pixels of the frame at x264's superfast (lossless
// H.264 in RGB about 30, FFV1 about 30, PNG compression about 20). What counts is the ratio,
// which holds across machines better than the times do: at 640 x 480 drawing costs about 2.5
// times encoding, at 1920 x 1080 with 4 samples about 3 times, at 3840 x 2160 about 1.2 times.
//
// The rules that follow from it:
// - llvmpipe's own threads cost processor time (each frame is cut into tiles handed between them),
//   so a split capture draws on the demo's thread (LP_NUM_THREADS=0) and gets its parallelism from
//   more processes: the most frames per processor-second.
// - Each piece's encoder gets as many threads as keep pace with one drawing thread (one unless
//   encoding costs more than drawing, as with slow presets or lossless H.264 at large sizes).
// - Four pieces a process, each at least eight seconds of the demo or four of drawing, so that a
//   process done early with a cheap part takes the next piece.
// - A piece then keeps (draw + encode) / max(draw, encode / threads) processors busy; the jobs are
//   the processors divided by that, rounded up, and one more per eight processors, at least one
//   (a piece also waits: loading, read-back, the pipe; with 15 processors, 1920 x 1080 and 4
//   samples, 14 processes took 72.6 s where 12 took 77.5 s and 15 took 74.3 s), no more than
//   half the available memory holds at the piece's estimated size.
// - A single process (a short span, one processor, or --jobs 1) rasterises on all the processors
//   but the encoder's share.
#include "tools/pelmo-capture/capture_plan.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/pelmo-capture/video_encoder.h"

namespace {

constexpr double kDrawBaseMs = 4.0;
constexpr double kDrawMsPerMegapixel = 16.5;  // of the picture drawn
constexpr double kDrawMsPerExtraMegasample = 9.0;
constexpr double kX264MsPerMegapixel = 11.0;  // at superfast, of the frame with its bars
constexpr double kX264LosslessFactor = 2.7;   // H.264 in RGB without loss, against the lossy kind
constexpr double kFfv1MsPerMegapixel = 30.0;
constexpr double kPngMsPerMegapixel = 20.0;
constexpr int kProcessorsPerSpareJob = 8;
constexpr int kMaxEncoderThreads = 8;
constexpr double kShortSpanSeconds = 20.0;  // loading costs each process about a second: one process

// x264's processor time at each preset against superfast (rough: the presets' own documentation
// puts each about 1.3 to 2 times slower than the one before).
double PresetFactor(const std::string& preset) {
    struct Entry {
        const char* name;
        double factor;
    };
    static const Entry kPresets[] = {{"ultrafast", 0.6}, {"superfast", 1.0}, {"veryfast", 1.5}, {"faster", 2.0},
                                     {"fast", 2.5},      {"medium", 3.0},    {"slow", 4.5},     {"slower", 8.0},
                                     {"veryslow", 13.0}, {"placebo", 40.0}};
    for (const Entry& e : kPresets)
        if (preset == e.name) return e.factor;
    return 1.0;
}

// The frames' size and samples.
void FrameSize(const CaptureOptions& options, double& megapixels, double& samples) {
    double width = options.width ? options.width : 640, height = options.width ? options.height : 480;
    megapixels = width * height / 1e6;
    samples = options.msaa > 1 ? options.msaa : 1;
}

// The pixels drawn: the picture without the bars around it.
double DrawnMegapixels(const CaptureOptions& options) {
    if (!options.width) return 640.0 * 480.0 / 1e6;
    PictureBox box = FitPicture(options.width, options.height);
    return double(box.width) * box.height / 1e6;
}

// A drawing process's memory and its ffmpeg's, estimated: the demo loaded, the frame buffers of the
// read-back ring and the writer, llvmpipe's colour and depth samples, the encoder's frames.
double PieceBytes(const CaptureOptions& options, int encoderThreads) {
    double megapixels = 0, samples = 1;
    FrameSize(options, megapixels, samples);
    double perPixel = 36 + 8 * samples + 1.5 * (std::max(encoderThreads, 1) + 6);
    return 250e6 + megapixels * 1e6 * perPixel;
}

// Threads for one process given budget processors: the encoder's share, the rest to llvmpipe when
// there are at least two (one: draw on the demo's thread).
void ShareOut(const FrameCost& cost, bool video, double budget, CapturePlan& plan) {
    double total = cost.drawMs + cost.encodeMs;
    int encoder = 0;
    if (video && total > 0)
        encoder = std::clamp(int(std::lround(budget * cost.encodeMs / total)), 1, kMaxEncoderThreads);
    int spare = int(std::floor(budget)) - encoder;
    plan.rasteriserThreads = spare >= 2 ? spare : 0;
    plan.encoderThreads = encoder;
}

}  // namespace

int AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

uint64_t AvailableMemory() {
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
    std::fclose(file);
    return uint64_t(kib) * 1024;
}

FrameCost EstimateFrameCost(const CaptureOptions& options) {
    double megapixels = 0, samples = 1;
    FrameSize(options, megapixels, samples);
    double drawn = DrawnMegapixels(options);
    FrameCost cost;
    cost.drawMs = kDrawBaseMs + kDrawMsPerMegapixel * drawn + kDrawMsPerExtraMegasample * drawn * (samples - 1);
    if (!options.videoFile.empty()) {
        bool ffv1 = options.encoder.lossless && ContainerOf(options.videoFile) == "matroska";
        double perMegapixel = ffv1 ? kFfv1MsPerMegapixel
                                   : kX264MsPerMegapixel * PresetFactor(options.encoder.preset) *
                                         (options.encoder.lossless ? kX264LosslessFactor : 1.0);
        cost.encodeMs += perMegapixel * megapixels;
    }
    if (!options.framesDir.empty()) cost.encodeMs += kPngMsPerMegapixel * megapixels;
    return cost;
}

CapturePlan PlanCapture(const CaptureOptions& options, int processors, uint64_t memoryBytes) {
    CapturePlan plan;
    processors = std::max(processors, 1);
    uint64_t frames = CaptureFrameCount(options.from, options.to, options.fps);
    FrameCost cost = EstimateFrameCost(options);
    bool video = !options.videoFile.empty();

    // Threads of a piece that draws on the demo's thread, and the processors it keeps busy.
    int encoder = 0;
    if (video) encoder = std::clamp(int(std::ceil(cost.encodeMs / cost.drawMs)), 1, kMaxEncoderThreads);
    double busy = (cost.drawMs + cost.encodeMs) / std::max(cost.drawMs, cost.encodeMs / std::max(encoder, 1));

    int jobs = options.jobs;
    if (jobs <= 0) {
        // More than fill them, one per eight processors (at least one), so that pieces loading or
        // waiting on their pipes, or the last pieces, leave no processor idle.
        int spare = (processors + kProcessorsPerSpareJob - 1) / kProcessorsPerSpareJob;
        jobs = processors > 1 ? int(std::ceil(processors / busy)) + spare : 1;
        if (memoryBytes > 0)
            jobs = std::min(jobs, std::max(1, int(double(memoryBytes) / 2 / PieceBytes(options, encoder))));
        if (double(frames) / options.fps < kShortSpanSeconds) jobs = 1;
    }
    plan.jobs = int(std::max<uint64_t>(1, std::min<uint64_t>(uint64_t(std::max(jobs, 1)), frames)));

    // Four pieces a process where the span is long enough for pieces of at least eight seconds of
    // the demo, or of four seconds of drawing when that is less (large frames; loading a piece
    // costs about half a second), so that a process done early with a cheap part of the demo
    // takes the next piece.
    uint64_t fps = uint64_t(options.fps);
    uint64_t shortest = std::min<uint64_t>(fps * 8, std::max<uint64_t>(fps, uint64_t(std::ceil(4000.0 / cost.drawMs))));
    uint64_t longEnough = frames / shortest;
    uint64_t pieces = std::max<uint64_t>(uint64_t(plan.jobs), std::min<uint64_t>(uint64_t(plan.jobs) * 4, longEnough));
    plan.pieces = plan.jobs == 1 ? 1 : int(std::max<uint64_t>(1, std::min<uint64_t>(pieces, frames)));

    double budget = double(processors) / plan.jobs;
    if (options.jobs <= 0 && plan.jobs > 1) {
        plan.rasteriserThreads = 0;
        plan.encoderThreads = encoder;
    } else {
        ShareOut(cost, video, budget, plan);
    }
    return plan;
}

CapturePlan PlanCaptureHere(const CaptureOptions& options) {
    return PlanCapture(options, AvailableProcessors(), AvailableMemory());
}
