// pelmo-capture's speed on the bundled content: ten seconds of the demo (600 frames at 60 fps over
// the road part) at 640 x 480 in one process with no output, to PNG files and to an H.264 + AAC
// video; forty seconds to video split between processes; ten seconds at 1440 x 1080 with 4
// samples per pixel. Each iteration also loads the demo (about half a second a process), so the
// figures slightly understate the steady capture rate that the tool's progress line shows. The
// tool's own summary line gives the real-time factor of a whole run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/capture_run.h"
#include "tools/pelmo-capture/segment_run.h"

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

struct Run {
    bool png = false, video = false;
    double from = 80.0, to = 90.0;
    int jobs = 1;
    uint32_t width = 0, height = 0, msaa = 0;
};

void Capture(benchmark::State& state, const Run& run) {
    if (ContentDir().empty()) {
        state.SkipWithError("pelmo-make-content is not built");
        return;
    }
    // Pieces of a split capture are drawn by the tool itself, beside this program's folder.
    SetPieceProgram((fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "pelmo-capture").string());
    fs::path out = fs::temp_directory_path() / "pelmo-capture-bench" / "out";
    CaptureOptions options;
    options.dataDir = ContentDir();
    options.from = run.from;
    options.to = run.to;
    options.jobs = run.jobs;
    options.width = run.width;
    options.height = run.height;
    options.msaa = run.msaa;
    options.force = true;
    if (run.png) options.framesDir = (out / "frames").string();
    if (run.video) options.videoFile = (out / "capture.mp4").string();
    uint64_t frames = CaptureFrameCount(options.from, options.to, options.fps);
    for (auto _ : state) {
        if (RunCapture(options) != 0) {
            state.SkipWithError("the capture failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
    state.counters["x_real_time"] =
        benchmark::Counter(double(state.iterations()) * (options.to - options.from), benchmark::Counter::kIsRate);
    std::error_code ignored;
    fs::remove_all(out, ignored);
}

void BM_CaptureNoOutput(benchmark::State& state) { Capture(state, Run{}); }
void BM_CapturePng(benchmark::State& state) { Capture(state, Run{.png = true}); }
void BM_CaptureVideo(benchmark::State& state) { Capture(state, Run{.video = true}); }
void BM_CaptureVideoSplit(benchmark::State& state) {
    Capture(state, Run{.video = true, .from = 60.0, .to = 100.0, .jobs = 0});
}
void BM_CaptureVideo1440x1080Msaa4(benchmark::State& state) {
    Capture(state, Run{.video = true, .jobs = 0, .width = 1440, .height = 1080, .msaa = 4});
}

BENCHMARK(BM_CaptureNoOutput)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CapturePng)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CaptureVideo)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CaptureVideoSplit)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CaptureVideo1440x1080Msaa4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
