// How a capture uses the machine: how many processes draw at once, how many pieces they share and
// how many threads each piece gives the software rasteriser (Mesa's llvmpipe, LP_NUM_THREADS) and
// the encoder (x264's or FFV1's threads), chosen so that the threads of all pieces together fit
// the processors this process may use. The choice comes from a model of what a frame costs
// (capture_plan.cpp): drawing on one thread and encoding, each in processor time per pixel.
#pragma once

#include <cstdint>

#include "tools/pelmo-capture/capture_options.h"

struct CapturePlan {
    int jobs = 1;    // processes drawing at once (1: no split)
    int pieces = 1;  // pieces of the span, taken in turn by the jobs
    // LP_NUM_THREADS of each drawing process: 0 draws on the demo's own thread; -1 leaves it to
    // Mesa (or to an LP_NUM_THREADS already set by the user, which always wins).
    int rasteriserThreads = -1;
    int encoderThreads = 0;  // the encoder's -threads for each piece's ffmpeg; 0: its own default
};

// What one frame costs in processor milliseconds on one core, as the model has it.
struct FrameCost {
    double drawMs = 0;    // the demo, rasterising on its own thread, the read-back and copies
    double encodeMs = 0;  // ffmpeg's conversion and encoding, and PNG compression
};
FrameCost EstimateFrameCost(const CaptureOptions& options);

// The plan for a capture on processors processors with memoryBytes of memory to spare (0:
// unknown, not limiting). --jobs fixes the jobs; the threads are then the processors shared out.
CapturePlan PlanCapture(const CaptureOptions& options, int processors, uint64_t memoryBytes);
// The same for this process: the processors it may run on (sched_getaffinity) and the memory the
// system has available (MemAvailable).
CapturePlan PlanCaptureHere(const CaptureOptions& options);

int AvailableProcessors();
uint64_t AvailableMemory();
