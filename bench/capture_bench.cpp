// pelmo-capture's speed on the bundled content: ten seconds of the demo (600 frames at 60 fps over
// the road part) at 640 x 480 in one process with no output, to PNG files and to an H.264 + AAC
// video; forty seconds to video split between processes; ten seconds at 1440 x 1080 with 4
// samples per pixel; and the capture against ffmpeg alone encoding the same raw frames. Each
// iteration also loads the demo (about half a second a process), so the
// figures slightly understate the steady capture rate that the tool's progress line shows. The
// tool's own summary line gives the real-time factor of a whole run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/capture_plan.h"
#include "tools/pelmo-capture/capture_run.h"
#include "tools/pelmo-capture/segment_run.h"
#include "tools/pelmo-capture/video_encoder.h"

extern char** environ;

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

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Runs ffmpeg with args, its standard input from the file input; its processor time in *cpu.
bool RunFfmpeg(const std::vector<std::string>& args, const std::string& input, double* cpu) {
    std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) return false;
    std::vector<char*> argv{ffmpeg.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The capture of ten seconds to H.264 in one process against ffmpeg alone encoding the same raw
// frames (taken from a lossless capture of the span, fed to its standard input as the capture feeds
// them, with the same encoder settings and threads), in turn: wall and processor time of each and
// their ratios. What the capture costs beyond the encoder is drawing, read-back and the pipe.
void BM_CaptureAgainstEncoderAlone(benchmark::State& state) {
    if (ContentDir().empty()) {
        state.SkipWithError("pelmo-make-content is not built");
        return;
    }
    fs::path out = fs::temp_directory_path() / "pelmo-capture-bench" / "alone";
    fs::create_directories(out);
    CaptureOptions options;
    options.dataDir = ContentDir();
    options.from = 80.0;
    options.to = 90.0;
    options.force = true;
    // The raw frames, once: a lossless capture decoded to BGRA.
    CaptureOptions exact = options;
    exact.videoFile = (out / "exact.mkv").string();
    exact.encoder.lossless = true;
    std::string raw = (out / "frames.bgra").string();
    double ignored = 0;
    if (RunCapture(exact) != 0 ||
        !RunFfmpeg({"-y", "-i", exact.videoFile, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "bgra", raw}, "",
                   &ignored)) {
        state.SkipWithError("the raw frames could not be made");
        return;
    }
    options.videoFile = (out / "capture.mp4").string();
    CapturePlan plan = PlanCaptureHere(options);
    EncoderSettings settings = options.encoder;
    settings.threads = plan.encoderThreads;
    options.encoder.threads = plan.encoderThreads;
    std::vector<std::string> args =
        VideoEncoder::Arguments((out / "alone.mp4").string(), 640, 480, options.fps, 0, false, settings);
    std::vector<double> captureWall, captureCpu, aloneWall, aloneCpu;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpu = 0;
        if (!RunFfmpeg(args, raw, &cpu)) state.SkipWithError("ffmpeg alone failed");
        aloneWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        aloneCpu.push_back(cpu);
        double before = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
        start = std::chrono::steady_clock::now();
        if (RunCapture(options) != 0) state.SkipWithError("the capture failed");
        captureWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        captureCpu.push_back(CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - before);
        state.SetIterationTime(captureWall.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["capture_s"] = median(captureWall);
    state.counters["capture_cpu_s"] = median(captureCpu);
    state.counters["ffmpeg_alone_s"] = median(aloneWall);
    state.counters["ffmpeg_alone_cpu_s"] = median(aloneCpu);
    state.counters["x_wall"] = median(captureWall) / median(aloneWall);
    state.counters["x_cpu"] = median(captureCpu) / median(aloneCpu);
    std::error_code ignoredError;
    fs::remove_all(out, ignoredError);
}

BENCHMARK(BM_CaptureNoOutput)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CapturePng)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CaptureVideo)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CaptureVideoSplit)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CaptureVideo1440x1080Msaa4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CaptureAgainstEncoderAlone)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
