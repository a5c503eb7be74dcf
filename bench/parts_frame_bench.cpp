// The demo's parts on the headless OpenGL device at 640 x 480 with the bundled content: setting up
// all seven, and one frame of each (Update, camera, Render, EndScene, Present, GetFrontBuffer to
// wait for the pixels) at a moment where its effects are on screen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/demo_app.h"
#include "parts/hall_part.h"
#include "parts/road_part.h"
#include "parts/terrain_part.h"
#include "parts/wire_part.h"
#include "platform/api/d3d8.h"
#include "platform/testing/headless_device.h"
#include "render/scene_camera.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

// The bundled content in a temporary working directory, made once by pelmo-make-content from the
// build directory (this program lives in its bench/ folder).
bool MakeContent() {
    static int made = -1;
    if (made >= 0) return made == 1;
    made = 0;
    std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    std::filesystem::path generator = build / "pelmo-make-content";
    if (!std::filesystem::exists(generator)) return false;
    std::string dir = (std::filesystem::temp_directory_path() / "pelmo-parts-bench").string();
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    if (std::system(("'" + generator.string() + "' --out data > /dev/null").c_str()) != 0) return false;
    made = 1;
    return true;
}

// The device states the demo sets after every reset, from the application itself.
void SetDemoStates(IDirect3DDevice8* d) {
    DemoApp app;
    app.device = d;
    app.ResetDeviceResources();
    app.device = nullptr;
}

struct Demo {
    std::unique_ptr<HeadlessDevice> headless;
    IDirect3DSurface8* front = nullptr;
    TerrainPart terrain;
    RoadPart road;
    HallPart hall;
    Wire1Part wire1{kWire1Row};
    Wire2Part wire2{kWire2Row};
    Wire2Part wire3{kWire3Row};
    Wire1Part wire4{kWire4Row};
    bool ok = false;

    Demo() {
        if (!MakeContent()) return;
        headless = CreateHeadlessDevice(kWidth, kHeight);
        if (!headless->ok()) return;
        IDirect3DDevice8* d = headless->device;
        ok = SUCCEEDED(terrain.Init(d, kWidth, kHeight)) && SUCCEEDED(road.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(hall.Init(d, kWidth, kHeight)) && SUCCEEDED(wire1.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(wire2.Init(d, kWidth, kHeight)) && SUCCEEDED(wire3.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(wire4.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(d->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &front));
        SetDemoStates(d);
    }
    ~Demo() {
        terrain.Destroy();
        road.Destroy();
        hall.Destroy();
        wire1.Destroy();
        wire2.Destroy();
        wire3.Destroy();
        wire4.Destroy();
        if (front) front->Release();
    }
};

Demo& TheDemo() {
    static Demo demo;
    return demo;
}

void BM_SetUpAllParts(benchmark::State& state) {
    if (!MakeContent()) return state.SkipWithError("pelmo-make-content not found");
    auto headless = CreateHeadlessDevice(kWidth, kHeight);
    if (!headless->ok()) return state.SkipWithError(headless->error.c_str());
    IDirect3DDevice8* d = headless->device;
    for (auto _ : state) {
        TerrainPart terrain;
        RoadPart road;
        HallPart hall;
        Wire1Part wire1(kWire1Row), wire4(kWire4Row);
        Wire2Part wire2(kWire2Row), wire3(kWire3Row);
        bool ok = SUCCEEDED(terrain.Init(d, kWidth, kHeight)) && SUCCEEDED(road.Init(d, kWidth, kHeight)) &&
                  SUCCEEDED(hall.Init(d, kWidth, kHeight)) && SUCCEEDED(wire1.Init(d, kWidth, kHeight)) &&
                  SUCCEEDED(wire2.Init(d, kWidth, kHeight)) && SUCCEEDED(wire3.Init(d, kWidth, kHeight)) &&
                  SUCCEEDED(wire4.Init(d, kWidth, kHeight));
        if (!ok) return state.SkipWithError("a part failed to set up");
    }
}
BENCHMARK(BM_SetUpAllParts)->Unit(benchmark::kMillisecond)->Iterations(3);

template <typename Part>
void RunFrames(benchmark::State& state, Part& part, float localTime) {
    Demo& demo = TheDemo();
    if (!demo.ok) return state.SkipWithError("no device or no content");
    IDirect3DDevice8* d = demo.headless->device;
    SceneCamera* camera = nullptr;
    for (auto _ : state) {
        part.Update(localTime, &camera);
        camera->Apply(localTime);
        part.Render(localTime);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        d->GetFrontBuffer(demo.front);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TerrainFrame(benchmark::State& s) { RunFrames(s, TheDemo().terrain, 30.0f); }
void BM_RoadFrameWithFlash(benchmark::State& s) { RunFrames(s, TheDemo().road, 20.05f); }
void BM_HallFrameWithPicture(benchmark::State& s) { RunFrames(s, TheDemo().hall, 36.0f); }
void BM_Wire1Frame(benchmark::State& s) { RunFrames(s, TheDemo().wire1, 4.0f); }
void BM_Wire2Frame(benchmark::State& s) { RunFrames(s, TheDemo().wire2, 4.0f); }
void BM_Wire3Frame(benchmark::State& s) { RunFrames(s, TheDemo().wire3, 4.0f); }
void BM_Wire4Frame(benchmark::State& s) { RunFrames(s, TheDemo().wire4, 4.0f); }
BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoadFrameWithFlash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HallFrameWithPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Wire1Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Wire2Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Wire3Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Wire4Frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
