// Small valid files of every format the fuzz targets read, made in memory. The decoders inside
// libpng, libjpeg and libmpg123 are not instrumented, so the fuzzer sees no coverage of their
// structures and cannot find them by itself: these seeds bring every layout those libraries read
// (bit depths, colour types, interlacing, progressive scans, sampling, MPEG versions and layers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_seeds {

using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string name;  // a file name, its extension the format's
    Bytes bytes;
};

std::vector<Seed> BmpSeeds();
std::vector<Seed> DdsSeeds();
std::vector<Seed> PngSeeds();
std::vector<Seed> JpegSeeds();
std::vector<Seed> Mp3Seeds();
// Small scenes whose materials name the textures of SceneTextures().
std::vector<Seed> AseSeeds();
// One small texture of each format, as t.bmp, t.png, t.jpg and t.dds.
std::vector<Seed> SceneTextures();
// Command lines of pelmo-capture, the arguments separated by NUL bytes.
std::vector<Seed> CaptureCommandLines();

}  // namespace fuzz_seeds
