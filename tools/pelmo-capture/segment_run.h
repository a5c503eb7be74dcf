// A capture split into pieces drawn by processes of their own (this program with the internal
// --segment option), each piece starting at a key frame; the pieces' videos are joined without
// re-encoding and the sound of the whole span is encoded once, while the pieces are drawn.
// One progress bar covers every piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/capture_plan.h"

struct Segment {
    uint64_t first = 0, count = 0;  // frames of the span
};

// How many processes draw at once: --jobs, else chosen from the processors this process may run
// on, the memory available and the span's length (1: no split); see capture_plan.h.
int CaptureJobs(const CaptureOptions& options);
// How many pieces jobs processes share: four each where the span is long enough for pieces of
// at least eight seconds of the demo (or four of drawing), so that a process done early with a
// cheap part of the demo takes the next piece instead of idling, and never fewer than jobs.
int CapturePieces(const CaptureOptions& options, int jobs);
// The span's frames cut into count pieces of equal length (within a frame): consecutive, none
// empty, covering all (fewer pieces when there are fewer frames).
std::vector<Segment> PlanSegments(uint64_t frames, int count);

// The program started for each piece: this one unless set (a program that links the capture
// library without being pelmo-capture names pelmo-capture here).
void SetPieceProgram(const std::string& path);
// Seconds a piece may say no progress while it and its processes (its ffmpeg) use no processor
// time (default 20, as for a stalled ffmpeg); such a piece is stuck or stopped and is ended.
void SetPieceStallLimit(double seconds);

// Runs the split capture as planned (jobs, pieces, each piece's threads); the exit code as RunCapture.
int RunSegments(const CaptureOptions& options, const CapturePlan& plan);
