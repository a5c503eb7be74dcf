// The demo on the OpenGL device without a display, driven through the framework with a scripted
// clock: what the frames at chosen times show on each backend (the compatibility device, the shader
// device on core and on ES), that the backends draw the same frames, and the program itself
// exiting 0 on a missing scene.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"
#include "platform/gl/gl_device.h"
#include "platform/testing/gl_error_log.h"
#include "platform/testing/gl_state_query.h"
#include "tests/app/demo_run_helpers.h"
#include "tests/fresh_process.h"
#include "tests/parts/test_content.h"

extern char** environ;

namespace {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

// The last presented frame, or empty when it cannot be read.
Pixels ReadFront(IDirect3DDevice8* device, UINT width, UINT height) {
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &surface))) return {};
    Pixels pixels;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetFrontBuffer(surface)) && SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        pixels.resize(size_t(width) * height);
        for (UINT y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
            std::copy(row, row + width, pixels.begin() + size_t(y) * width);
        }
        surface->UnlockRect();
    }
    surface->Release();
    return pixels;
}

int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }
int MinChannel(uint32_t argb) { return std::min({Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)}); }
int MaxChannel(uint32_t argb) { return std::max({Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)}); }
int Distance(uint32_t a, uint32_t b) {
    return std::max({std::abs(Channel(a, 16) - Channel(b, 16)), std::abs(Channel(a, 8) - Channel(b, 8)),
                     std::abs(Channel(a, 0) - Channel(b, 0))});
}

// Checks a frame against a test picture stretched over the whole 640 x 480 frame, at every pixel
// clear of the picture's block edges (where filtering blends neighbours) and outside the skip box.
void ExpectPicture(const Pixels& frame, const TestPicture& picture, int skipX0 = 0, int skipY0 = 0, int skipX1 = 0,
                   int skipY1 = 0) {
    const double sx = double(picture.width) / 640.0, sy = double(picture.height) / 480.0;
    int checked = 0, wrong = 0;
    uint32_t firstWrong = 0, expectedThere = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (x >= skipX0 && x < skipX1 && y >= skipY0 && y < skipY1) continue;
            double px = (x + 0.5) * sx, py = (y + 0.5) * sy;
            double fx = px - std::floor(px / picture.blockW) * picture.blockW;
            double fy = py - std::floor(py / picture.blockH) * picture.blockH;
            if (fx < 1.5 || fx > picture.blockW - 1.5 || fy < 1.5 || fy > picture.blockH - 1.5) continue;
            uint32_t expected = BlockColour(int(px), int(py), picture.blockW, picture.blockH, picture.seed);
            ++checked;
            if (Distance(frame[size_t(y) * 640 + x], expected) > 3) {
                if (wrong++ == 0) {
                    firstWrong = frame[size_t(y) * 640 + x];
                    expectedThere = expected;
                }
            }
        }
    }
    EXPECT_GT(checked, 100000);
    EXPECT_EQ(wrong, 0) << picture.file << ": first wrong pixel " << std::hex << firstWrong << " for " << expectedThere;
}

// The build directory: PELMO_BUILD_DIR where it is set, else the one holding tests/app/<this test>.
std::filesystem::path BuildDir() {
    const char* buildDir = std::getenv("PELMO_BUILD_DIR");
    std::filesystem::path dir = buildDir ? std::filesystem::path(buildDir)
                                         : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../..";
    return std::filesystem::absolute(dir).lexically_normal();
}

// A picture file as A8R8G8B8 pixels of its own size, decoded through the device's image loading.
Pixels LoadPicturePixels(IDirect3DDevice8* device, const std::string& file, UINT width, UINT height) {
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &surface))) return {};
    Pixels pixels;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(
            D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, file.c_str(), nullptr, D3DX_FILTER_NONE, 0, nullptr)) &&
        SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
        pixels.resize(size_t(width) * height);
        for (UINT y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
            std::copy(row, row + width, pixels.begin() + size_t(y) * width);
        }
        surface->UnlockRect();
    }
    surface->Release();
    return pixels;
}

