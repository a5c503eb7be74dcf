// The program as a process: closing signals at every stage (start-up included) end it with code 0,
// a closed standard error does not kill it, no display at all is said in one line, on an X server
// (Xvfb, where installed) a window destroyed by another client, its client killed or the server
// gone end it with code 0 (one line for a lost connection, no X error), the window's size for
// PELMO_SCALE fits the screen and a resized window shows the picture undistorted between black
// bars, and on Wayland (weston, where installed) it plays in a window the compositor placed wholly
// on its output, or, on a compositor without a seat, plays on X11 or says why in one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "tests/parts/test_content.h"
#include "tests/platform/audio/test_mp3.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path Program() {
    const char* buildDir = std::getenv("PELMO_BUILD_DIR");
    fs::path dir = buildDir ? fs::path(buildDir) : fs::read_symlink("/proc/self/exe").parent_path() / "../..";
    return fs::absolute(dir / "pelmo").lexically_normal();
}

struct Outcome {
    bool exited = false;  // by itself, not by a signal
    int code = -1;        // exit code, or the signal that ended it
    std::string err;      // what it wrote on standard error (when it went to a file)
    double seconds = 0;   // how long it ran
};

// Runs the program in dir. env: "NAME=value" sets, "-NAME" unsets. stderrFd: where standard error
// goes (-1: dir/err.txt, read back into the outcome). during(pid) runs while it runs; the program
// is killed after 60 s.
Outcome RunProgram(const fs::path& dir, const std::vector<std::string>& env,
                   const std::function<void(pid_t)>& during = nullptr, int stderrFd = -1,
                   rlim_t addressSpace = RLIM_INFINITY, rlim_t fileSize = RLIM_INFINITY) {
    Outcome out;
    std::string program = Program().string(), errFile = (dir / "err.txt").string();
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        rlimit limit{addressSpace, addressSpace};
        if (addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        rlimit fileLimit{fileSize, fileSize};
        signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it
        if (fileSize != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &fileLimit) != 0) _exit(125);
        for (const std::string& e : env) {
            if (e[0] == '-') {
                unsetenv(e.c_str() + 1);
            } else {
                size_t eq = e.find('=');
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        int err = stderrFd >= 0 ? stderrFd : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (during) during(pid);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() - start > std::chrono::seconds(60)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.exited = WIFEXITED(status);
    out.code = out.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    if (stderrFd < 0) {
        std::ifstream in(errFile);
        std::stringstream text;
        text << in.rdbuf();
        out.err = text.str();
    }
    return out;
}

// A fresh working directory, removed at the end; with the demo's test content when asked.
struct WorkDir {
    fs::path path;
    explicit WorkDir(bool content) {
        path = fs::temp_directory_path() / ("pelmo_process_" + std::to_string(getpid()) + "_" +
                                            std::to_string(Clock::now().time_since_epoch().count()));
        fs::create_directories(path);
        if (content) {
            WriteDemoData(path.string());
            WriteTestMp3((path / "data" / "valdrin.mp3").string(), 1.0);
        }
    }
    ~WorkDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Waits (up to 10 s) until the process catches the signal, read from /proc/<pid>/status. Until
// then the dynamic loader is still at work, which takes longer than any fixed delay on a loaded
// machine, and no code of the program could see the signal.
void WaitUntilCaught(pid_t pid, int signal) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            if (mask & (1ull << (signal - 1))) return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The program's audio written to a file by SDL's disk driver (in real time), so that a test can
// tell when the music starts: the demo starts it once loading is done.
std::vector<std::string> HeardAudio(const fs::path& file) {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file.string()};
}

// Whether the process has ended (it is left to be waited for).
bool Ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Waits (up to 30 s, or until the process ends) until its music is heard: a sample other than
// silence in what its audio device wrote to file.
bool WaitUntilHeard(pid_t pid, const fs::path& file) {
    auto until = Clock::now() + std::chrono::seconds(30);
    std::ifstream in;
    while (Clock::now() < until && !Ended(pid)) {
        if (!in.is_open()) in.open(file, std::ios::binary);
        int16_t samples[2048];
        while (in.is_open() && in.read(reinterpret_cast<char*>(samples), sizeof samples).gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount() / 2; ++i)
                if (samples[i] != 0) return true;
        }
        in.clear();  // at the end for now; the device goes on writing
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Opens of the data files (the directory itself and the music left out), seen through inotify:
// set up before the program starts, so that none is missed.
class DataFileOpens {
public:
    explicit DataFileOpens(const fs::path& dataDir) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0 && inotify_add_watch(fd, dataDir.c_str(), IN_OPEN) < 0) {
            close(fd);
            fd = -1;
        }
    }
    ~DataFileOpens() {
        if (fd >= 0) close(fd);
    }
    DataFileOpens(const DataFileOpens&) = delete;
    DataFileOpens& operator=(const DataFileOpens&) = delete;

    // Waits (up to 30 s, or until the process ends) until the program opens a data file: it is
    // loading.
    bool WaitUntilLoading(pid_t pid) {
        auto until = Clock::now() + std::chrono::seconds(30);
        alignas(inotify_event) char buffer[4096];
        while (fd >= 0 && Clock::now() < until && !Ended(pid)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            ssize_t n = read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                std::string name = event->len ? event->name : "";
                if (!(event->mask & IN_ISDIR) && !name.empty() && name != "valdrin.mp3") return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd = -1;
};

TEST(PelmoProcess, ClosingSignalsEndItWithZeroAtEveryStage) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    WorkDir work(true);
    enum Stage { kCaught, kLoading, kPlaying };
    const char* const stageNames[] = {"caught", "loading", "playing"};
    struct Case {
        int signal;
        // The moment the program catches the signal (start-up: SDL and the window), its first
        // data file opened (loading), or its music heard (playing); then afterMs more.
        Stage stage;
        int afterMs;
    } cases[] = {{SIGTERM, kCaught, 0},  {SIGINT, kCaught, 0},  {SIGHUP, kCaught, 10},  {SIGQUIT, kCaught, 20},
                 {SIGTERM, kLoading, 0}, {SIGHUP, kPlaying, 0}, {SIGQUIT, kPlaying, 0}, {SIGINT, kPlaying, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + stageNames[c.stage] + " + " + std::to_string(c.afterMs) +
                     " ms");
        fs::path audio = work.path / "audio.raw";
        fs::remove(audio);
        std::vector<std::string> env = kHeadless;
        for (const std::string& e : HeardAudio(audio)) env.push_back(e);
        DataFileOpens opens(work.path / "data");
        Outcome o = RunProgram(work.path, env, [&](pid_t pid) {
            WaitUntilCaught(pid, c.signal);
            if (c.stage == kLoading) {
                EXPECT_TRUE(opens.WaitUntilLoading(pid)) << "no data file opened";
            }
            if (c.stage == kPlaying) {
                EXPECT_TRUE(WaitUntilHeard(pid, audio)) << "no music heard";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
            kill(pid, c.signal);
        });
        EXPECT_TRUE(o.exited) << "ended by signal " << o.code;
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_LT(o.seconds, 20.0) << "closed at once, not at the end of the demo";
        EXPECT_EQ(o.err.find("Generic application error"), std::string::npos) << o.err;
    }
}

// Under a limit on its address space the program either plays or fails with its message boxes,
// and ends with 0 either way (closed by SIGTERM once its music is heard, when it plays): out of
// memory while loading is never a crash, neither in its own code nor in Mesa's software renderer.
TEST(PelmoProcess, AnAddressSpaceLimitNeverCrashesIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit in a limited address space";
#else
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    WorkDir work(true);
    for (rlim_t megabytes : {200, 300, 450, 600, 800, 1000, 1500}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        fs::path audio = work.path / "audio.raw";
        fs::remove(audio);
        std::vector<std::string> env = kHeadless;
        for (const std::string& e : HeardAudio(audio)) env.push_back(e);
        Outcome o = RunProgram(
            work.path, env,
            [&](pid_t pid) {
                WaitUntilCaught(pid, SIGTERM);
                // It fails by itself, or plays (its music heard) and is closed then.
                if (WaitUntilHeard(pid, audio) || !Ended(pid)) kill(pid, SIGTERM);
            },
            -1, megabytes * 1000000);
        EXPECT_TRUE(o.exited) << "ended by signal " << o.code << "\n" << o.err;
        EXPECT_EQ(o.code, 0) << o.err;
    }
#endif
}

// Under a limit on the size of the files it writes (ulimit -f) a write past it fails instead of
// ending the program: it plays and ends with 0 when closed, and log.txt, written over an earlier
// longer one, holds the start of the new trace, never the old one's end after it.
TEST(PelmoProcess, AFileSizeLimitFailsAWriteAndLeavesNoMixedLog) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    WorkDir work(true);
    std::string stale;
    for (int i = 0; i < 20000; ++i) stale += "a line of an earlier trace\n";
    { std::ofstream(work.path / "log.txt") << stale; }
    const rlim_t limit = 1024;
    Outcome o = RunProgram(
        work.path, kHeadless,
        [&](pid_t pid) {
            WaitUntilCaught(pid, SIGTERM);
            for (int i = 0; i < 300; ++i) {
                siginfo_t info{};
                if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, SIGTERM);
        },
        -1, RLIM_INFINITY, limit);
    EXPECT_TRUE(o.exited) << "ended by signal " << o.code << "\n" << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
    std::ifstream in(work.path / "log.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_LE(text.str().size(), limit);
    EXPECT_EQ(text.str().find("an earlier trace"), std::string::npos) << "the old trace's end is left";
}

TEST(PelmoProcess, AClosedStandardErrorDoesNotEndIt) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    WorkDir work(false);  // no data: every message goes to standard error
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads: every write fails with EPIPE (or SIGPIPE, were it not ignored)
    Outcome o = RunProgram(work.path, kHeadless, nullptr, fds[1]);
    close(fds[1]);
    EXPECT_TRUE(o.exited) << "ended by signal " << o.code;
    EXPECT_EQ(o.code, 0);
}

// With a session's runtime folder, as a desktop login has one, and without (a console, ssh, a
// container): no line of a library's before the program's one (libwayland, probed by SDL, would
// say that XDG_RUNTIME_DIR is invalid).
TEST(PelmoProcess, NoDisplayAtAllIsSaidInOneLine) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    WorkDir work(true);
    fs::permissions(work.path, fs::perms::owner_all, fs::perm_options::replace);
    for (std::string runtime : {"XDG_RUNTIME_DIR=" + work.path.string(), std::string("-XDG_RUNTIME_DIR")}) {
        SCOPED_TRACE(runtime);
        Outcome o = RunProgram(work.path,
                               {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy", runtime});
        EXPECT_TRUE(o.exited);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.err.find("pelmo: no display"), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_LT(o.seconds, 10.0) << "nothing played";
    }
}

// An X server of its own, where Xvfb is installed.
class XServer {
public:
    explicit XServer(int width = 1024, int height = 768) {
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // The server takes the first free display number and writes it to the pipe: numbers made
        // up here would meet another test's server now and then (tests run in parallel).
        int numberPipe[2];
        if (pipe(numberPipe) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(numberPipe[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        std::string text;
        pollfd wait{numberPipe[0], POLLIN, 0};
        while (text.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0) {
            char chunk[16];
            ssize_t n = read(numberPipe[0], chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, size_t(n));
        }
        close(numberPipe[0]);
        if (text.find('\n') == std::string::npos) return;  // no server: display stays null
        number = std::atoi(text.c_str());
        display = XOpenDisplay(Name().c_str());
    }
    ~XServer() {
        Disconnect();
        Stop();
    }
    // Closes the test's own connection (before Stop: Xlib would end this process on a lost one).
    void Disconnect() {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }
    // Ends the server (its clients lose their connection).
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    // Waits up to 20 s for the window titled title.
    Window Await(const char* title) {
        Window w = 0;
        for (int i = 0; i < 2000 && !w; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            w = Find(title);
        }
        return w;
    }
    std::string Name() const { return ":" + std::to_string(number); }

    // The top-level window titled title, or 0. A window can go between the query and the fetch of
    // its name (the program's short-lived ones), so errors are ignored while looking.
    Window Find(const char* title) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Window root = DefaultRootWindow(display), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name) {
                    if (std::strcmp(name, title) == 0) found = children[i];
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        return found;
    }

    Display* display = nullptr;
    pid_t pid = -1;
    int number = 0;
};

bool HaveXvfb() { return std::system("command -v Xvfb > /dev/null 2>&1") == 0; }

// LeakSanitizer told of what SDL's video keeps on X (tests/app/sdl_desktop.supp), without its list
// of the suppressions used (standard error is checked).
std::string XSessionLeakOptions() {
    return "LSAN_OPTIONS=suppressions=" + fs::absolute("tests/app/sdl_desktop.supp").string() + ":print_suppressions=0";
}

// The program's environment on the server, without a sound card, more added.
std::vector<std::string> OnXServer(const XServer& x, std::vector<std::string> more = {}) {
    std::vector<std::string> env = {"DISPLAY=" + x.Name(), "-SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy",
                                    XSessionLeakOptions()};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

TEST(PelmoProcess, AWindowDestroyedByAnotherClientEndsItWithZero) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    XServer x;
    if (!x.display) GTEST_SKIP() << "Xvfb did not start";
    WorkDir work(true);
    bool destroyed = false;
    fs::path audio = work.path / "audio.raw";
    std::vector<std::string> env = {"DISPLAY=" + x.Name(), "-SDL_VIDEODRIVER", XSessionLeakOptions()};
    for (const std::string& e : HeardAudio(audio)) env.push_back(e);
    Outcome o = RunProgram(work.path, env, [&](pid_t pid) {
        Window w = 0;
        for (int i = 0; i < 1000 && !w; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            w = x.Find("pelmo window");
        }
        if (!w) return;
        EXPECT_TRUE(WaitUntilHeard(pid, audio)) << "no music heard";  // playing
        XDestroyWindow(x.display, w);
        XSync(x.display, False);
        destroyed = true;
    });
    ASSERT_TRUE(destroyed) << "the window was never found\n" << o.err;
    EXPECT_TRUE(o.exited) << "ended by signal " << o.code;
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err.find("X Error"), std::string::npos) << o.err;
    EXPECT_LT(o.seconds, 20.0);
}

// The connection to the X server lost while playing: the client killed (as `xdotool windowkill`
// and xkill do) or the server gone. The program closes as the window's close command does: code 0,
// the one line, no crash; three times each, the end coming at another point of a frame each time.
TEST(PelmoProcess, ALostConnectionToTheXServerEndsItWithZeroAndOneLine) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    WorkDir work(true);
    for (bool serverGone : {false, true}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(serverGone ? "the server gone" : "the client killed") + ", run " +
                         std::to_string(run + 1));
            XServer x;
            if (!x.display) GTEST_SKIP() << "Xvfb did not start";
            bool ended = false;
            Outcome o = RunProgram(work.path, OnXServer(x), [&](pid_t) {
                Window w = x.Await("pelmo window");
                if (!w) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1000 + 137 * run));
                if (serverGone) {
                    x.Disconnect();
                    x.Stop();
                } else {
                    XKillClient(x.display, w);
                    XSync(x.display, False);
                }
                ended = true;
            });
            ASSERT_TRUE(ended) << "the window was never found\n" << o.err;
            EXPECT_TRUE(o.exited) << "ended by signal " << o.code << "\n" << o.err;
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_EQ(o.err, "pelmo: the connection to the X server " + x.Name() + " was lost; closing\n");
            EXPECT_LT(o.seconds, 30.0);
        }
    }
}

