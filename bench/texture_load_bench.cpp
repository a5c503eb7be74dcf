// Texture creation from 512 x 512 image files (JPEG, PNG, BMP, DXT1 DDS) and the DDS surface
// route, on the recording device and, where OpenGL can be had headless, on the OpenGL device.
// The files are written by ImageMagick's convert at start; without it the benchmarks skip.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/api/d3dx8.h"
#include "platform/image/image_codec.h"
#include "platform/recording/recording_device.h"
#include "platform/testing/headless_device.h"

namespace {

// The files, made once: a 512 x 512 plasma picture in each format.
const std::string& FileOf(const std::string& name) {
    // Ties the directory to an object's lifetime: the constructor makes it, the destructor removes
    // it with all the pictures. The process id in the name keeps runs at the same time apart.
    struct Directory {
        std::string path;
        Directory() {
            auto p = std::filesystem::temp_directory_path() / ("pelmo_texture_bench_" + std::to_string(getpid()));
            std::filesystem::create_directories(p);
            path = p.string();
        }
        ~Directory() {
            // The overload with an error code reports failure instead of throwing; an exception
            // leaving a destructor would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    // Static, so the directory is made on the first call and removed at normal exit, after the
    // benchmarks have finished with the files.
    static const Directory directory;
    const std::string& dir = directory.path;
    static std::string paths[5];
    static bool made = false;
    // The library may call a benchmark function several times while it settles the iteration
    // count, so the files are made once only. The flag is set before the work, so a failed convert
    // is not repeated either.
    if (!made) {
        made = true;
        std::string source = dir + "/source.png";
        // The fixed seed makes the random plasma repeatable, so runs load comparable pictures.
        std::string base = "convert -seed 7 -size 512x512 plasma:fractal -blur 0x1 ";
        if (std::system((base + source + " >/dev/null 2>&1").c_str()) == 0) {
            // The rows must keep the order of names below, because both index paths. The files get
            // no extension, so the prefix right before the path, such as "DDS:", chooses the
            // format.
            const char* outputs[5][2] = {{"jpeg", "-quality 90 JPG:"},
                                         {"png", "PNG24:"},
                                         {"bmp", "-type truecolor BMP3:"},
                                         {"dds", "-define dds:compression=dxt1 DDS:"},
                                         {"dds1", "-define dds:compression=dxt1 -define dds:mipmaps=0 DDS:"}};
            for (int i = 0; i < 5; ++i) {
                std::string path = dir + "/picture_" + outputs[i][0];
                std::string command = "convert " + source + " " + outputs[i][1] + path + " >/dev/null 2>&1";
                // A path is stored only on success. If convert cannot write one format, that entry
                // stays empty and only the benchmarks using it skip.
                if (std::system(command.c_str()) == 0) paths[i] = path;
            }
        }
    }
    static const char* names[5] = {"jpeg", "png", "bmp", "dds", "dds1"};
    static const std::string none;
    for (int i = 0; i < 5; ++i)
        if (name == names[i]) return paths[i];
    // An unknown name gets the same empty string as a failed file; it is static because the
    // function returns a reference.
    return none;
}

// The device to load on: the recording device, or the headless OpenGL device (made once).
IDirect3DDevice8* DeviceFor(bool gl) {
    static RecordingDevice* recording = new RecordingDevice();
    static std::unique_ptr<HeadlessDevice> headless;
    if (!gl) return recording;
    // Made only when an OpenGL benchmark first asks. A failed attempt is kept, so later calls
    // return null at once without trying again.
    if (!headless) headless = CreateHeadlessDevice(640, 480);
    return headless->ok() ? headless->device : nullptr;
}

void TextureFromFile(benchmark::State& state, const char* format, bool gl) {
    const std::string& path = FileOf(format);
    IDirect3DDevice8* device = DeviceFor(gl);
    if (path.empty()) return state.SkipWithError("convert could not write the picture");
    if (!device) return state.SkipWithError("no headless OpenGL device");
    for (auto _ : state) {
        IDirect3DTexture8* texture = nullptr;
        if (FAILED(D3DXCreateTextureFromFileA(device, path.c_str(), &texture)))
            return state.SkipWithError("texture creation failed");
        // Releasing within the loop keeps textures from piling up over the iterations, and its
        // cost is part of the measured time.
        texture->Release();
        // The recording device outlives the loop, so its log is emptied each time to keep it from
        // growing with the iteration count. The cast holds because DeviceFor(false) returns a
        // RecordingDevice.
        if (!gl) static_cast<RecordingDevice*>(device)->ClearLog();
    }
}

// Reading and decoding alone, without the texture and its mip chain.
void DecodeFile(benchmark::State& state, const char* format) {
    const std::string& path = FileOf(format);
    if (path.empty()) return state.SkipWithError("convert could not write the picture");
    for (auto _ : state) {
        // A fresh image per iteration, so allocating and freeing the decoded pixels is timed as
        // well.
        DecodedImage image;
        if (FAILED(DecodeImageFile(path.c_str(), &image))) return state.SkipWithError("decoding failed");
        // Marks the result as used, so the compiler cannot drop the work as dead.
        benchmark::DoNotOptimize(image.levels.data());
    }
}

// File -> 256 x 256 A8R8G8B8 surface -> surface of the file's size and format (DXT1: compressed again).
void DdsSurfaceRoute(benchmark::State& state) {
    const std::string& path = FileOf("dds1");
    if (path.empty()) return state.SkipWithError("convert could not write the picture");
    RecordingDevice* device = static_cast<RecordingDevice*>(DeviceFor(false));
    for (auto _ : state) {
        IDirect3DSurface8 *s1 = nullptr, *s2 = nullptr;
        D3DXIMAGE_INFO info;
        device->CreateImageSurface(256, 256, D3DFMT_A8R8G8B8, &s1);
        D3DXLoadSurfaceFromFileA(s1, nullptr, nullptr, path.c_str(), nullptr, D3DX_DEFAULT, 0, &info);
        // info describes the file, not s1, so the 512 x 512 picture shrunk to 256 x 256 is scaled
        // back up to 512 x 512 here.
        device->CreateImageSurface(info.Width, info.Height, info.Format, &s2);
        if (FAILED(D3DXLoadSurfaceFromSurface(s2, nullptr, nullptr, s1, nullptr, nullptr, D3DX_DEFAULT, 0)))
            state.SkipWithError("surface loading failed");
        s1->Release();
        s2->Release();
        device->ClearLog();
    }
}

// The second argument only names the run, as in TextureFromFile/jpeg_recording; the string after
// it must be one of the names FileOf knows, or the benchmark skips.
BENCHMARK_CAPTURE(TextureFromFile, jpeg_recording, "jpeg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextureFromFile, png_recording, "png", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextureFromFile, bmp_recording, "bmp", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextureFromFile, dxt1_with_mips_recording, "dds", false)->Unit(benchmark::kMillisecond);
// Unlike "dds", this file holds the top level alone, so the pair compares loading with and without
// stored smaller levels.
BENCHMARK_CAPTURE(TextureFromFile, dxt1_one_level_recording, "dds1", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextureFromFile, jpeg_gl, "jpeg", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TextureFromFile, png_gl, "png", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeFile, jpeg, "jpeg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeFile, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK(DdsSurfaceRoute)->Unit(benchmark::kMillisecond);

}  // namespace

// Files and devices are made on first use inside the benchmark functions, before their timed
// loops, so a filter that selects no OpenGL run never creates the headless device.
BENCHMARK_MAIN();