// The demo run through the framework with the backend choice given, the frames presented at the
// given times (empty when no backend of the choice is available here) and the profile they were
// drawn with.
std::map<double, Pixels> RunDemo(const GlProfileChoice& choice, const std::vector<double>& times, std::string* why,
                                 std::optional<GlProfile>* drawnWith) {
    ScriptedDemo app(times);
    app.createDirect3D = [choice] { return CreateGlDirect3D(choice); };
    std::map<double, Pixels> frames;
    // Every call the frames make (uploads happen at first use) is one the context's API has.
    app.onReset = [] { StartGlErrorLog(); };
    app.onPresent = [&](IDirect3DDevice8* device) {
        if (app.presented == 0) *drawnWith = CurrentGlProfile();  // the device's context is current
        frames[times[app.presented]] = ReadFront(device, app.backBufferDesc.Width, app.backBufferDesc.Height);
        ++app.presented;
    };
    HRESULT created = app.Create(nullptr);
    if (FAILED(created)) {
        std::stringstream s;
        s << "no OpenGL " << (choice.forced ? GlProfileName(*choice.forced) : "") << " device here (" << std::hex
          << created << ")";
        *why = s.str();
        return {};
    }
    EXPECT_EQ(app.backBufferDesc.Width, 640u);
    EXPECT_EQ(app.backBufferDesc.Height, 480u);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(GlErrorReport(), "");  // nothing where the context has no debug output
    EXPECT_EQ(frames.size(), times.size());
    for (auto& [t, pixels] : frames) EXPECT_EQ(pixels.size(), 640u * 480u) << t;
    return frames;
}

// The same on one backend, forced.
std::map<double, Pixels> RunDemo(GlProfile profile, const std::vector<double>& times, std::string* why) {
    std::optional<GlProfile> drawnWith;
    std::map<double, Pixels> frames = RunDemo(GlProfileChoice{profile}, times, why, &drawnWith);
    if (!frames.empty()) {
        EXPECT_EQ(drawnWith, profile);
    }
    return frames;
}

const GlProfile kProfiles[] = {GlProfile::Compatibility, GlProfile::Core, GlProfile::Es};
std::string ProfileTestName(const ::testing::TestParamInfo<GlProfile>& info) { return GlProfileName(info.param); }

class DemoFrames : public ::testing::TestWithParam<GlProfile> {};

