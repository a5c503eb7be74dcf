// Scene::Load on one thread, with its log, of a 56 MB scene built at start from 50 copies of the
// objects of the corpus file assimp__MotionCaptureROM.ase, against Assimp's raw ASE import of the
// same file ("assimp info FILE -r") and against "cat FILE" (the file read and nothing done), all
// three taken in turn in one loop so that each median meets the same machine; with the heap's
// peak during a load. And Scene::Animate of 50 animated objects per frame. BM_ReaderProcess: whole
// processes (the reader's own program and pelmo-inspect against "assimp info -r");
// BM_ReaderInProcess: the reader and Assimp's importer in one process, where Assimp's library is
// installed.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "bench_median.h"

#if defined(PELMO_HAVE_ASSIMP)
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#endif

#include "platform/recording/recording_device.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

// ---- Heap use: every operator new and delete of the process counted ---------------------------

namespace {
std::atomic<int64_t> g_heapBytes{0};
std::atomic<int64_t> g_heapPeak{0};

void* Counted(void* block) {
    if (!block) return nullptr;
    int64_t now = g_heapBytes += int64_t(malloc_usable_size(block));
    for (int64_t peak = g_heapPeak; now > peak && !g_heapPeak.compare_exchange_weak(peak, now);) {
    }
    return block;
}
void Uncounted(void* block) {
    if (!block) return;
    g_heapBytes -= int64_t(malloc_usable_size(block));
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* block = Counted(std::malloc(size ? size : 1))) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Counted(std::malloc(size ? size : 1)); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
std::string g_fileName = "mocap50.ase";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Header of the corpus file, then its objects 50 times, each copy's node names made its own (so
// that a node hierarchy stays what it was in every copy).
bool BuildSceneFile() {
    std::string text = ReadFile(fs::path("..") / "shared" / "corpus" / "assimp__MotionCaptureROM.ase");
    size_t first = text.find("*GEOMOBJECT");
    if (first == std::string::npos) return false;
    first = text.rfind('\n', first) + 1;
    std::string header = text.substr(0, first), objects = text.substr(first);
    std::ofstream out(g_dir / g_fileName, std::ios::binary);
    out << header;
    const std::regex name("(\\*NODE_NAME|\\*NODE_PARENT) \"([^\"]*)\"");
    for (int copy = 0; copy < 50; ++copy)
        out << std::regex_replace(objects, name, "$1 \"$2_" + std::to_string(copy) + "\"");
    return bool(out);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs a shell command and returns its wall time, or a negative number when it failed.
double TimeCommand(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return -1;
    return Seconds(start);
}

bool HaveAssimp() { return std::system("command -v assimp > /dev/null 2>&1") == 0; }

// One load; its wall time, and the heap's peak above what it was before, in bytes.
bool LoadOnce(const std::string& log, double* seconds, int64_t* peak) {
    RecordingDevice* device = new RecordingDevice();
    bool good;
    {
        SceneCamera camera(device);
        Scene scene(device);
        scene.imports = kRenderSceneImports;
        scene.logFile = log.c_str();
        int64_t before = g_heapBytes;
        g_heapPeak = before;
        auto start = std::chrono::steady_clock::now();
        HRESULT hr = scene.Load(g_fileName.c_str(), (g_dir.string() + "/").c_str(), &camera);
        *seconds = Seconds(start);
        *peak = g_heapPeak - before;
        good = hr == S_OK && scene.objectCount == 1300;
    }
    device->Release();
    return good;
}

// Each iteration: Assimp's import, our load with its log, then cat, in turn. The benchmark's own
// time is our load's; the counters give the medians of the three over the same iterations.
void BM_SceneLoad(benchmark::State& state) {
    const fs::path file = g_dir / g_fileName;
    const double megabytes = double(fs::file_size(file)) / 1e6;
    const bool assimp = HaveAssimp();
    const std::string log = (g_dir / "log.txt").string();
    std::vector<double> ours, theirs, cat;
    int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (assimp) {
            double t = TimeCommand("assimp info '" + file.string() + "' -r");
            if (t < 0) state.SkipWithError("assimp failed");
            theirs.push_back(t);
        }
        cat.push_back(TimeCommand("cat '" + file.string() + "'"));
        state.ResumeTiming();
        double seconds = 0;
        int64_t loadPeak = 0;
        if (!LoadOnce(log, &seconds, &loadPeak)) state.SkipWithError("load failed");
        ours.push_back(seconds);
        peak = std::max(peak, loadPeak);
    }
    if (ours.empty()) return;
    double median = Median(ours);
    state.counters["MB"] = megabytes;
    state.counters["ms_median"] = median * 1e3;
    state.counters["MB_per_s"] = megabytes / median;
    state.counters["cat_MB_per_s"] = megabytes / Median(cat);
    state.counters["x_cat_time"] = median / Median(cat);  // our load's time over cat's
    state.counters["peak_heap_MB"] = double(peak) / 1e6;
    if (assimp && !theirs.empty()) {
        state.counters["assimp_ms_median"] = Median(theirs) * 1e3;
        state.counters["x_faster_than_assimp"] = Median(theirs) / median;
    }
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->Iterations(11);

// The same load without its log.
void BM_SceneLoadWithoutLog(benchmark::State& state) {
    for (auto _ : state) {
        double seconds = 0;
        int64_t peak = 0;
        if (!LoadOnce("", &seconds, &peak)) state.SkipWithError("load failed");
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(fs::file_size(g_dir / g_fileName)) * state.iterations());
}
BENCHMARK(BM_SceneLoadWithoutLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

// Whole processes, each started anew and timed from fork to exit, in turn on the same file: the
// reader's own (bench/reader/scene_read: the demo's start-up heap, Scene::Load onto the recording
// device, a summary line) without and with its trace, and pelmo-inspect (its JSON to /dev/null),
// against "assimp info FILE -r" (Assimp's import and a summary). Each reads the same bytes and
// makes a scene of them: the process's start, the page faults of its fresh memory and its exit
// count on every side.
void BM_ReaderProcess(benchmark::State& state) {
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    const fs::path reader = build / "bench" / "scene_read", inspect = build / "pelmo-inspect";
    if (!fs::exists(reader) || !fs::exists(inspect)) {
        state.SkipWithError("scene_read or pelmo-inspect is not built");
        return;
    }
    const std::string file = "'" + (g_dir / g_fileName).string() + "'";
    const bool assimp = HaveAssimp();
    std::vector<double> ours, traced, inspected, theirs;
    for (auto _ : state) {
        double t = TimeCommand("'" + reader.string() + "' " + file);
        double u = TimeCommand("'" + reader.string() + "' " + file + " --log '" + (g_dir / "log.txt").string() + "'");
        double v = TimeCommand("'" + inspect.string() + "' " + file);
        if (t < 0 || u < 0 || v < 0) state.SkipWithError("the reader failed");
        ours.push_back(t);
        traced.push_back(u);
        inspected.push_back(v);
        if (assimp) {
            double a = TimeCommand("assimp info " + file + " -r");
            if (a < 0) state.SkipWithError("assimp failed");
            theirs.push_back(a);
        }
        state.SetIterationTime(t);
    }
    if (ours.empty()) return;
    state.counters["reader_ms"] = Median(ours) * 1e3;
    state.counters["reader_traced_ms"] = Median(traced) * 1e3;
    state.counters["inspect_ms"] = Median(inspected) * 1e3;
    if (!theirs.empty()) {
        state.counters["assimp_ms"] = Median(theirs) * 1e3;
        state.counters["x_faster_than_assimp"] = Median(theirs) / Median(ours);
        state.counters["x_faster_traced"] = Median(theirs) / Median(traced);
        state.counters["x_faster_inspect"] = Median(theirs) / Median(inspected);
    }
}
BENCHMARK(BM_ReaderProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

#if defined(PELMO_HAVE_ASSIMP)
// In one process, in turn: Assimp's importer on the file (no post-processing, as "assimp info -r")
// and Scene::Load without its trace and with it, each on a heap both have warmed alike.
void BM_ReaderInProcess(benchmark::State& state) {
    const fs::path file = g_dir / g_fileName;
    const std::string log = (g_dir / "log.txt").string();
    std::vector<double> ours, traced, theirs;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(file.string(), 0);
            if (!scene || scene->mNumMeshes == 0) state.SkipWithError("Assimp failed");
        }
        theirs.push_back(Seconds(start));
        double seconds = 0;
        int64_t peak = 0;
        if (!LoadOnce("", &seconds, &peak) || !LoadOnce(log, &traced.emplace_back(), &peak))
            state.SkipWithError("load failed");
        ours.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (ours.empty()) return;
    state.counters["ours_ms"] = Median(ours) * 1e3;
    state.counters["ours_traced_ms"] = Median(traced) * 1e3;
    state.counters["assimp_ms"] = Median(theirs) * 1e3;
    state.counters["x_faster_than_assimp"] = Median(theirs) / Median(ours);
    state.counters["x_faster_traced"] = Median(theirs) / Median(traced);
}
BENCHMARK(BM_ReaderInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
#endif

// 50 animated objects (position and rotation tracks of sampled keys), one frame at 60 Hz per call.
void BM_SceneAnimate(benchmark::State& state) {
    RecordingDevice* device = new RecordingDevice();
    {
        SceneCamera camera(device);
        Scene scene(device);
        scene.imports = kRenderSceneImports;
        scene.logFile = "";
        if (scene.Load(g_fileName.c_str(), (g_dir.string() + "/").c_str(), &camera) != S_OK) {
            state.SkipWithError("load failed");
        } else {
            std::vector<std::unique_ptr<GeomObject>> animated;
            for (auto& object : scene.objects)
                if (animated.size() < 50 && (object->transform.flags & kNodeAnimated))
                    animated.push_back(std::move(object));
            scene.objects = std::move(animated);
            scene.objectCount = uint32_t(scene.objects.size());
            if (scene.objectCount != 50) state.SkipWithError("fewer than 50 animated objects");
            float t = 0;
            for (auto _ : state) {
                scene.Animate(t);
                t += 1.0f / 60.0f;
                if (t > 60.0f) t = 0;
            }
            state.counters["objects"] = scene.objectCount;
            state.counters["lastFrame"] = scene.lastFrame;
        }
    }
    device->Release();
}
BENCHMARK(BM_SceneAnimate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_dir = fs::temp_directory_path() / ("pelmo-scene-bench-" + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    if (!BuildSceneFile()) {
        std::fprintf(stderr,
                     "scene_load_bench: ../shared/corpus/assimp__MotionCaptureROM.ase not found (run from the "
                     "repository root)\n");
        fs::remove_all(g_dir);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
