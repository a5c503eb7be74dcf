// The process-wide tweaks and their switches: each tweak shows its effect while its environment
// variable is unset or "0", and none once the variable is "1". A tweak holds for the process it was
// made in, so every case runs in a fresh process (this test program again, told by
// PELMO_TWEAK_PROBE to run the case's probe), which reports what it saw in one line.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/api/d3d_application.h"
#include "platform/framework/process_tweaks.h"
#include "platform/recording/recording_device.h"
#include "tests/fresh_process.h"
#include "tests/platform/gl/loaded_gl_drivers.h"

extern char** environ;

namespace {

constexpr size_t kMiB = size_t(1) << 20;
const char* const kSwitches[] = {"PELMO_NO_HEAP_TUNING", "PELMO_NO_DRIVER_PINNING", "PELMO_NO_RASTERISER_LIMIT",
                                 "PELMO_NO_RASTERISER_CHOICE"};

[[noreturn]] void Report(const std::string& seen) {
    std::fprintf(stderr, "probe: %s\n", seen.c_str());
    std::fflush(stderr);
    _exit(0);
}

#if defined(__GLIBC__)
// True when an allocation of that size comes from the heap rather than a mapping of its own.
bool FromTheHeap(size_t size) {
    size_t mapped = mallinfo2().hblks;
    void* volatile block = std::malloc(size);
    bool heap = block && mallinfo2().hblks == mapped;
    std::free(block);
    return heap;
}
#endif

// True when a small allocation on a thread of its own comes from the main heap (below the program
// break) rather than from a heap of the thread's own (mapped elsewhere).
bool ThreadOnTheMainHeap() {
    bool main = false;
    std::thread([&main] {
        void* volatile block = std::malloc(1000);
        main = block && static_cast<char*>(block) < static_cast<char*>(sbrk(0));
        std::free(block);
    }).join();
    return main;
}

// The start-up heap: grown for loading, large blocks from the heap until start-up ends, then
// mappings of their own again; other threads' allocations from the same heap.
[[noreturn]] void ProbeHeap() {
#if defined(__GLIBC__)
    size_t before = mallinfo2().arena;
    BeginProcessTweaks();
    size_t grown = mallinfo2().arena - before;
    bool loading = FromTheHeap(8 * kMiB);
    bool shared = ThreadOnTheMainHeap();
    EndStartupTweaks();
    bool after = FromTheHeap(16 * kMiB);
    Report(std::string(grown >= 128 * kMiB ? "heap grown" : "heap as it was") + ", 8 MiB from " +
           (loading ? "the heap" : "a mapping") + ", a thread's from " + (shared ? "the heap" : "its own") +
           ", after start-up 16 MiB from " + (after ? "the heap" : "a mapping"));
#else
    Report("no glibc");
#endif
}

// Mesa's driver that came with the application's window, after the application closed.
[[noreturn]] void ProbeDriverPinning() {
    struct App : D3DApplication {
        App() {
            createDirect3D = []() -> IDirect3D8* { return new RecordingDirect3D(); };
            frameLimit = 1;
            onPresent = [this](IDirect3DDevice8*) { whileOpen = LoadedGlDrivers(); };
        }
        std::set<std::string> whileOpen;
    } app;
    if (FAILED(app.Create(nullptr))) Report("no application");
    app.Run();
    if (app.whileOpen.empty()) Report("no Mesa driver came with the window");
    std::set<std::string> after = LoadedGlDrivers();
    for (const std::string& driver : app.whileOpen)
        if (!after.count(driver)) Report("the window's driver was unloaded");
    Report("the window's driver stayed loaded");
}

// The software renderer's threads under an address-space limit of 3 GiB.
[[noreturn]] void ProbeRasteriserLimit() {
    unsetenv("LP_NUM_THREADS");
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(3) << 30);
    if (setrlimit(RLIMIT_AS, &limit) != 0) Report("no limit");
    BeginProcessTweaks();
    const char* threads = std::getenv("LP_NUM_THREADS");
    Report(std::string("LP_NUM_THREADS ") + (threads ? threads : "unset"));
}

// The software renderer's threads for playback of pictures up to 1440 x 1080 (full screen on a
// 1920 x 1080 display).
[[noreturn]] void ProbeRasteriserChoice() {
    unsetenv("LP_NUM_THREADS");
    ChooseRasteriserThreads(1440, 1080);
    const char* threads = std::getenv("LP_NUM_THREADS");
    Report(std::string("LP_NUM_THREADS ") + (threads ? threads : "unset"));
}