TEST_P(DemoFrames, ShowWhatTheTimelineDrawsAtChosenTimes) {
    ScopedWorkDir work;
    ASSERT_TRUE(WriteDemoDataWithMusic(work.path()));
    const std::vector<double> times = {4, 77.3, 97.65, 148, 164, 171, 178, 185};
    std::string why;
    std::map<double, Pixels> frames = RunDemo(GetParam(), times, &why);
    if (frames.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(frames.size(), times.size());
    for (auto& [t, pixels] : frames) ASSERT_EQ(pixels.size(), 640u * 480u) << t;

    auto all = [](const Pixels& p, auto predicate) { return std::all_of(p.begin(), p.end(), predicate); };
    // The opening black covers everything; at 77.3 the flash is full white.
    EXPECT_TRUE(all(frames[4], [](uint32_t c) { return MaxChannel(c) == 0; }));
    EXPECT_TRUE(all(frames[77.3], [](uint32_t c) { return MinChannel(c) == 255; }));
    // The road's first flash at half opacity: white at 127 over whatever the scene shows.
    EXPECT_TRUE(all(frames[97.65], [](uint32_t c) { return MinChannel(c) >= 127; }));
    EXPECT_LE(MaxChannel(frames[97.65][0]), 128);                // the black background, half white
    EXPECT_EQ(MinChannel(frames[97.65][240 * 640 + 320]), 255);  // the white square
    // The hall's picture at full opacity over the whole frame.
    ExpectPicture(frames[148], kTestPictures[0]);
    // The wire parts at local 4: the picture wherever the square in the middle does not cover it,
    // and the square (white, untextured) in front of it.
    for (int i = 0; i < 4; ++i) {
        double t = times[4 + i];
        SCOPED_TRACE(t);
        ExpectPicture(frames[t], kTestPictures[1 + i], 200, 150, 440, 330);
        EXPECT_EQ(MinChannel(frames[t][240 * 640 + 320]), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoFrames, ::testing::ValuesIn(kProfiles), ProfileTestName);

TEST(DemoPixels, ProgramExitsZeroWithNothingDrawnWhenASceneIsMissing) {
    std::string program = (BuildDir() / "pelmo").string();
    if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " not built";
    ScopedWorkDir work;
    ASSERT_TRUE(WriteDemoDataWithMusic(work.path()));
    std::filesystem::remove("data/ut.ase");
    std::string command =
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 '" + program + "' > out.txt 2> err.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream err("err.txt");
    std::stringstream text;
    text << err.rdbuf();
    const std::string generic = "Generic application error. Enable\ndebug output for detailed information.";
    const std::string switching = generic + "\n\nSwitching to the reference rasterizer,";
    const std::string exiting = generic + "\n\nThis sample will now exit.";
    size_t first = text.str().find(switching);
    size_t second = text.str().find(exiting);
    EXPECT_NE(first, std::string::npos) << text.str();
    EXPECT_NE(second, std::string::npos) << text.str();
    EXPECT_LT(first, second);
    // The file and why, before the boxes (the reader is tried once per device).
    size_t named = text.str().find("pelmo: cannot read data/ut.ase: No such file or directory\n");
    EXPECT_NE(named, std::string::npos) << text.str();
    EXPECT_LT(named, first);
}

// The bundled content: the opening black, the white flash, and the hall's picture exactly as the
// picture file has it, scaled to the back buffer.
TEST(DemoPixels, BundledContentFrames) {
    std::string generator = (BuildDir() / "pelmo-make-content").string();
    if (!std::filesystem::exists(generator)) GTEST_SKIP() << generator << " not built";
    ScopedWorkDir work;
    ASSERT_EQ(std::system(("'" + generator + "' --out data > /dev/null").c_str()), 0);
    const std::vector<double> times = {4, 77.3, 148};
    ScriptedDemo app(times);
    std::map<double, Pixels> frames;
    Pixels picture;
    app.onPresent = [&](IDirect3DDevice8* device) {
        UINT width = app.backBufferDesc.Width, height = app.backBufferDesc.Height;
        frames[times[app.presented]] = ReadFront(device, width, height);
        if (picture.empty()) picture = LoadPicturePixels(device, "data/istenkep2.bmp", width, height);
        ++app.presented;
    };
    HRESULT created = app.Create(nullptr);
    if (FAILED(created)) GTEST_SKIP() << "no OpenGL device here (" << std::hex << created << ")";
    EXPECT_EQ(app.Run(), 0);
    ASSERT_EQ(frames.size(), times.size());
    ASSERT_EQ(picture.size(), 640u * 480u);
    EXPECT_TRUE(std::all_of(frames[4].begin(), frames[4].end(), [](uint32_t c) { return MaxChannel(c) == 0; }));
    EXPECT_TRUE(std::all_of(frames[77.3].begin(), frames[77.3].end(), [](uint32_t c) { return MinChannel(c) == 255; }));
    int worst = 0;
    for (size_t i = 0; i < picture.size(); ++i) worst = std::max(worst, Distance(frames[148][i], picture[i]));
    EXPECT_LE(worst, 2);
}

// The picture scaled by two with bilinear filtering (pixel centres at +0.5, edges clamped).
Pixels ScaleTwice(const Pixels& picture, int width, int height) {
    Pixels out(size_t(4) * width * height);
    auto at = [&](int x, int y) {
        return picture[size_t(std::clamp(y, 0, height - 1)) * width + size_t(std::clamp(x, 0, width - 1))];
    };
    for (int y = 0; y < 2 * height; ++y) {
        for (int x = 0; x < 2 * width; ++x) {
            double sx = (x + 0.5) / 2 - 0.5, sy = (y + 0.5) / 2 - 0.5;
            int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            double fx = sx - x0, fy = sy - y0;
            uint32_t result = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                double top = Channel(at(x0, y0), shift) * (1 - fx) + Channel(at(x0 + 1, y0), shift) * fx;
                double bottom = Channel(at(x0, y0 + 1), shift) * (1 - fx) + Channel(at(x0 + 1, y0 + 1), shift) * fx;
                result |= uint32_t(std::lround(top * (1 - fy) + bottom * fy)) << shift;
            }
            out[size_t(y) * 2 * width + x] = result;
        }
    }
    return out;
}

double MeanDifference(const Pixels& a, const Pixels& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) sum += std::abs(Channel(a[i], shift) - Channel(b[i], shift));
    return sum / (3.0 * double(a.size()));
}

// The hall's picture at t = 148 drawn at the back buffer's size set explicitly (the same pixels as
// without the setting) and at twice the size with 4 samples per pixel (the picture scaled by two).
TEST(DemoPixels, RenderSizesOfTheHallsPicture) {
    std::string generator = (BuildDir() / "pelmo-make-content").string();
    if (!std::filesystem::exists(generator)) GTEST_SKIP() << generator << " not built";
    ScopedWorkDir work;
    ASSERT_EQ(std::system(("'" + generator + "' --out data > /dev/null").c_str()), 0);
    struct Run {
        UINT width, height, samples;  // the render size; 0: none set
        Pixels front, presented;
        UINT presentedWidth = 0, presentedHeight = 0;
    } runs[] = {{0, 0, 0, {}, {}}, {640, 480, 0, {}, {}}, {1280, 960, 4, {}, {}}};
    Pixels picture;
    for (Run& run : runs) {
        SCOPED_TRACE(run.width);
        ScriptedDemo app({148});
        app.onPresent = [&](IDirect3DDevice8* device) {
            run.front = ReadFront(device, 640, 480);
            GlReadPresentedFrame(device, &run.presented, &run.presentedWidth, &run.presentedHeight);
            if (picture.empty()) picture = LoadPicturePixels(device, "data/istenkep2.bmp", 640, 480);
            ++app.presented;
        };
        HRESULT created = app.Create(nullptr);
        if (FAILED(created)) GTEST_SKIP() << "no OpenGL device here (" << std::hex << created << ")";
        if (run.width) {
            ASSERT_EQ(GlSetRenderSize(app.device, run.width, run.height, run.samples), S_OK);
        }
        EXPECT_EQ(app.Run(), 0);
        ASSERT_EQ(run.front.size(), 640u * 480u);
    }
    ASSERT_EQ(picture.size(), 640u * 480u);
    EXPECT_EQ(runs[1].front, runs[0].front);
    EXPECT_EQ(runs[1].presented, runs[0].presented);
    const Run& fine = runs[2];
    ASSERT_EQ(fine.presentedWidth, 1280u);
    ASSERT_EQ(fine.presentedHeight, 960u);
    double scaledDifference = MeanDifference(fine.presented, ScaleTwice(picture, 640, 480));
    double frontDifference = MeanDifference(fine.front, picture);
    RecordProperty("mean_difference_x2", std::to_string(scaledDifference));
    RecordProperty("mean_difference_front", std::to_string(frontDifference));
    std::printf("k = 2, 4 samples: mean difference %.3f from the picture scaled, %.3f at 640 x 480\n", scaledDifference,
                frontDifference);
    EXPECT_LT(scaledDifference, 1.0);
    EXPECT_LT(frontDifference, 1.5);
}

// Before the first frame (during loading): a window manager resizing the window leaves the back
// buffer as it is (the device draws the picture fitted into the window); a reset (the full-screen
// switch and back) finds no active camera yet and puts back the projection start-up left (wire4's).
// Either way the scene shows.
TEST(DemoPixels, AResizeOrResetBeforeTheFirstFrameKeepsTheSceneVisible) {
    ScopedWorkDir work;
    ASSERT_TRUE(WriteDemoDataWithMusic(work.path()));
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "full screen and back" : "resized to 800 x 600");
        ScriptedDemo app({171});
        Pixels frame;
        UINT width = 0, height = 0;
        app.onPresent = [&](IDirect3DDevice8* device) {
            width = app.backBufferDesc.Width, height = app.backBufferDesc.Height;
            frame = ReadFront(device, width, height);
            ++app.presented;
        };
        HRESULT created = app.Create(nullptr);
        if (FAILED(created)) GTEST_SKIP() << "no OpenGL device here (" << std::hex << created << ")";
        if (reset) {
            ASSERT_EQ(app.ToggleFullscreen(), S_OK);
            ASSERT_EQ(app.ToggleFullscreen(), S_OK);
        } else {
            SDL_SetWindowSize(reinterpret_cast<SDL_Window*>(app.mainWindow), 800, 600);
        }
        EXPECT_EQ(app.Run(), 0);
        ASSERT_EQ(width, 640u);
        ASSERT_EQ(height, 480u);
        ASSERT_EQ(frame.size(), 640u * 480u);
        // wire2's white square in the middle, in front of its picture (the picture's colours elsewhere).
        EXPECT_EQ(MinChannel(frame[240 * 640 + 320]), 255);
        EXPECT_LT(MinChannel(frame[20 * 640 + 20]), 255);
    }
}

}  // namespace

