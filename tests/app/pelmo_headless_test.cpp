// The program itself, headless, in a working directory without the demo's files: both reports
// reach standard error in order and the process ends with code 0, on every backend PELMO_GL names;
// a name that is no backend fails as a missing Direct3D does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/audio/test_mp3.h"

namespace fs = std::filesystem;

namespace {

const std::string kCaption = "pelmo window\n";
const std::string kGeneric = "Generic application error. Enable\ndebug output for detailed information.";
const std::string kExit = "\n\nThis sample will now exit.\n";
const std::string kSwitching =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D feature set, "
    "but runs very slowly.\n";

TEST(PelmoHeadless, MissingOrBadMusicReportsTwiceAndExitsWithZero) {
    const char* buildDir = std::getenv("PELMO_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "PELMO_BUILD_DIR is not set";
    fs::path program = fs::absolute(fs::path(buildDir) / "pelmo");
    ASSERT_TRUE(fs::exists(program)) << program;

    fs::path dir = fs::temp_directory_path() / ("pelmo_headless_" + std::to_string(::getpid()));
    struct Case {
        const char* what;
        std::string music;  // contents of data/valdrin.mp3; none when empty
    } cases[] = {{"no data folder", ""}, {"corrupt music", "ID3 this is no audio at all"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        fs::create_directories(dir);
        if (!c.music.empty()) {
            fs::create_directories(dir / "data");
            ASSERT_TRUE(WriteBytes((dir / "data" / "valdrin.mp3").string(), c.music));
        }
        std::string command = "cd '" + dir.string() +
                              "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 '" + program.string() +
                              "' > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::ifstream in(dir / "err.txt");
        std::stringstream err;
        err << in.rdbuf();
        std::string first = kCaption + kGeneric + kSwitching, second = kCaption + kGeneric + kExit;
        size_t a = err.str().find(first), b = err.str().find(second);
        ASSERT_NE(a, std::string::npos) << err.str();
        ASSERT_NE(b, std::string::npos) << err.str();
        EXPECT_LT(a, b) << "the switching text comes first";
        EXPECT_EQ(err.str().find(second, b + 1), std::string::npos) << "each report once";
        // The first file that could not be read, named before the first report.
        size_t n = err.str().find("pelmo: cannot read data/terep2_2.ase: No such file or directory\n");
        EXPECT_NE(n, std::string::npos) << err.str();
        EXPECT_LT(n, a);
        fs::remove_all(dir, ignored);
    }
}

// Runs the program in an empty working directory with PELMO_GL set; its standard error.
std::string RunWithBackend(const fs::path& program, const std::string& backend, int* exitCode) {
    fs::path dir = fs::temp_directory_path() / ("pelmo_backend_" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    std::string command = "cd '" + dir.string() + "' && PELMO_GL='" + backend +
                          "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 '" + program.string() +
                          "' > out.txt 2> err.txt";
    int status = std::system(command.c_str());
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir / "err.txt");
    std::stringstream err;
    err << in.rdbuf();
    fs::remove_all(dir, ignored);
    return err.str();
}

TEST(PelmoHeadless, EveryBackendReportsTheMissingFilesAndAnUnknownOneReportsNoDirect3D) {
    const char* buildDir = std::getenv("PELMO_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "PELMO_BUILD_DIR is not set";
    fs::path program = fs::absolute(fs::path(buildDir) / "pelmo");
    ASSERT_TRUE(fs::exists(program)) << program;
    for (const char* backend : {"compat", "core", "es"}) {
        SCOPED_TRACE(backend);
        int code = -1;
        std::string err = RunWithBackend(program, backend, &code);
        EXPECT_EQ(code, 0);
        // The device was made (the parts then fail to load): the same two reports as by default.
        EXPECT_NE(err.find(kCaption + kGeneric + kSwitching), std::string::npos) << err;
        EXPECT_NE(err.find(kCaption + kGeneric + kExit), std::string::npos) << err;
    }
    int code = -1;
    std::string err = RunWithBackend(program, "vulkan", &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(err.find("PELMO_GL=vulkan: expected compat, core or es"), std::string::npos) << err;
    EXPECT_NE(err.find(kCaption + "Could not initialize Direct3D."), std::string::npos) << err;
    EXPECT_NE(err.find(kExit), std::string::npos) << err;
    EXPECT_EQ(err.find(kGeneric), std::string::npos) << err;
}

}  // namespace
