// The demo's parts on the headless OpenGL device at 640 x 480 with the bundled content: setting up
// all seven, and one frame of each (Update, camera, Render, EndScene, Present, GetFrontBuffer to
// wait for the pixels) at a moment where its effects are on screen; each on every backend (the
// compatibility device, the shader device on core and on ES), one after the other, so that one
// run compares them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

// One size serves the device, each part's Init and the front surface, so the surface
// GetFrontBuffer fills has the dimensions of the frame.
constexpr UINT kWidth = 640, kHeight = 480;

// The bundled content in a temporary working directory, made once by pelmo-make-content from the
// build directory (this program lives in its bench/ folder).
bool MakeContent() {
    // -1 means not tried, 0 failed, 1 made. It is set to 0 before the work starts, so each early
    // return below leaves a remembered failure and later calls return false without trying again.
    static int made = -1;
    if (made >= 0) return made == 1;
    made = 0;
    // The link gives the running program's own path whatever the working directory is: the first
    // parent_path is bench/, the second the build directory.
    std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    std::filesystem::path generator = build / "pelmo-make-content";
    if (!std::filesystem::exists(generator)) return false;
    std::string dir = (std::filesystem::temp_directory_path() / "pelmo-parts-bench").string();
    std::filesystem::create_directories(dir);
    // The shell started below inherits this directory, so its relative "data" lands in dir. The
    // change lasts for the rest of the process.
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
    // The device is only lent to this short-lived app; taking it back here means the app's
    // destructor runs without it.
    app.device = nullptr;
}

struct Demo {
    // Declared first, so destroyed last: the parts' own destructors still run while the device
    // exists.
    std::unique_ptr<HeadlessDevice> headless;
    IDirect3DSurface8* front = nullptr;
    TerrainPart terrain;
    RoadPart road;
    HallPart hall;
    Wire1Part wire1{kWire1Row};
    Wire2Part wire2{kWire2Row};
    Wire2Part wire3{kWire3Row};
    Wire1Part wire4{kWire4Row};
    // Stays false when the content, the device or an Init fails. Check it before using headless,
    // which is null if the content could not be made.
    bool ok = false;

    explicit Demo(GlProfile profile) {
        if (!MakeContent()) return;
        headless = CreateHeadlessDevice(kWidth, kHeight, D3DDEVTYPE_HAL, profile);
        if (!headless->ok()) return;
        IDirect3DDevice8* d = headless->device;
        // The chain stops at the first failure, so later parts may never see Init, yet the
        // destructor calls Destroy on all seven; a part's Destroy has to accept that.
        ok = SUCCEEDED(terrain.Init(d, kWidth, kHeight)) && SUCCEEDED(road.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(hall.Init(d, kWidth, kHeight)) && SUCCEEDED(wire1.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(wire2.Init(d, kWidth, kHeight)) && SUCCEEDED(wire3.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(wire4.Init(d, kWidth, kHeight)) &&
             SUCCEEDED(d->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &front));
        SetDemoStates(d);
    }
    // This body runs before the members are destroyed, so the parts and the front surface let go
    // while the device is still there.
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

// Builds a backend's Demo on first request and keeps it until exit, so the frame benchmarks share
// one set-up per backend. A Demo that failed is kept too, with ok false, and is not tried again.
Demo& TheDemo(GlProfile profile) {
    static std::map<GlProfile, std::unique_ptr<Demo>> demos;
    std::unique_ptr<Demo>& demo = demos[profile];
    if (!demo) demo = std::make_unique<Demo>(profile);
    return *demo;
}

void SetUpAllParts(benchmark::State& state, GlProfile profile) {
    if (!MakeContent()) return state.SkipWithError("pelmo-make-content not found");
    // A device of its own, apart from TheDemo's, made before the loop so that its creation is not
    // timed.
    auto headless = CreateHeadlessDevice(kWidth, kHeight, D3DDEVTYPE_HAL, profile);
    if (!headless->ok()) return state.SkipWithError(headless->error.c_str());
    IDirect3DDevice8* d = headless->device;
    for (auto _ : state) {
        // The parts live inside the loop body, so their construction and destructors are timed
        // along with Init.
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

// The member pointer picks the part and lets the compiler deduce its type. localTime stays the
// same through the loop, so each iteration draws the same moment.
template <typename Part>
void RunFrames(benchmark::State& state, GlProfile profile, Part Demo::*member, float localTime) {
    Demo& demo = TheDemo(profile);
    if (!demo.ok) return state.SkipWithError("no device or no content");
    Part& part = demo.*member;
    IDirect3DDevice8* d = demo.headless->device;
    SceneCamera* camera = nullptr;
    for (auto _ : state) {
        // Update must come first: it fills in camera, which is null before the first call and is
        // used unchecked on the next line.
        part.Update(localTime, &camera);
        camera->Apply(localTime);
        part.Render(localTime);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        // Without this read-back an iteration could end with drawing still queued, and the time
        // would cover little more than issuing the commands.
        d->GetFrontBuffer(demo.front);
    }
    // kIsRate divides the count by the measured seconds: 200 frames in 2 s give 100.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

const GlProfile kProfiles[] = {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es};

// Registers each benchmark once per backend, named NAME/compat, NAME/core and NAME/es.
template <typename Run>
void PerBackend(const std::string& name, Run run, bool setUp = false) {
    for (GlProfile p : kProfiles) {
        // The lambda copies run and p because it is called only from RunSpecifiedBenchmarks, after
        // this function has returned.
        auto* b = benchmark::RegisterBenchmark((name + "/" + GlProfileName(p)).c_str(),
                                               [run, p](benchmark::State& s) { run(s, p); });
        b->Unit(benchmark::kMillisecond);
        // Set-up runs exactly three times; frames leave the count to the library and go by wall
        // time, since processor time would miss waiting for the GPU.
        if (setUp)
            b->Iterations(3);
        else
            b->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    PerBackend("BM_SetUpAllParts", SetUpAllParts, true);
    PerBackend("BM_TerrainFrame", [](benchmark::State& s, GlProfile p) { RunFrames(s, p, &Demo::terrain, 30.0f); });
    PerBackend("BM_RoadFrameWithFlash", [](benchmark::State& s, GlProfile p) { RunFrames(s, p, &Demo::road, 20.05f); });
    PerBackend("BM_HallFrameWithPicture",
               [](benchmark::State& s, GlProfile p) { RunFrames(s, p, &Demo::hall, 36.0f); });
    // wire1 and wire4 are both Wire1Part, wire2 and wire3 both Wire2Part; within each pair only
    // the row differs.
    PerBackend("BM_Wire1Frame", [](benchmark::State& s, GlProfile p) { RunFrames(s, p, &Demo::wire1, 4.0f); });
    PerBackend("BM_Wire2Frame", [](benchmark::State& s, GlProfile p) { RunFrames(s, p, &Demo::wire2, 4.0f); });
    PerBackend("BM_Wire3Frame", [](benchmark::State& s, GlProfile p) { RunFrames(s, p, &Demo::wire3, 4.0f); });
    PerBackend("BM_Wire4Frame", [](benchmark::State& s, GlProfile p) { RunFrames(s, p, &Demo::wire4, 4.0f); });
    benchmark::Initialize(&argc, argv);
    // Arguments the library did not take end the program here, before any content or device is
    // made.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
