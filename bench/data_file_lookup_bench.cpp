// Opening data files named in another letter case than on disk, in a folder of many files: the
// cost of each such name (the folder of 20,000 files settled before the first look-up).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/api/file_open.h"

namespace {

constexpr int kFiles = 20000;

const std::string& Folder() {
    struct Directory {
        std::string path;
        Directory() {
            auto p = std::filesystem::temp_directory_path() / ("pelmo_lookup_bench_" + std::to_string(getpid()));
            std::filesystem::create_directories(p);
            path = p.string();
            for (int i = 0; i < kFiles; ++i) std::ofstream(path + "/Texture" + std::to_string(i) + ".JPG") << 'x';
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // settled
        }
        ~Directory() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Directory directory;
    return directory.path;
}

void BM_OpenInAnotherCase(benchmark::State& state) {
    const std::string folder = Folder();
    int i = 0;
    for (auto _ : state) {
        const std::string name = folder + "/texture" + std::to_string(i++ % kFiles) + ".jpg";
        std::FILE* file = OpenDataFile(name.c_str());
        if (!file) {
            state.SkipWithError("not found");
            break;
        }
        std::fclose(file);
    }
}
BENCHMARK(BM_OpenInAnotherCase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