namespace {

// The same frames on every backend: the bundled content (textured, filtered, mip-mapped scenes,
// pictures, fades) at twelve times across the seven parts, drawn by the shader device on core and
// on ES, against the compatibility device's frames.
TEST(DemoPixels, BackendsDrawTheSameFrames) {
    std::string generator = (BuildDir() / "pelmo-make-content").string();
    if (!std::filesystem::exists(generator)) GTEST_SKIP() << generator << " not built";
    ScopedWorkDir work;
    ASSERT_EQ(std::system(("'" + generator + "' --out data > /dev/null").c_str()), 0);
    const std::vector<double> times = {10, 30, 60, 77.3, 85, 97.65, 120, 148, 163, 170, 178, 185};
    std::string why;
    std::map<double, Pixels> reference = RunDemo(GlProfile::Compatibility, times, &why);
    if (reference.empty()) GTEST_SKIP() << why;
    for (GlProfile profile : {GlProfile::Core, GlProfile::Es}) {
        SCOPED_TRACE(GlProfileName(profile));
        std::map<double, Pixels> frames = RunDemo(profile, times, &why);
        if (frames.empty()) GTEST_SKIP() << why;
        int worst = 0;
        for (double t : times) {
            const Pixels& a = reference[t];
            const Pixels& b = frames[t];
            ASSERT_EQ(a.size(), b.size()) << t;
            int frameWorst = 0;
            size_t differing = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                int d = Distance(a[i], b[i]);
                frameWorst = std::max(frameWorst, d);
                differing += d != 0;
            }
            std::printf("%s against compat at %g s: largest channel difference %d, %zu pixels differ\n",
                        GlProfileName(profile), t, frameWorst, differing);
            worst = std::max(worst, frameWorst);
        }
        RecordProperty(std::string(GlProfileName(profile)) + "_largest_difference", worst);
        EXPECT_LE(worst, 1);
    }
}

