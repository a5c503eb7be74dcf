// Start-up of build/pelmo with the bundled content, headless (SDL's offscreen driver), from the
// exec to the first presented frame, cut into the steps a preloaded probe sees: the process
// loaded, the windows and OpenGL contexts made, the data files opened, the first frame presented;
// and what it took besides time: processor time of all threads, page faults, peak resident size.
// Beside it, a minimal SDL + OpenGL program (a window, a context, one cleared frame) on the same
// route. Medians of each step over the iterations, in milliseconds. BM_StartUpAgainstMinimal takes
// the two in turn, headless and on an Xvfb this program starts, and gives the ratio of their medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_median.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = PELMO_BUILD_DIR;
fs::path g_work;        // a working directory with data/ made by pelmo-make-content
std::string g_display;  // the X server's display while a case runs on it; empty: headless
std::string g_xvfb;     // the display of the Xvfb this program started (empty: none)

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Event {
    double time;
    std::string what, detail;
};

// Runs the program with the probe preloaded; its events, the first one the exec's time.
std::vector<Event> RunProbed(const fs::path& program) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    double start = Now();
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (chdir(g_work.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (g_display.empty()) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        } else {
            setenv("DISPLAY", g_display.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("PELMO_STARTUP_PROBE_FD", std::to_string(pipeFds[1]).c_str(), 1);
        setenv("LD_PRELOAD", (kBuild / "bench" / "libpelmo_startup_probe.so").c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<Event> events{{start, "exec", ""}};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Event e;
        fields >> e.time >> e.what;
        std::getline(fields, e.detail);
        if (!e.detail.empty() && e.detail[0] == ' ') e.detail.erase(0, 1);
        events.push_back(e);
    }
    return events;
}

// What the probe noted at the first frame: processor time of all threads, page faults that needed
// no disk, peak resident size.
std::map<std::string, double> Usage(const std::vector<Event>& events) {
    double user = 0, system = 0, faults = 0, peakKib = 0;
    for (const Event& e : events)
        if (e.what == "usage") std::istringstream(e.detail) >> user >> system >> faults >> peakKib;
    return {
        {"cpu_user_ms", user}, {"cpu_system_ms", system}, {"page_faults", faults}, {"peak_rss_mib", peakKib / 1024}};
}

// Sleeps state.range(0) seconds before a start, outside the measured time.
void Rest(benchmark::State& state) {
    state.PauseTiming();
    if (state.range(0) > 0) sleep(unsigned(state.range(0)));
    state.ResumeTiming();
}

// The steps of one start-up, in milliseconds; empty when it did not reach a presented frame.
std::map<std::string, double> Steps(const std::vector<Event>& events) {
    double exec = events[0].time, loaded = -1, mainWindow = -1, firstFile = -1, lastFile = -1, present = -1;
    int windows = 0, contexts = 0;
    for (const Event& e : events) {
        if (e.what == "loaded") loaded = e.time;
        if (e.what == "window") ++windows;
        if ((e.what == "window" || e.what == "title") && e.detail == "pelmo window" && mainWindow < 0)
            mainWindow = e.time;
        if (e.what == "context") ++contexts;
        if (e.what == "file") {
            if (firstFile < 0) firstFile = e.time;
            lastFile = e.time;
        }
        if (e.what == "present") present = e.time;
    }
    if (present < 0 || loaded < 0 || mainWindow < 0 || firstFile < 0) return {};
    std::map<std::string, double> steps = Usage(events);
    steps.merge(std::map<std::string, double>{{"1_process_ms", (loaded - exec) * 1e3},
                                              {"2_to_window_ms", (mainWindow - loaded) * 1e3},
                                              {"3_device_ms", (firstFile - mainWindow) * 1e3},
                                              {"4_loading_ms", (lastFile - firstFile) * 1e3},
                                              {"5_first_frame_ms", (present - lastFile) * 1e3},
                                              {"total_ms", (present - exec) * 1e3},
                                              {"windows", double(windows)},
                                              {"contexts", double(contexts)}});
    return steps;
}

void Report(benchmark::State& state, const std::vector<std::map<std::string, double>>& runs) {
    if (runs.empty()) return;
    for (const auto& [name, value] : runs[0]) {
        std::vector<double> values;
        for (const auto& run : runs) values.push_back(run.at(name));
        state.counters[name] = Median(values);
    }
}

// state.range(0): seconds of rest before each start. Back to back (0), a start gets memory the last
// one freed, still backed by the host; after a rest, in a virtual machine whose balloon reports free
// pages (two seconds after they are freed), the host has taken that memory back and each fresh
// page costs a fault in the host as well.
void BM_PelmoStartUp(benchmark::State& state) {
    std::vector<std::map<std::string, double>> runs;
    for (auto _ : state) {
        Rest(state);
        std::map<std::string, double> steps = Steps(RunProbed(kBuild / "pelmo"));
        if (steps.empty()) {
            state.SkipWithError("pelmo did not present a frame");
            break;
        }
        state.SetIterationTime(steps["total_ms"] / 1e3);
        runs.push_back(steps);
    }
    Report(state, runs);
}
BENCHMARK(BM_PelmoStartUp)->ArgName("rest_s")->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_PelmoStartUp)->ArgName("rest_s")->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The smallest program on the same route: SDL's window, an OpenGL context, a cleared frame.
void BM_MinimalSdlGlStartUp(benchmark::State& state) {
    std::vector<std::map<std::string, double>> runs;
    for (auto _ : state) {
        Rest(state);
        std::vector<Event> events = RunProbed(kBuild / "bench" / "minimal_gl_frame");
        auto present = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.what == "present"; });
        if (present == events.end()) {
            state.SkipWithError("the minimal program did not present a frame");
            break;
        }
        double total = present->time - events[0].time;
        state.SetIterationTime(total);
        std::map<std::string, double> run = Usage(events);
        run["total_ms"] = total * 1e3;
        runs.push_back(run);
    }
    Report(state, runs);
}
BENCHMARK(BM_MinimalSdlGlStartUp)
    ->ArgName("rest_s")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(11);