// The window's size once it is shown and stays (the program sizes it after making it).
bool SettledSize(Display* display, Window w, int* width, int* height) {
    int lastWidth = -1, lastHeight = -1;
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable) {
            if (a.width == lastWidth && a.height == lastHeight) {
                *width = a.width, *height = a.height;
                return true;
            }
            lastWidth = a.width, lastHeight = a.height;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// PELMO_SCALE on a 1600 x 1200 screen (all of it usable: no window manager reserves any): the
// largest factor that fits, with a line when it is less than asked; a value outside 1-8 is said
// and ignored.
TEST(PelmoProcess, TheWindowForPelmoScaleFitsTheScreen) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* scale;
        int width, height;
        std::string err;
    } cases[] = {
        {"2", 1280, 960, ""},
        {"3", 1280, 960,
         "pelmo: a window 3 times 640 x 480 does not fit the screen's usable area (1600 x 1200): the window is 2 "
         "times (1280 x 960)\n"},
        {"9", 640, 480,
         "pelmo: PELMO_SCALE must be a whole number from 1 to 8: \"9\" is ignored, the window is 1 times the "
         "picture's size\n"},
    };
    XServer x(1600, 1200);
    if (!x.display) GTEST_SKIP() << "Xvfb did not start";
    WorkDir work(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PELMO_SCALE=") + c.scale);
        int width = 0, height = 0;
        Outcome o = RunProgram(work.path, OnXServer(x, {std::string("PELMO_SCALE=") + c.scale}), [&](pid_t pid) {
            Window w = x.Await("pelmo window");
            if (w) SettledSize(x.display, w, &width, &height);
            kill(pid, SIGTERM);
        });
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(o.err, c.err);
    }
}