struct Tweak {
    const char* name;
    const char* variable;  // the switch
    void (*probe)();
    const char* on;    // what the probe sees with the tweak made
    const char* off;   // and with it switched off
    const char* skip;  // why the tweak cannot be seen in this build (null: it can)
};

const Tweak kTweaks[] = {
    {"StartupHeap", "PELMO_NO_HEAP_TUNING", ProbeHeap,
     "heap grown, 8 MiB from the heap, a thread's from the heap, after start-up 16 MiB from a mapping",
     "heap as it was, 8 MiB from a mapping, a thread's from its own, after start-up 16 MiB from a mapping",
#if defined(__GLIBC__)
     kSanitizerBuild ? "the sanitizer's allocator is kept as it is" : nullptr},
#else
     "not glibc"},
#endif
    {"DriverPinning", "PELMO_NO_DRIVER_PINNING", ProbeDriverPinning, "the window's driver stayed loaded",
     "the window's driver was unloaded", nullptr},
    {"RasteriserLimit", "PELMO_NO_RASTERISER_LIMIT", ProbeRasteriserLimit, "LP_NUM_THREADS 0", "LP_NUM_THREADS unset",
     kSanitizerBuild ? "the sanitizer's shadow memory does not fit in a limited address space" : nullptr},
    {"RasteriserChoice", "PELMO_NO_RASTERISER_CHOICE", ProbeRasteriserChoice, "LP_NUM_THREADS 4",
     "LP_NUM_THREADS unset", nullptr},
};

void PrintTo(const Tweak& tweak, std::ostream* out) { *out << tweak.name; }

// The switch's value: unset, "0" (the tweak stays on) or "1" (off).
const char* const kValues[] = {nullptr, "0", "1"};

// Runs this test again in a fresh process with the probe asked for and the tweak's switch at value
// (the other switches unset); returns the probe's line.
std::string RunProbe(const Tweak& tweak, const char* value) {
    std::vector<std::string> drop = {"PELMO_TWEAK_PROBE="}, add = {"PELMO_TWEAK_PROBE=1"};
    for (const char* variable : kSwitches) drop.push_back(std::string(variable) + "=");
    if (value) add.push_back(std::string(tweak.variable) + "=" + value);
    FreshProcessOutcome run = RunThisTestAfresh(drop, add);
    size_t at = run.err.find("probe: ");
    if (at == std::string::npos) return "no probe line (status " + std::to_string(run.status) + "): " + run.err;
    return run.err.substr(at + 7, run.err.find('\n', at) - at - 7);
}

class ProcessTweakSwitch : public ::testing::TestWithParam<std::tuple<Tweak, const char*>> {};

TEST_P(ProcessTweakSwitch, TurnsItsTweakOffAtOne) {
    const auto& [tweak, value] = GetParam();
    if (std::getenv("PELMO_TWEAK_PROBE")) tweak.probe();  // the fresh process: reports and ends
    if (tweak.skip) GTEST_SKIP() << tweak.skip;
    std::string seen = RunProbe(tweak, value);
    if (seen == "no Mesa driver came with the window") GTEST_SKIP() << seen;
    bool off = value && std::strcmp(value, "1") == 0;
    EXPECT_EQ(seen, off ? tweak.off : tweak.on);
}

INSTANTIATE_TEST_SUITE_P(Tweaks, ProcessTweakSwitch,
                         ::testing::Combine(::testing::ValuesIn(kTweaks), ::testing::ValuesIn(kValues)),
                         [](const auto& info) {
                             const char* value = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (value ? std::string("At") + value : std::string("Unset"));
                         });

}  // namespace

// Playback's rasteriser threads: none of its own up to 480,000 pixels (640 x 480 and 800 x 600),
// then one per 400,000 pixels of the largest picture.
TEST(RasteriserChoice, ThreadsGrowWithTheLargestPicture) {
    struct Case {
        unsigned width, height;
        int threads;
    } cases[] = {{640, 480, 0}, {800, 600, 0}, {1024, 768, 2}, {1280, 960, 4}, {1440, 1080, 4}, {2880, 2160, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(RasteriserThreadsFor(c.width, c.height), c.threads) << c.width << "x" << c.height;
}

// An LP_NUM_THREADS already set (by the user, or by the limit under an address-space limit) wins.
TEST(RasteriserChoice, KeepsAnLpNumThreadsThatIsSet) {
    const char* before = std::getenv("LP_NUM_THREADS");
    std::string saved = before ? before : "";
    setenv("LP_NUM_THREADS", "7", 1);
    ChooseRasteriserThreads(2880, 2160);
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "7");
    if (before)
        setenv("LP_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}
