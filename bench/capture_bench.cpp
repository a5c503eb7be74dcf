// pelmo-capture's speed at 640 x 480 on the bundled content: ten seconds of the demo (600 frames at
// 60 fps over the road part) rendered with no output, to PNG files, and to an H.264 + AAC video.
// Each iteration also loads the demo (about half a second), so the figures slightly understate
// the steady capture rate that the tool's progress line shows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/capture_run.h"

namespace fs = std::filesystem;

namespace {

// The bundled content in a temporary folder, made once by pelmo-make-content from the build
// directory (this program lives in its bench/ folder); empty when it cannot be made.
const std::string& ContentDir() {
    static std::string dir = [] {
        fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        fs::path generator = build / "pelmo-make-content";
        fs::path data = fs::temp_directory_path() / "pelmo-capture-bench" / "data";
        if (!fs::exists(generator)) return std::string();
        fs::create_directories(data);
        std::string command = "'" + generator.string() + "' --out '" + data.string() + "' > /dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? data.string() : std::string();
    }();
    return dir;
}

void Capture(benchmark::State& state, bool png, bool video) {
    if (ContentDir().empty()) {
        state.SkipWithError("pelmo-make-content is not built");
        return;
    }
    fs::path out = fs::temp_directory_path() / "pelmo-capture-bench" / "out";
    CaptureOptions options;
    options.dataDir = ContentDir();
    options.from = 80.0;
    options.to = 90.0;
    if (png) options.framesDir = (out / "frames").string();
    if (video) options.videoFile = (out / "capture.mp4").string();
    uint64_t frames = CaptureFrameCount(options.from, options.to, options.fps);
    for (auto _ : state) {
        if (RunCapture(options) != 0) {
            state.SkipWithError("the capture failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
    std::error_code ignored;
    fs::remove_all(out, ignored);
}

void BM_CaptureNoOutput(benchmark::State& state) { Capture(state, false, false); }
void BM_CapturePng(benchmark::State& state) { Capture(state, true, false); }
void BM_CaptureVideo(benchmark::State& state) { Capture(state, false, true); }

BENCHMARK(BM_CaptureNoOutput)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CapturePng)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CaptureVideo)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
