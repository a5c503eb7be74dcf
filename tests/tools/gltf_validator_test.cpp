// The Khronos glTF validator (npm package gltf-validator) on pelmo-export's output: every corpus
// file that loads, as .glb, and one as .gltf with its .bin, report no error. The validator is
// installed into build/gltf-validator/ on first use where npm is present; without node and npm,
// or when it cannot be installed, the test is skipped and says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/tools/capture_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Build() {
    const char* build = std::getenv("PELMO_BUILD_DIR");
    return build ? build : "build";
}

const char kValidatorVersion[] = "2.0.0-dev.3.10";

// The folder that holds node_modules/gltf-validator, or a message saying why there is none.
bool InstallValidator(fs::path& folder, std::string& why) {
    folder = fs::absolute(fs::path(Build()) / "gltf-validator");
    if (fs::exists(folder / "node_modules" / "gltf-validator" / "package.json")) return true;
    if (!HaveProgram("node") || !HaveProgram("npm")) {
        why = "node and npm are not installed (scripts/packages.sh lists them)";
        return false;
    }
    fs::create_directories(folder);
    std::string log;
    int status = RunCommand("cd " + ShellQuote(folder.string()) + " && npm install --no-audit --no-fund --prefix . " +
                                "gltf-validator@" + kValidatorVersion + " 2>&1",
                            &log);
    if (status != 0 || !fs::exists(folder / "node_modules" / "gltf-validator")) {
        why = "npm could not install gltf-validator: " + log;
        return false;
    }
    return true;
}

TEST(GltfValidator, EveryCorpusExportHasNoErrors) {
    if (!fs::exists(Build() + "/pelmo-export")) GTEST_SKIP() << "pelmo-export not built";
    fs::path corpus = fs::path("..") / "shared" / "corpus";
    if (!fs::exists(corpus)) GTEST_SKIP() << "../shared/corpus not present";
    fs::path validator;
    std::string why;
    if (!InstallValidator(validator, why)) GTEST_SKIP() << "no glTF validator: " << why;

    TempDir dir;
    std::vector<std::string> outputs;
    size_t notLoaded = 0;
    std::vector<fs::path> scenes;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".ase" || ext == ".ASE") scenes.push_back(entry.path());
    }
    std::sort(scenes.begin(), scenes.end());
    for (const fs::path& scene : scenes) {
        for (const char* form : {".glb", ".gltf"}) {
            // Every file as .glb; the first one as .gltf too.
            if (std::string(form) == ".gltf" && scene != scenes.front()) continue;
            std::string out = dir.path + "/" + scene.stem().string() + form;
            std::string log;
            int status = RunCommand(ShellQuote(Build() + "/pelmo-export") + " " + ShellQuote(scene.string()) + " -o " +
                                        ShellQuote(out) + " 2>&1",
                                    &log);
            if (status == 2) {
                ++notLoaded;  // a scene that does not load is not exported
                continue;
            }
            ASSERT_EQ(status, 0) << scene << "\n" << log;
            outputs.push_back(out);
        }
    }
    std::string command = "NODE_PATH=" + ShellQuote((validator / "node_modules").string()) + " node " +
                          ShellQuote(fs::absolute("tests/tools/validate_gltf.js").string());
    for (const std::string& out : outputs) command += " " + ShellQuote(out);
    std::string report;
    ASSERT_EQ(RunCommand(command, &report), 0) << report;

    size_t files = 0, errors = 0, warnings = 0, infos = 0;
    std::map<std::string, size_t> warningCodes;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json result = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(result.is_discarded()) << line;
        ASSERT_FALSE(result.contains("failure")) << line;
        ++files;
        errors += result["errors"].get<size_t>();
        warnings += result["warnings"].get<size_t>();
        infos += result["infos"].get<size_t>();
        for (const auto& message : result["messages"]) {
            if (message["severity"] == 1) ++warningCodes[message["code"].get<std::string>()];
            EXPECT_NE(message["severity"], 0) << result["file"] << ": " << message.dump();
        }
        EXPECT_EQ(result["errors"], 0) << line;
    }
    EXPECT_EQ(files, outputs.size());
    std::printf(
        "glTF validator %s: %zu files exported and validated (%zu scenes did not load), %zu errors, %zu "
        "warnings, %zu infos\n",
        kValidatorVersion, files, notLoaded, errors, warnings, infos);
    for (const auto& [code, count] : warningCodes) std::printf("  warning %s: %zu\n", code.c_str(), count);
}

}  // namespace
