// scene_read FILE [--log LOG]: the scene reader as a whole process, the counterpart of "assimp info
// FILE -r" in the reader's benchmarks: the process-wide tweaks the demo starts with (the start-up
// heap), the file read by Scene::Load onto the recording device (meshes built, no textures), a
// one-line summary of what was read. Exits with 1 when the file does not load.
#include <cstdio>
#include <cstring>

#include "platform/framework/process_tweaks.h"
#include "platform/recording/recording_device.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--log") == 0)) {
        std::fprintf(stderr, "usage: scene_read FILE [--log LOG]\n");
        return 1;
    }
    BeginProcessTweaks();
    RecordingDevice* device = new RecordingDevice();
    HRESULT hr;
    {
        SceneCamera camera(device);
        Scene scene(device);
        scene.imports = kRenderSceneImports;
        scene.imports.loadTexture = nullptr;
        scene.logFile = argc == 4 ? argv[3] : "";
        hr = scene.Load(argv[1], "", &camera);
        uint64_t faces = 0;
        for (const auto& object : scene.objects) faces += object->faceCount;
        std::printf("%s: %s, %u materials, %zu objects, %llu faces, frames %u to %u\n", argv[1],
                    hr == S_OK ? "read" : "not read", scene.materialCount, scene.objects.size(),
                    static_cast<unsigned long long>(faces), scene.firstFrame, scene.lastFrame);
    }
    device->Release();
    EndStartupTweaks();
    return hr == S_OK ? 0 : 1;
}
