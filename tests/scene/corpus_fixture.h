// The real scene files of ../shared/corpus, copied into a temporary directory with a small
// generated image under every base name their *BITMAP lines give. A test that reads them starts
// with PELMO_REQUIRE_CORPUS().
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"

namespace scene_test {

inline fs::path CorpusDir() { return fs::path("..") / "shared" / "corpus"; }

// "" when the corpus is there (its SOURCES.tsv), else which directory is missing.
inline std::string MissingCorpus() {
    if (fs::exists(CorpusDir() / "SOURCES.tsv")) return "";
    return "no scene corpus at " + fs::absolute(CorpusDir()).lexically_normal().string() +
           " (../shared/corpus beside the repository, with its SOURCES.tsv)";
}

// Continuous integration sets CI (to "true"); there a missing corpus is a broken set-up, not a
// clone without ../shared.
inline bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

inline std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(CorpusDir(), error)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".ase" || ext == ".ASE") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The base names the file's *BITMAP lines name (between their quotes, after the last slash).
inline std::vector<std::string> BitmapNames(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find("*BITMAP "); at != std::string::npos; at = text.find("*BITMAP ", at + 1)) {
        size_t open = text.find('"', at);
        size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos) continue;
        std::string path = text.substr(open + 1, close - open - 1);
        size_t slash = path.find_last_of("/\\");
        names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return names;
}

// Copies the corpus file into dir and places an image for each texture it names; returns its text.
inline std::string StageCorpusFile(const std::string& name, const fs::path& dir) {
    std::string text = ReadFile(CorpusDir() / name);
    WriteFile(dir / name, text);
    for (const std::string& image : BitmapNames(text)) {
        if (image.find(".dds") != std::string::npos)
            WriteFile(dir / image, DdsBytes(8, 8, 0xFF808040));
        else
            WriteFile(dir / image, BmpBytes(8, 8, 0x4080C0));
    }
    return text;
}

}  // namespace scene_test

// Skips the calling test when the corpus is missing, saying where it was looked for; under
// continuous integration fails it instead, so that the corpus tests cannot drop out unseen.
#define PELMO_REQUIRE_CORPUS()                                                                      \
    do {                                                                                            \
        if (std::string missing = scene_test::MissingCorpus(); !missing.empty()) {                  \
            if (scene_test::RunningUnderCi()) FAIL() << missing << "; CI is set: it must be there"; \
            GTEST_SKIP() << missing;                                                                \
        }                                                                                           \
    } while (0)
