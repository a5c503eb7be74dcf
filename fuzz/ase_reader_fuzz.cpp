// Fuzz target: the ASE reader on the recording device, loading the textures the scene names
// (one of each format in the scene's folder), then the scene animated and drawn at a few times;
// one input in sixteen with the reader's trace.
// The memory rule: the peak stays within twice the reader's own allocation budget for the file
// (kLoadBudgetBase plus kLoadBudgetPerByte per byte), plus the textures and the trace's buffer.
#include <cstdlib>

#include "fuzz/fuzz_files.h"
#include "fuzz/memory_watch.h"
#include "fuzz/seed_files.h"
#include "platform/image/decoder_support.h"
#include "platform/recording/recording_device.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

namespace {

// The scene's textures (a few pixels each), the trace's buffer and the recording device's log.
constexpr uint64_t kBesidesTheScene = 4 * fuzz_memory::kMiB;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetImagePixelLimit(fuzz_memory::kFuzzPixelLimit);
    for (const fuzz_seeds::Seed& texture : fuzz_seeds::SceneTextures())
        fuzz_files::Write(texture.name, texture.bytes.data(), texture.bytes.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_files::Write("scene.ase", data, size);
    fuzz_memory::Start();
    RecordingDevice* device = new RecordingDevice();
    {
        SceneCamera camera(device);
        Scene scene(device);
        scene.imports = kRenderSceneImports;
        // One input in sixteen writes the trace (to nowhere): its 1 MB buffer, made for every load,
        // costs the fuzzer more than most inputs' reading.
        scene.logFile = size % 16 == 0 ? "/dev/null" : "";
        const HRESULT hr = scene.Load("scene.ase", fuzz_files::Folder().c_str(), &camera);
        if (hr > 0) std::abort();  // results are 0 or failures
        for (float t : {0.0f, 0.7f, 9.5f, -3.0f}) {
            scene.Animate(t);
            camera.Apply(t);
        }
        scene.Draw();
    }
    device->Release();
    fuzz_memory::Check("Scene::Load", 2 * (kLoadBudgetBase + kLoadBudgetPerByte * uint64_t(size)) + kBesidesTheScene);
    return 0;
}