// Where the picture is in a frame read from the window: the box of its pixels that are not black,
// and whether any pixel outside the box a window of that size has for 4:3 is not black.
struct PictureInWindow {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left: nothing but black
    bool barsBlack = true;
};

PictureInWindow FindPicture(Display* display, Window w, int width, int height, const int fit[4]) {
    PictureInWindow found;
    found.left = width, found.top = height;
    XImage* image = XGetImage(display, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return PictureInWindow{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            bool dark = ((p >> 16) & 0xFF) <= 16 && ((p >> 8) & 0xFF) <= 16 && (p & 0xFF) <= 16;
            if (dark) continue;
            found.left = std::min(found.left, x), found.right = std::max(found.right, x);
            found.top = std::min(found.top, y), found.bottom = std::max(found.bottom, y);
            // One pixel of slack at the picture's edges (its size is rounded to whole pixels).
            bool inside = x >= fit[0] - 1 && x <= fit[0] + fit[2] && y >= fit[1] - 1 && y <= fit[1] + fit[3];
            if (!inside) found.barsBlack = false;
        }
    }
    XDestroyImage(image);
    return found;
}

// A window resized wider and then taller than 4:3: the picture (the bundled content's opening
// landscape, its ground and sky reaching every edge of the picture) keeps its aspect, centred,
// filling its 4:3 place edge to edge, with black bars beside it or above and below it. Read from
// the window on the X server as a person would see it.
TEST(PelmoProcess, AResizedWindowShowsThePictureUndistortedBetweenBlackBars) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    fs::path generator = Program().parent_path() / "pelmo-make-content";
    if (!fs::exists(generator)) GTEST_SKIP() << generator << " not built";
    WorkDir work(false);
    ASSERT_EQ(std::system(("cd '" + work.path.string() + "' && '" + generator.string() + "' > /dev/null").c_str()), 0);
    XServer x;
    if (!x.display) GTEST_SKIP() << "Xvfb did not start";
    struct Size {
        int width, height;
        int fit[4];  // the picture's place: left, top, width, height
        PictureInWindow seen;
    } sizes[] = {{1000, 400, {233, 0, 533, 400}, {}}, {500, 700, {0, 162, 500, 375}, {}}};
    Outcome o = RunProgram(work.path, OnXServer(x), [&](pid_t pid) {
        Window w = x.Await("pelmo window");
        // Shown at its own size first: a size asked for before the program has shown its window
        // can be replaced by the program's own as it shows it.
        int shownWidth = 0, shownHeight = 0;
        if (w && !SettledSize(x.display, w, &shownWidth, &shownHeight)) w = 0;
        for (Size& size : sizes) {
            if (!w) break;
            // At the screen's corner: a window reaching past the screen cannot be read whole.
            XMoveResizeWindow(x.display, w, 0, 0, unsigned(size.width), unsigned(size.height));
            XSync(x.display, False);
            // Until the landscape is up (the demo opens in black) and fills the picture's place.
            for (int i = 0; i < 300; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                XWindowAttributes a{};
                if (!XGetWindowAttributes(x.display, w, &a) || a.width != size.width || a.height != size.height) {
                    continue;  // not there yet (read whole, a smaller window gives no image at all)
                }
                size.seen = FindPicture(x.display, w, size.width, size.height, size.fit);
                const PictureInWindow& s = size.seen;
                if (s.left <= size.fit[0] + 1 && s.top <= size.fit[1] + 1 && s.right >= size.fit[0] + size.fit[2] - 2 &&
                    s.bottom >= size.fit[1] + size.fit[3] - 2)
                    break;
            }
        }
        kill(pid, SIGTERM);
    });
    EXPECT_EQ(o.code, 0) << o.err;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const PictureInWindow& s = size.seen;
        EXPECT_TRUE(s.barsBlack) << "something drawn outside the picture's 4:3 place";
        EXPECT_NEAR(s.left, size.fit[0], 1);
        EXPECT_NEAR(s.top, size.fit[1], 1);
        EXPECT_NEAR(s.right, size.fit[0] + size.fit[2] - 1, 1);
        EXPECT_NEAR(s.bottom, size.fit[1] + size.fit[3] - 1, 1);
    }
}

