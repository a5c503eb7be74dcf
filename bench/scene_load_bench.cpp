// Scene::Load (with its log) on a 50 MB scene built at start from 50 copies of the objects of the
// corpus file assimp__MotionCaptureROM.ase, side by side with Assimp's raw ASE import of the same
// file ("assimp info FILE -r"); and Scene::Animate of 50 animated objects per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/recording/recording_device.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
std::string g_fileName = "mocap50.ase";
double g_assimpSeconds = 0;  // best of a few runs, 0 when assimp is missing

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

double TimeAssimp() {
    if (std::system("command -v assimp > /dev/null 2>&1") != 0) return 0;
    std::string command = "assimp info '" + (g_dir / g_fileName).string() + "' -r > /dev/null 2>&1";
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        best = std::min(best, Seconds(start));
    }
    return best;
}

void BM_SceneLoad(benchmark::State& state) {
    uint64_t bytes = fs::file_size(g_dir / g_fileName);
    std::string log = (g_dir / "log.txt").string();
    double total = 0;
    for (auto _ : state) {
        RecordingDevice* device = new RecordingDevice();
        {
            SceneCamera camera(device);
            Scene scene(device);
            scene.logFile = log.c_str();
            auto start = std::chrono::steady_clock::now();
            HRESULT hr = scene.Load(g_fileName.c_str(), (g_dir.string() + "/").c_str(), &camera);
            total += Seconds(start);
            if (hr != S_OK || scene.objectCount != 1300) state.SkipWithError("load failed");
            state.PauseTiming();  // destruction is not part of the load
        }
        device->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    double perLoad = total / double(state.iterations());
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["assimp_s"] = g_assimpSeconds;
    if (g_assimpSeconds > 0) state.counters["x_faster_than_assimp"] = g_assimpSeconds / perLoad;
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_AssimpRawImport(benchmark::State& state) {
    if (g_assimpSeconds == 0) {
        state.SkipWithError("assimp (assimp-utils) not available");
        return;
    }
    std::string command = "assimp info '" + (g_dir / g_fileName).string() + "' -r > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("assimp failed");
    state.SetBytesProcessed(int64_t(fs::file_size(g_dir / g_fileName)) * state.iterations());
}
BENCHMARK(BM_AssimpRawImport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// 50 animated objects (position and rotation tracks of sampled keys), one frame at 60 Hz per call.
void BM_SceneAnimate(benchmark::State& state) {
    RecordingDevice* device = new RecordingDevice();
    {
        SceneCamera camera(device);
        Scene scene(device);
        scene.logFile = "";
        if (scene.Load(g_fileName.c_str(), (g_dir.string() + "/").c_str(), &camera) != S_OK) {
            state.SkipWithError("load failed");
        } else {
            std::vector<std::unique_ptr<GeomObject>> animated;
            for (auto& object : scene.objects)
                if (animated.size() < 50 && (object->transform.flags & kNodeAnimated)) animated.push_back(std::move(object));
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
    g_dir = fs::temp_directory_path() / ("pelmo-scene-bench-" + std::to_string(std::rand()) + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    if (!BuildSceneFile()) {
        std::fprintf(stderr, "scene_load_bench: ../shared/corpus/assimp__MotionCaptureROM.ase not found (run from the repository root)\n");
        fs::remove_all(g_dir);
        return 1;
    }
    g_assimpSeconds = TimeAssimp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
