// Seed command lines of pelmo-capture: every option, with values inside and at the edges of their
// ranges, the arguments separated by NUL bytes.
#include "fuzz/seed_files.h"

namespace fuzz_seeds {
namespace {

Seed CommandLine(const std::string& name, const std::vector<std::string>& args) {
    Seed seed{name, {}};
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) seed.bytes.push_back(0);
        seed.bytes.insert(seed.bytes.end(), args[i].begin(), args[i].end());
    }
    return seed;
}

}  // namespace

std::vector<Seed> CaptureCommandLines() {
    return {
        CommandLine("video", {"--video", "out.mp4"}),
        CommandLine("frames", {"--frames", "f", "--fps", "30", "--from", "77.6", "--to=80.25", "--data=d"}),
        CommandLine("edges", {"--frames", "f", "--fps", "1000", "--from", "187.999", "--to", "188"}),
        CommandLine("encoder", {"--video", "v.mkv", "--crf", "0", "--preset", "placebo", "--lossless", "-y"}),
        CommandLine("size", {"--video", "v.mp4", "--size", "1440x1080", "--msaa", "4", "--jobs", "3"}),
        CommandLine("segment", {"--frames", "f", "--from", "10", "--to", "20", "--segment", "100:50:3"}),
        CommandLine("short", {"--frames", "f", "--fps", "1", "--from", "5", "--to", "5.0000001"}),
        CommandLine("help", {"--help"}),
    };
}

}  // namespace fuzz_seeds