// ---- the backend choice on older drivers ----

// A driver as Mesa's version overrides make llvmpipe look: MESA_GL_VERSION_OVERRIDE caps the
// desktop contexts, MESA_GLES_VERSION_OVERRIDE the ES ones.
struct OldDriver {
    const char* name;
    const char* gl;    // desktop OpenGL's version
    const char* gles;  // OpenGL ES's version, or null for Mesa's own
};
void PrintTo(const OldDriver& driver, std::ostream* out) { *out << driver.name; }

const OldDriver kOldDrivers[] = {
    // As Raspberry Pi's V3D: a compatibility profile older than the device's 3.0, no 3.3 core, ES 3.1.
    {"Compatibility21Es31", "2.1", "3.1"},
    // No desktop context of the versions the devices ask for: OpenGL ES alone.
    {"EsOnly", "1.0", nullptr},
};

constexpr const char* kFramesVariable = "PELMO_FALLBACK_FRAMES";
const std::vector<double> kFallbackTimes = {10, 30, 60, 77.3, 85, 97.65, 120, 148, 163, 170, 178, 185};

// In the fresh process: the demo with the backend left to the device (PELMO_GL unset), its frames
// written one after another to path, and one line on standard error with the profile they were
// drawn with and whether this process's expectations held.
[[noreturn]] void DrawLeftToTheDevice(const char* path) {
    std::string why;
    std::optional<GlProfile> drawnWith;
    std::map<double, Pixels> frames = RunDemo(GlProfileChoice{}, kFallbackTimes, &why, &drawnWith);
    std::ofstream out(path, std::ios::binary);
    for (auto& [t, pixels] : frames)
        out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
    out.close();
    bool failed = ::testing::UnitTest::GetInstance()->current_test_info()->result()->Failed();
    std::fprintf(stderr, "drawn with: %s, %s\n", drawnWith ? GlProfileName(*drawnWith) : why.c_str(),
                 failed || !out ? "failed" : "passed");
    std::fflush(stderr);
    _exit(0);
}