// ---- Wayland -----------------------------------------------------------------------------------

bool HaveWeston() { return std::system("command -v weston > /dev/null 2>&1") == 0; }

// SDL from 2.30 starts on a compositor without a seat; the program then plays there.
bool SdlNeedsASeat() {
    SDL_version v;
    SDL_GetVersion(&v);
    return SDL_VERSIONNUM(v.major, v.minor, v.patch) < SDL_VERSIONNUM(2, 30, 0);
}

// A Wayland compositor of its own: weston on its headless backend (no seat) or nested in an X
// server as a window (a seat with keyboard and pointer) of width x height, with a runtime folder
// of its own.
class Weston {
public:
    Weston(const std::string& backend, const std::string& xDisplay = "", int width = 1024, int height = 768) {
        runtime = fs::temp_directory_path() / ("pelmo_weston_" + std::to_string(getpid()) + "_" +
                                               std::to_string(Clock::now().time_since_epoch().count()));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> args = {"weston",
                                         "--backend=" + backend + "-backend.so",
                                         "--socket=" + kSocket,
                                         "--no-config",
                                         "--idle-time=0",
                                         "--width=" + std::to_string(width),
                                         "--height=" + std::to_string(height)};
        if (backend == "x11") args.push_back("--use-pixman");  // the compositor leaves llvmpipe to the program
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            if (xDisplay.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", xDisplay.c_str(), 1);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("weston", argv.data());
            _exit(127);
        }
        for (int i = 0; i < 1000 && !running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            running = fs::exists(runtime / kSocket);
        }
    }
    ~Weston() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(runtime, ignored);
    }
    // The program's environment for this compositor (SDL asked for its Wayland driver; what SDL
    // itself leaks on a desktop's drivers is no finding of the sanitizer builds).
    std::vector<std::string> Client() const {
        return {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=" + kSocket, "SDL_VIDEODRIVER=wayland",
                "SDL_AUDIODRIVER=dummy",
                "LSAN_OPTIONS=suppressions=" + fs::absolute("tests/app/sdl_desktop.supp").string()};
    }

    inline static const std::string kSocket = "pelmo-test";
    fs::path runtime;
    pid_t pid = -1;
    bool running = false;
};

