// Helpers for scene tests: a temporary directory, small image files, and loading inline scene texts
// on the recording device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/recording/recording_device.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"

namespace scene_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        // Two draws of the random device go into the name to keep test processes running side by
        // side apart. create_directories does not fail on a directory that already exists, so the
        // name alone has to differ.
        path_ = fs::temp_directory_path() / ("pelmo-scene-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the test program.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::string dir() const { return path_.string() + "/"; }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Low byte first, as BMP and DDS store their numbers; bits above the sixteenth are dropped.
inline void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// An uncompressed 24-bit bottom-up BMP of one colour (0xRRGGBB).
inline std::string BmpBytes(uint32_t width, uint32_t height, uint32_t rgb) {
    // Rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels, (15 + 3) &
    // ~3 gives 16, and the loop over pad adds the one zero byte.
    uint32_t rowBytes = (width * 3 + 3) & ~3u;
    std::string s = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header; the pixels start right after
    // them.
    Put32(s, 54 + rowBytes * height);
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, width);
    Put32(s, height);
    Put16(s, 1);
    Put16(s, 24);
    Put32(s, 0);
    Put32(s, rowBytes * height);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, 0);
    Put32(s, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            s += char(rgb & 0xFF);
            s += char((rgb >> 8) & 0xFF);
            s += char((rgb >> 16) & 0xFF);
        }
        for (uint32_t pad = width * 3; pad < rowBytes; ++pad) s += '\0';
    }
    return s;
}

// An uncompressed A8R8G8B8 DDS of one colour (0xAARRGGBB).
inline std::string DdsBytes(uint32_t width, uint32_t height, uint32_t argb) {
    std::string s = "DDS ";
    Put32(s, 124);
    Put32(s, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);  // caps, height, width, pixel format, pitch
    Put32(s, height);
    Put32(s, width);
    Put32(s, width * 4);
    Put32(s, 0);
    Put32(s, 0);
    for (int i = 0; i < 11; ++i) Put32(s, 0);
    Put32(s, 32);
    Put32(s, 0x41);  // RGB with alpha
    Put32(s, 0);
    Put32(s, 32);
    // The masks apply to a pixel read as a little-endian number, so Put32 can write 0xAARRGGBB
    // below without reordering its bytes.
    Put32(s, 0x00FF0000);
    Put32(s, 0x0000FF00);
    Put32(s, 0x000000FF);
    Put32(s, 0xFF000000);
    Put32(s, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(s, 0);
    for (uint32_t i = 0; i < width * height; ++i) Put32(s, argb);
    return s;
}

// A scene loaded from text on a recording device, with its camera.
struct LoadedScene {
    TempDir dir;
    // Reference counted: the destructor gives up the fixture's reference through Release instead
    // of deleting the object.
    RecordingDevice* device = new RecordingDevice();
    std::unique_ptr<SceneCamera> camera;
    std::unique_ptr<Scene> scene;
    HRESULT result = S_OK;

    LoadedScene() : camera(std::make_unique<SceneCamera>(device)), scene(std::make_unique<Scene>(device)) {
        scene->imports = kRenderSceneImports;
        scene->logFile = (dir.path() / "log.txt").string();
    }
    ~LoadedScene() {
        // The scene and the camera were built on the device, so they go before the fixture's
        // reference to it. The directory is a member and is removed after this body has run.
        scene.reset();
        camera.reset();
        device->Release();
    }
    HRESULT Load(const std::string& text, const std::string& name = "scene.ase") {
        WriteFile(dir.path() / name, text);
        result = scene->Load(name.c_str(), dir.dir().c_str(), camera.get());
        return result;
    }
    // Empty if there is no log file yet, since a stream that failed to open yields no characters.
    std::string Log() const { return ReadFile(dir.path() / "log.txt"); }
};

}  // namespace scene_test
