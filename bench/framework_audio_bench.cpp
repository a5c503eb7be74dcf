// The framework's frame cycle on the recording device (the loop's own cost per frame) and MP3
// decoding speed (seconds of music decoded per second), on data/valdrin.mp3 when it is there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/api/d3d_application.h"
#include "platform/audio/mp3_decoder.h"
#include "platform/recording/recording_device.h"

namespace {

// One step per frame attempt, so every attempt draws.
class SteppingClock : public FrameClock {
public:
    void Start() override { t = 0.0; }
    void Stop() override {}
    void Resume() override {}
    // Time advances by a sixtieth of a second per call, whatever the real time, so the loop does
    // not wait for a clock.
    double Seconds() override { return t += 1.0 / 60.0; }

private:
    double t = 0.0;
};

void BM_FrameLoopOnTheRecordingDevice(benchmark::State& state) {
    // The final 0 keeps a video driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const uint64_t frames = uint64_t(state.range(0));
    for (auto _ : state) {
        // The application is built inside the timed loop, so start-up and teardown count too,
        // spread over the 2000 frames.
        D3DApplication app;
        app.SetClock(std::make_unique<SteppingClock>());
        app.createDirect3D = [] { return static_cast<IDirect3D8*>(new RecordingDirect3D()); };
        // Emptying the log at each present stops it growing through the run. The cast relies on
        // the device coming from the RecordingDirect3D created above.
        app.onPresent = [](IDirect3DDevice8* device) { static_cast<RecordingDevice*>(device)->ClearLog(); };
        app.frameLimit = frames;
        if (FAILED(app.Create(nullptr))) {
            state.SkipWithError("the framework could not start");
            return;
        }
        app.Run();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(frames));
}
BENCHMARK(BM_FrameLoopOnTheRecordingDevice)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DecodeMusic(benchmark::State& state) {
    const char* path = "data/valdrin.mp3";
    // Room for 4096 frames of two channels, the amount asked of each Read.
    std::vector<int16_t> buffer(2 * 4096);
    double seconds = 0.0;
    for (auto _ : state) {
        Mp3Decoder decoder;
        if (!decoder.Open(path)) {
            state.SkipWithError("data/valdrin.mp3 is missing or not MP3 (run build/pelmo-make-content)");
            return;
        }
        size_t frames = 0;
        for (size_t got; (got = decoder.Read(buffer.data(), 4096)) > 0;) frames += got;
        // Frames divided by the rate give the length of the music: 441000 frames at 44100 Hz add
        // 10 seconds.
        seconds += double(frames) / double(decoder.Rate());
    }
    state.counters["music_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMusic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
