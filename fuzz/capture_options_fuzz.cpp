// Fuzz target: pelmo-capture's command line, the arguments separated by NUL bytes. A command line
// that is accepted describes a capture that can run: at least one frame, every frame's time inside
// the span, each value within its documented range, and a split of the span into pieces that
// follow on, none empty, covering every frame. One that is refused comes with a reason.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/segment_run.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckAccepted(const CaptureOptions& o) {
    Require(o.fps >= 1 && o.fps <= 1000);
    Require(std::isfinite(o.from) && std::isfinite(o.to));
    Require(o.from >= 0.0 && o.from < kDemoSeconds && o.to > o.from && o.to <= kDemoSeconds);
    uint64_t frames = CaptureFrameCount(o.from, o.to, o.fps);
    Require(frames >= 1 && frames <= uint64_t(kDemoSeconds) * 1000 + 1);
    Require(CaptureFrameTime(o.from, o.fps, 0) == o.from);
    Require(CaptureFrameTime(o.from, o.fps, frames - 1) < o.to);
    Require(!o.framesDir.empty() || !o.videoFile.empty());
    Require(!o.dataDir.empty());
    Require(o.jobs >= 0 && o.jobs <= 256);
    Require(o.encoder.crf >= 0 && o.encoder.crf <= 51 && !o.encoder.preset.empty());
    Require(o.msaa <= 32);
    Require((o.width == 0 && o.height == 0) || (o.width >= 16 && o.height >= 16 && o.width <= 16384 &&
                                                o.height <= 16384 && o.width % 2 == 0 && o.height % 2 == 0));
    if (o.width) {
        PictureBox box = FitPicture(o.width, o.height);
        Require(box.width >= 1 && box.height >= 1 && box.x + box.width <= o.width && box.y + box.height <= o.height);
    }
    if (o.segment) Require(o.segmentCount >= 1 && o.segmentFirst + o.segmentCount <= frames && o.progressFd >= -1);

    int jobs = CaptureJobs(o);
    Require(jobs >= 1 && uint64_t(jobs) <= frames);
    int pieces = CapturePieces(o, jobs);
    Require(pieces >= 1 && uint64_t(pieces) <= frames);
    uint64_t next = 0;
    for (const Segment& segment : PlanSegments(frames, pieces)) {
        Require(segment.first == next && segment.count >= 1);
        next += segment.count;
    }
    Require(next == frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += char(data[i]);
    }
    std::vector<const char*> argv = {"pelmo-capture"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    CaptureOptions options;
    std::string error;
    if (ParseCaptureOptions(int(argv.size()), argv.data(), options, error)) {
        Require(error.empty());
        if (!options.help) CheckAccepted(options);
    } else {
        Require(!error.empty());
    }
    Require(!CaptureUsage(argv[0]).empty());
    return 0;
}