// The X server's whole screen as 0xRRGGBB values, row by row; empty when it cannot be read.
std::vector<uint32_t> Screen(Display* display, int width, int height) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

// The rows and columns where a picture of at least half the window's width and height differs
// from the desktop as it was before: rows * columns of the window that are on the output.
struct Region {
    int rows = 0, columns = 0;
};
Region Changed(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, int width, int height) {
    Region r;
    if (before.size() != now.size() || now.size() != size_t(width) * height) return r;
    std::vector<int> rowCount(static_cast<size_t>(height)), columnCount(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (before[size_t(y) * width + x] != now[size_t(y) * width + x])
                ++rowCount[size_t(y)], ++columnCount[size_t(x)];
    for (int n : rowCount) r.rows += n >= 320;
    for (int n : columnCount) r.columns += n >= 240;
    return r;
}

// Weston nested in Xvfb has a seat: the program plays on Wayland itself, in a 640 x 480 window that
// the compositor placed wholly on its output (placed at its first size, 1 x 1, it would mostly lie
// off the output's edge: the output leaves a window of 640 x 480 little room), and SIGTERM ends it
// with code 0.
TEST(PelmoWayland, PlaysInAWindowWhollyOnTheOutput) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    if (!HaveXvfb() || !HaveWeston()) GTEST_SKIP() << "Xvfb or weston is not installed";
    constexpr int kWidth = 720, kHeight = 600;
    XServer x(kWidth, kHeight);
    if (!x.display) GTEST_SKIP() << "Xvfb did not start";
    Weston weston("x11", x.Name(), kWidth, kHeight);
    ASSERT_TRUE(weston.running) << "weston did not start";
    // The desktop drawn (background and panel), and the same twice in a row.
    std::vector<uint32_t> desktop, previous;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        desktop = Screen(x.display, kWidth, kHeight);
        bool drawn = std::count(desktop.begin(), desktop.end(), 0u) < long(desktop.size() / 2);
        if (drawn && desktop == previous) break;
        previous = desktop;
    }
    ASSERT_FALSE(desktop.empty());
    WorkDir work(true);
    std::vector<std::string> env = weston.Client();
    env.push_back("-DISPLAY");  // Wayland alone, no XWayland to fall back on
    Region seen;
    Outcome o = RunProgram(work.path, env, [&](pid_t pid) {
        for (int i = 0; i < 300 && (seen.rows < 480 || seen.columns < 640); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Region r = Changed(desktop, Screen(x.display, kWidth, kHeight), kWidth, kHeight);
            if (r.rows * r.columns > seen.rows * seen.columns) seen = r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // playing
        kill(pid, SIGTERM);
    });
    EXPECT_GE(seen.rows, 480) << "the window is not wholly on the output\n" << o.err;
    EXPECT_GE(seen.columns, 640) << "the window is not wholly on the output\n" << o.err;
    EXPECT_TRUE(o.exited) << "ended by signal " << o.code << "\n" << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
}

