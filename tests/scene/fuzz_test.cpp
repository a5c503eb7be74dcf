// Damaged versions of the corpus files (truncated, shuffled, overwritten with garbage, numbers
// swapped for extreme ones): every load returns 0 or a negative code, and the scene it leaves can
// still be animated and drawn. Run under ASan+UBSan this also shows no leak or undefined behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/scene/corpus_fixture.h"

namespace {

using namespace scene_test;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Replaces some numbers with values at the edges of what the reader accepts.
std::string ExtremeNumbers(const std::string& text, std::mt19937& random) {
    const char* extremes[] = {"-1",  "4294967295", "4294967296", "65536",      "0",  "1e39",   "-1e39",
                              "nan", "inf",        "21846",      "0x7fffffff", "-0", "3.4e38", "1e-45"};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool numberStart = (text[i] >= '0' && text[i] <= '9') && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t');
        if (numberStart && random() % 40 == 0) {
            out += extremes[random() % std::size(extremes)];
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') ++i;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void LoadDamaged(const std::string& name, const std::string& damaged, const char* how) {
    LoadedScene loaded;
    StageCorpusFile(name, loaded.dir.path());
    WriteFile(loaded.dir.path() / name, damaged);
    HRESULT hr = loaded.scene->Load(name.c_str(), loaded.dir.dir().c_str(), loaded.camera.get());
    EXPECT_LE(hr, 0) << name << " " << how;
    for (float t : {0.0f, 0.7f, 5.0f, -3.0f}) {
        loaded.scene->Animate(t);
        loaded.camera->Apply(t);
    }
    loaded.scene->Draw();
}

TEST(Fuzz, DamagedCorpusFilesLoadWithoutFaults) {
    PELMO_REQUIRE_CORPUS();
    std::mt19937 random(20261218);
    for (const std::string& name : CorpusFiles()) {
        std::string text = ReadFile(CorpusDir() / name);
        // Larger files get fewer variants to keep the test quick under the sanitizers.
        int variants = text.size() > 300000 ? 1 : 3;
        for (int v = 0; v < variants; ++v) {
            LoadDamaged(name, text.substr(0, random() % (text.size() + 1)), "truncated");

            std::vector<std::string> lines = SplitLines(text);
            std::shuffle(lines.begin(), lines.end(), random);
            LoadDamaged(name, JoinLines(lines), "shuffled");

            std::string garbage = text;
            for (size_t k = 0; k < garbage.size() / 100 + 1; ++k) garbage[random() % garbage.size()] = char(random());
            LoadDamaged(name, garbage, "overwritten bytes");

            LoadDamaged(name, ExtremeNumbers(text, random), "extreme numbers");
        }
        std::string noise(4096, '\0');
        for (char& c : noise) c = char(random());
        LoadDamaged(name, noise, "random bytes");
    }
}

}  // namespace
