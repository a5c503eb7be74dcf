// Test fixtures for the image decoders: small images written by ImageMagick's `convert` at test
// time, and ImageMagick's own decoding of them as the reference.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace image_test {

using Bytes = std::vector<uint8_t>;

inline bool HaveConvert() {
    static const bool have = std::system("command -v convert >/dev/null 2>&1") == 0;
    return have;
}

// A directory of this test process for generated files, removed when the process ends.
inline const std::string& WorkDir() {
    struct Directory {
        std::string path;
        Directory() {
            std::filesystem::path p =
                std::filesystem::temp_directory_path() / ("pelmo_images_" + std::to_string(getpid()));
            std::filesystem::create_directories(p);
            path = p.string();
        }
        ~Directory() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Directory dir;
    return dir.path;
}

inline std::string PathOf(const std::string& name) { return WorkDir() + "/" + name; }

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool RunConvert(const std::string& arguments) {
    return std::system(("convert " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Source pictures as raw RGBA, written once: "few" (7x5, six pure colours, opaque), "many" (20x12,
// smooth colours, opaque), "alpha" (7x5 with alpha 0, 128 and 255), "square" (8x8 with alpha).
struct Source {
    const char* name;
    int width, height;
};

inline std::string SourceFile(const std::string& name, int* width, int* height) {
    const Source sources[] = {{"few", 7, 5}, {"many", 20, 12}, {"alpha", 7, 5}, {"square", 8, 8}};
    for (const Source& s : sources) {
        if (name != s.name) continue;
        *width = s.width;
        *height = s.height;
        std::string path = PathOf(name + ".rgba");
        if (std::filesystem::exists(path)) return path;
        Bytes b;
        const uint8_t pure[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {255, 255, 0}};
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                if (name == "few" || name == "alpha") {
                    const uint8_t* c = pure[(x + 2 * y) % 6];
                    b.insert(b.end(), c, c + 3);
                    b.push_back(name == "few" ? 255 : (x + y) % 3 == 0 ? 128 : (x + y) % 3 == 1 ? 255 : 0);
                } else {
                    b.push_back(uint8_t(x * 255 / (s.width - 1)));
                    b.push_back(uint8_t(y * 255 / (s.height - 1)));
                    b.push_back(uint8_t((x * y * 7) & 255));
                    b.push_back(name == "many" ? 255 : uint8_t(255 - x * 20));
                }
            }
        }
        WriteBytes(path, b);
        return path;
    }
    return {};
}

// Writes `file` from a source picture with the given convert options (output prefix included,
// e.g. "-type palette BMP3:"); false when convert failed.
inline bool MakeFixture(const std::string& source, const std::string& options, const std::string& file) {
    int w = 0, h = 0;
    std::string input = SourceFile(source, &w, &h);
    std::string output = options;
    size_t colon = output.rfind(' ');
    std::string prefix = colon == std::string::npos ? std::string() : output.substr(0, colon + 1);
    std::string format = colon == std::string::npos ? output : output.substr(colon + 1);
    return RunConvert("-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:" + input + " " +
                      prefix + format + PathOf(file));
}

// ImageMagick's decoding of the file's first image as RGBA bytes.
inline Bytes ReferenceRgba(const std::string& file) {
    std::string out = PathOf(file + ".ref.rgba");
    if (!RunConvert(PathOf(file) + "[0] -depth 8 rgba:" + out)) return {};
    return ReadBytes(out);
}

}  // namespace image_test