// Weston's headless backend offers no seat, on which SDL before 2.30 crashes as it starts: without
// an X display the program says why in one line and ends with 0 at once.
TEST(PelmoWayland, ACompositorWithoutASeatIsSaidInOneLine) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    if (!HaveWeston()) GTEST_SKIP() << "weston is not installed";
    if (!SdlNeedsASeat()) GTEST_SKIP() << "this SDL starts without a seat";
    Weston weston("headless");
    ASSERT_TRUE(weston.running) << "weston did not start";
    WorkDir work(true);
    std::vector<std::string> env = weston.Client();
    env.push_back("-DISPLAY");
    Outcome o = RunProgram(work.path, env);
    EXPECT_TRUE(o.exited) << "ended by signal " << o.code << "\n" << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err.find("pelmo: the Wayland compositor offers no seat"), 0u) << o.err;
    EXPECT_NE(o.err.find("set DISPLAY to play on X11"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_LT(o.seconds, 10.0) << "nothing played";
}

// The same compositor with an X display beside it: the program says so and plays on X11 in its
// window, until SIGTERM ends it with 0.
TEST(PelmoWayland, ACompositorWithoutASeatLeavesItToX11) {
    if (!fs::exists(Program())) GTEST_SKIP() << Program() << " not built";
    if (!HaveXvfb() || !HaveWeston()) GTEST_SKIP() << "Xvfb or weston is not installed";
    if (!SdlNeedsASeat()) GTEST_SKIP() << "this SDL starts without a seat";
    XServer x;
    if (!x.display) GTEST_SKIP() << "Xvfb did not start";
    Weston weston("headless");
    ASSERT_TRUE(weston.running) << "weston did not start";
    WorkDir work(true);
    std::vector<std::string> env = weston.Client();
    env.push_back("DISPLAY=" + x.Name());
    bool shown = false;
    Outcome o = RunProgram(work.path, env, [&](pid_t pid) {
        for (int i = 0; i < 1000 && !shown; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            shown = x.Find("pelmo window") != 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // playing
        kill(pid, SIGTERM);
    });
    EXPECT_TRUE(shown) << "no window on the X server\n" << o.err;
    EXPECT_TRUE(o.exited) << "ended by signal " << o.code << "\n" << o.err;
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("offers no seat (keyboard or pointer), on which SDL"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("playing on X11 (DISPLAY) instead"), std::string::npos) << o.err;
}

}  // namespace
