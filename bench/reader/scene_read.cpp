// scene_read FILE [--log LOG]: the scene reader as a whole process, the counterpart of "assimp info
// FILE -r" in the reader's benchmarks: the start-up heap the demo loads with, the file read by
// Scene::Load onto the recording device (meshes built, no textures), a one-line summary of what
// was read. Exits with 1 when the file does not load. It links what the reader needs and no more
// (none of the window's or the sound's libraries, which the demo loads for those).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/api/process_end.h"
#include "platform/api/startup_heap.h"
#include "platform/recording/recording_device.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--log") == 0)) {
        std::fprintf(stderr, "usage: scene_read FILE [--log LOG]\n");
        return 1;
    }
    BeginStartupHeap();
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
        // The scene's memory goes with the process (process_end.h), and the start-up heap is kept
        // to the end: handing memory back to a process that ends is work for nothing.
        if (!kLeaksCheckedAtExit) std::exit(hr == S_OK ? 0 : 1);
    }
    device->Release();
    return hr == S_OK ? 0 : 1;
}
