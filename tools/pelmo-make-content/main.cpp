// pelmo-make-content [--out DIR]: writes the demo's scenes, textures, pictures and music into DIR
// (data/ by default), creating it, and never replaces a file that is already there.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "content.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--out DIR]\n"
                 "Writes pelmo's scenes, textures, pictures and music into DIR (default: data/).\n"
                 "Files that already exist are left as they are.\n",
                 program);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "data";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(argv[0]);
            return 0;
        } else {
            std::fprintf(stderr, "%s: unexpected argument '%s'\n", argv[0], argv[i]);
            return Usage(argv[0]);
        }
    }

    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out)) {
        std::fprintf(stderr, "%s: cannot create directory '%s'\n", argv[0], out.c_str());
        return 1;
    }

    // The four kinds of content are independent: each is made on a thread of its own, and each is
    // deterministic by itself, so the bytes do not depend on the threads' timing.
    using Maker = void (*)(std::vector<content::OutputFile>&);
    const Maker makers[] = {content::MakeScenes, content::MakeTextures, content::MakePictures, content::MakeMusic};
    std::vector<content::OutputFile> parts[std::size(makers)];
    std::string failures[std::size(makers)];
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < std::size(makers); ++i)
            threads.emplace_back([&, i] {
                try {
                    makers[i](parts[i]);
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
            });
        for (std::thread& t : threads) t.join();
    }
    std::vector<content::OutputFile> files;
    for (size_t i = 0; i < std::size(makers); ++i) {
        if (!failures[i].empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0], failures[i].c_str());
            return 1;
        }
        for (content::OutputFile& f : parts[i]) files.push_back(std::move(f));
    }

    int written = 0, skipped = 0;
    for (const content::OutputFile& f : files) {
        fs::path path = fs::path(out) / f.name;
        if (fs::exists(path) || fs::is_symlink(path)) {
            std::printf("skipped %s (already there)\n", path.string().c_str());
            ++skipped;
            continue;
        }
        // Written under a temporary name first, so an interrupted run leaves no half file behind.
        fs::path temp = path;
        temp += ".part";
        {
            std::ofstream file(temp, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
            if (!file) {
                std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], temp.string().c_str());
                fs::remove(temp, ec);
                return 1;
            }
        }
        fs::rename(temp, path, ec);
        if (ec) {
            std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], path.string().c_str());
            fs::remove(temp, ec);
            return 1;
        }
        std::printf("wrote %s\n", path.string().c_str());
        ++written;
    }
    std::printf("%d written, %d skipped\n", written, skipped);
    return 0;
}