BENCHMARK(BM_MinimalSdlGlStartUp)
    ->ArgName("rest_s")
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// pelmo and the minimal program started in turn, to the first presented frame, headless
// (range(0) 0) or on the X server this program started (1: Xvfb, the window shown, as a desktop
// does): the medians of each and their ratio, both meeting the same machine.
void BM_StartUpAgainstMinimal(benchmark::State& state) {
    bool x11 = state.range(0) != 0;
    if (x11 && g_xvfb.empty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    g_display = x11 ? g_xvfb : std::string();
    std::vector<double> pelmo, minimal;
    for (auto _ : state) {
        std::map<std::string, double> steps = Steps(RunProbed(kBuild / "pelmo"));
        std::vector<Event> events = RunProbed(kBuild / "bench" / "minimal_gl_frame");
        auto present = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.what == "present"; });
        if (steps.empty() || present == events.end()) {
            state.SkipWithError("a program did not present a frame");
            break;
        }
        pelmo.push_back(steps["total_ms"]);
        minimal.push_back((present->time - events[0].time) * 1e3);
        state.SetIterationTime(pelmo.back() / 1e3);
    }
    g_display.clear();
    if (pelmo.empty()) return;
    state.counters["pelmo_ms"] = Median(pelmo);
    state.counters["minimal_ms"] = Median(minimal);
    state.counters["ratio"] = Median(pelmo) / Median(minimal);
}
BENCHMARK(BM_StartUpAgainstMinimal)
    ->ArgName("x11")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

// Starts Xvfb on a free display; its pid, or -1.
pid_t StartXvfb() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return -1;
    for (int display = 90; display < 110; ++display) {
        std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
        if (access(lock.c_str(), F_OK) == 0) continue;
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string name = ":" + std::to_string(display);
            execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(20000);
        if (access(socket.c_str(), F_OK) == 0) {
            g_xvfb = ":" + std::to_string(display);
            return pid;
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_work = fs::temp_directory_path() / ("pelmo-startup-bench-" + std::to_string(getpid()));
    fs::create_directories(g_work);
    std::string make =
        (kBuild / "pelmo-make-content").string() + " --out '" + (g_work / "data").string() + "' > /dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "startup_bench: %s failed\n", make.c_str());
        fs::remove_all(g_work);
        return 1;
    }
    pid_t xvfb = StartXvfb();
    benchmark::RunSpecifiedBenchmarks();
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    benchmark::Shutdown();
    fs::remove_all(g_work);
    return 0;
}
