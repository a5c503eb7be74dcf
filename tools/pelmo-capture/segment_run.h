// A capture split into pieces drawn by processes of their own (this program with the internal
// --segment option), each piece starting at a key frame; the pieces' videos are joined without
// re-encoding and the sound of the whole span is encoded once, while the pieces are drawn.
// One progress bar covers every piece.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pelmo-capture/capture_options.h"

struct Segment {
    uint64_t first = 0, count = 0;  // frames of the span
};

// How many processes draw at once: --jobs, else chosen from the processors this process may run
// on and the span's length (1: no split).
int CaptureJobs(const CaptureOptions& options);
// The span's frames cut into pieces for jobs processes: consecutive, none empty, covering all.
std::vector<Segment> PlanSegments(uint64_t frames, int jobs);

// Runs the split capture; the exit code as RunCapture.
int RunSegments(const CaptureOptions& options, int jobs);