// Runs this test again in a fresh process on the driver (Mesa reads its overrides once in a
// process), in the working directory; returns its standard error.
std::string RunOnDriver(const OldDriver& driver, const std::string& framesPath) {
    std::vector<std::string> add = {std::string(kFramesVariable) + "=" + framesPath,
                                    std::string("MESA_GL_VERSION_OVERRIDE=") + driver.gl};
    if (driver.gles) add.push_back(std::string("MESA_GLES_VERSION_OVERRIDE=") + driver.gles);
    FreshProcessOutcome run = RunThisTestAfresh(
        {"PELMO_GL=", "MESA_GL_VERSION_OVERRIDE=", "MESA_GLES_VERSION_OVERRIDE=", std::string(kFramesVariable) + "="},
        add);
    if (!WIFEXITED(run.status)) run.err += "\nended by signal " + std::to_string(WTERMSIG(run.status));
    return run.err;
}

// On a driver whose compatibility profile is too old for the fixed-function device and that has no
// 3.3 core, or that has OpenGL ES alone, the choice left to the device falls to the shader device
// on ES, and the bundled content's frames are the compatibility device's (at most one step in a
// colour channel apart).
class OldDriverChoice : public ::testing::TestWithParam<OldDriver> {};

TEST_P(OldDriverChoice, FallsToEsWithTheCompatibilityFrames) {
    if (const char* path = std::getenv(kFramesVariable)) DrawLeftToTheDevice(path);  // the fresh process
    std::string generator = (BuildDir() / "pelmo-make-content").string();
    if (!std::filesystem::exists(generator)) GTEST_SKIP() << generator << " not built";
    ScopedWorkDir work;
    ASSERT_EQ(std::system(("'" + generator + "' --out data > /dev/null").c_str()), 0);
    std::string why;
    std::map<double, Pixels> reference = RunDemo(GlProfile::Compatibility, kFallbackTimes, &why);
    if (reference.empty()) GTEST_SKIP() << why;
    std::string framesPath = (std::filesystem::current_path() / "frames.bin").string();
    std::string err = RunOnDriver(GetParam(), framesPath);
    if (err.find("drawn with: no OpenGL") != std::string::npos) GTEST_SKIP() << err;
    ASSERT_NE(err.find("drawn with: es, passed"), std::string::npos) << err;
    std::ifstream in(framesPath, std::ios::binary);
    int worst = 0;
    for (double t : kFallbackTimes) {
        Pixels frame(640 * 480);
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size() * 4))) << t;
        const Pixels& expected = reference[t];
        ASSERT_EQ(expected.size(), frame.size()) << t;
        for (size_t i = 0; i < frame.size(); ++i) worst = std::max(worst, Distance(expected[i], frame[i]));
    }
    std::printf("%s: es against compat, largest channel difference %d\n", GetParam().name, worst);
    RecordProperty("largest_difference", worst);
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, OldDriverChoice, ::testing::ValuesIn(kOldDrivers),
                         [](const ::testing::TestParamInfo<OldDriver>& info) { return std::string(info.param.name); });

}  // namespace
