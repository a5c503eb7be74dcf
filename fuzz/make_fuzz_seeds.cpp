// pelmo-fuzz-seeds OUT: writes the generated seeds into OUT/<target>/ (one folder per fuzz
// target: bmp, dds, jpeg, png, mp3, ase, capture; the D3DX target takes the four image folders).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelmo-fuzz-seeds OUT\n");
        return 1;
    }
    namespace fs = std::filesystem;
    using fuzz_seeds::Seed;
    const std::pair<const char*, std::vector<Seed>> sets[] = {
        {"bmp", fuzz_seeds::BmpSeeds()},
        {"dds", fuzz_seeds::DdsSeeds()},
        {"jpeg", fuzz_seeds::JpegSeeds()},
        {"png", fuzz_seeds::PngSeeds()},
        {"mp3", fuzz_seeds::Mp3Seeds()},
        {"ase", fuzz_seeds::AseSeeds()},
        {"capture", fuzz_seeds::CaptureCommandLines()},
    };
    for (const auto& [folder, seeds] : sets) {
        const fs::path dir = fs::path(argv[1]) / folder;
        std::error_code error;
        fs::create_directories(dir, error);
        for (const Seed& seed : seeds) {
            if (seed.bytes.empty()) {
                std::fprintf(stderr, "pelmo-fuzz-seeds: %s/%s came out empty\n", folder, seed.name.c_str());
                return 1;
            }
            // Written beside the folder and renamed into it: a fuzzer reading the folder meanwhile
            // sees each seed whole or not at all.
            const fs::path part = fs::path(argv[1]) / (std::string(".") + folder + "-" + seed.name);
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
            out.close();
            fs::rename(part, dir / seed.name, error);
            if (!out || error) {
                std::fprintf(stderr, "pelmo-fuzz-seeds: cannot write %s\n", (dir / seed.name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
