// pelmo-capture end to end on generated content: exit codes and messages, byte-identical
// repeated captures, frames equal to what the framework presents when driven directly, starting
// at --from equal to reaching that time from 0, the MP4's length, size and sound, captures split
// between processes, the outputs it refuses and Ctrl+C while ffmpeg takes nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_app.h"
#include "tests/tools/capture_test_support.h"
#include "tools/pelmo-capture/capture_run.h"
#include "tools/pelmo-capture/music_span.h"
#include "tools/pelmo-capture/png_writer.h"

namespace fs = std::filesystem;

namespace {

// The build directory: PELMO_BUILD_DIR, else two levels above this test's executable.
std::string BuildDir() {
    const char* dir = std::getenv("PELMO_BUILD_DIR");
    // A variable that is set but empty counts as not set.
    if (dir && *dir) return dir;
    // With an error code read_symlink does not throw. On failure the relative folder build is
    // used.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // The first parent_path drops the file name and the next two go up one folder each, so
    // B/tests/tools/name gives B.
    return ec ? std::string("build") : self.parent_path().parent_path().parent_path().string();
}

// The path is relative if BuildDir is, so a caller that changes PATH or the folder has to make it
// absolute.
std::string CaptureTool() { return BuildDir() + "/pelmo-capture"; }

// One generated data folder for the whole suite (empty path: content could not be made).
class CaptureRun : public ::testing::Test {
protected:
    // Runs once before the first test of this fixture, because generating the content for each
    // test would be repeated work. Any failure leaves dataDir empty, which SetUp turns into a
    // skip.
    static void SetUpTestSuite() {
        UseHeadlessDrivers();
        content = std::make_unique<TempDir>();
        std::string maker = BuildDir() + "/pelmo-make-content";
        if (!fs::exists(maker) || !fs::exists(CaptureTool()) ||
            RunCommand(ShellQuote(maker) + " --out " + ShellQuote(content->path + "/data") + " >/dev/null 2>&1") != 0)
            dataDir.clear();
        else
            dataDir = content->path + "/data";
    }
    // Lets go of the folder when the suite ends and not at program exit.
    static void TearDownTestSuite() { content.reset(); }

    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so the tests can rely on
        // dataDir.
        if (dataDir.empty()) GTEST_SKIP() << "needs " << BuildDir() << "/pelmo-make-content and pelmo-capture";
    }

    // Runs the tool with the generated data; returns its exit code, standard error in log.
    static int Capture(const std::string& args, std::string* log = nullptr) {
        // The shell sends standard error to standard output, so log receives both. args goes into
        // the command as it is, so callers must quote the paths in it.
        std::string out;
        int code =
            RunCommand(ShellQuote(CaptureTool()) + " --data " + ShellQuote(dataDir) + " " + args + " 2>&1", &out);
        if (log) *log = out;
        return code;
    }

    // Static, since GoogleTest makes a new fixture object for each test while the content is
    // shared by all of them.
    static std::unique_ptr<TempDir> content;
    static std::string dataDir;
};
std::unique_ptr<TempDir> CaptureRun::content;
std::string CaptureRun::dataDir;

// Returns the names of all entries, whatever their ending, so leftovers of any kind show up too.
// They are sorted because a directory is read in no set order. A missing folder throws.
std::vector<std::string> PngFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Needs no generated content, because these arguments are refused before any is used. A refusal
// must give exit code 1, the reason and the usage text.
TEST(CaptureCommandLine, BadArgumentsExitWithUsage) {
    if (!fs::exists(CaptureTool())) GTEST_SKIP() << "pelmo-capture not built";
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"", "nothing to write"},
        {"--frames /tmp/x --fps fast", "--fps takes a whole number"},
        {"--frames /tmp/x --from 190", "--from must lie"},
        {"--bogus", "unknown argument '--bogus'"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunCommand(ShellQuote(CaptureTool()) + " " + c.args + " 2>&1", &out), 1) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("usage: "), std::string::npos) << out;
    }
    std::string out;
    // Standard error is not redirected here, so the help text has to arrive on standard output,
    // and the exit code is 0.
    EXPECT_EQ(RunCommand(ShellQuote(CaptureTool()) + " --help", &out), 0);
    EXPECT_NE(out.find("--video FILE"), std::string::npos);
}

TEST(CaptureCommandLine, MissingFfmpegOrDataIsAClearError) {
    if (!fs::exists(CaptureTool())) GTEST_SKIP() << "pelmo-capture not built";
    TempDir dir;
    std::string out;
    // The changed PATH holds for this one command. The tool is named by an absolute path, which
    // the shell runs without searching PATH.
    EXPECT_EQ(RunCommand("PATH=/nonexistent " + ShellQuote(fs::absolute(CaptureTool()).string()) + " --video " +
                             ShellQuote(dir.path + "/v.mp4") + " 2>&1",
                         &out),
              1);
    EXPECT_NE(out.find("--video needs the ffmpeg command-line tool"), std::string::npos) << out;
    // A failed check must not leave an empty video behind.
    EXPECT_FALSE(fs::exists(dir.path + "/v.mp4"));

    out.clear();
    EXPECT_EQ(RunCommand(ShellQuote(CaptureTool()) + " --frames " + ShellQuote(dir.path + "/f") + " --data " +
                             ShellQuote(dir.path + "/nothing") + " 2>&1",
                         &out),
              1);
    EXPECT_NE(out.find("the data folder " + dir.path + "/nothing does not exist"), std::string::npos) << out;
}

TEST_F(CaptureRun, ADemoThatCannotStartFailsWithoutFrames) {
    // A data folder without the music: the demo reports its start-up failure.
    TempDir dir;
    fs::create_directory(dir.path + "/data");
    for (const auto& entry : fs::directory_iterator(dataDir))
        if (entry.path().filename() != "valdrin.mp3")
            fs::create_symlink(entry.path(), fs::path(dir.path) / "data" / entry.path().filename());
    std::string out;
    int code = RunCommand(ShellQuote(CaptureTool()) + " --data " + ShellQuote(dir.path + "/data") + " --frames " +
                              ShellQuote(dir.path + "/f") + " --from 10 --to 10.1 2>&1",
                          &out);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("the demo could not start"), std::string::npos) << out;
    EXPECT_TRUE(PngFiles(dir.path + "/f").empty());
    const std::string said = "the scene reader's log is ";  // kept in the capture's own folder
    if (size_t at = out.find(said); at != std::string::npos) {
        fs::path folder = fs::path(out.substr(at + said.size(), out.find('\n', at) - at - said.size())).parent_path();
        std::error_code ignored;
        if (folder.filename().string().rfind("pelmo-capture-", 0) == 0) fs::remove_all(folder, ignored);
    }
}

// A data folder named data beside a user's own log.txt, given from its parent and from elsewhere:
// the reader's trace goes to the capture's own temporary folder, never beside the data nor into
// the working folder; when the demo cannot start, the trace is kept there and its path said.
TEST_F(CaptureRun, TheReadersTraceNeverReplacesAUsersLog) {
    TempDir dir, elsewhere;
    fs::create_directory(dir.path + "/data");
    for (const auto& entry : fs::directory_iterator(dataDir))
        fs::create_symlink(entry.path(), fs::path(dir.path) / "data" / entry.path().filename());
    const std::string notes = "a user's notes\n";
    { std::ofstream(dir.path + "/log.txt") << notes; }
    struct Case {
        std::string workIn, data;
    } cases[] = {{dir.path, "data"}, {elsewhere.path, dir.path + "/data"}};
    for (const Case& c : cases) {
        std::string frames = elsewhere.path + "/frames", out;
        fs::remove_all(frames);
        ASSERT_EQ(RunCommand("cd " + ShellQuote(c.workIn) + " && " + ShellQuote(CaptureTool()) + " --data " +
                                 ShellQuote(c.data) + " --frames " + ShellQuote(frames) + " --from 10 --to 10.05 2>&1",
                             &out),
                  0)
            << out;
        std::vector<uint8_t> kept = ReadFileBytes(dir.path + "/log.txt");
        EXPECT_TRUE(std::string(kept.begin(), kept.end()) == notes) << "replaced, working in " << c.workIn;
        EXPECT_FALSE(fs::exists(elsewhere.path + "/log.txt"));
    }

    // Without the music the demo cannot start: the trace is kept in the capture's own folder.
    fs::remove(dir.path + "/data/valdrin.mp3");
    std::string out;
    EXPECT_EQ(RunCommand("cd " + ShellQuote(dir.path) + " && " + ShellQuote(CaptureTool()) + " --data data --frames " +
                             ShellQuote(elsewhere.path + "/f") + " --from 10 --to 10.05 2>&1",
                         &out),
              1);
    const std::string said = "the scene reader's log is ";
    size_t at = out.find(said);
    ASSERT_NE(at, std::string::npos) << out;
    fs::path trace = out.substr(at + said.size(), out.find('\n', at) - at - said.size());
    EXPECT_EQ(trace.filename(), "log.txt");
    EXPECT_NE(trace.parent_path(), fs::path(dir.path));
    EXPECT_GT(fs::file_size(trace), 1000u) << trace;
    std::vector<uint8_t> kept = ReadFileBytes(dir.path + "/log.txt");
    EXPECT_TRUE(std::string(kept.begin(), kept.end()) == notes) << "replaced";
    ASSERT_EQ(trace.parent_path().filename().string().rfind("pelmo-capture-", 0), 0u) << trace;
    std::error_code ignored;
    fs::remove_all(trace.parent_path(), ignored);
}

// Two separate runs with the same arguments must write the same bytes, so nothing in a frame may
// depend on real time or on chance.
TEST_F(CaptureRun, RepeatedCapturesGiveIdenticalFiles) {
    TempDir out;
    std::string a = out.path + "/a", b = out.path + "/b", log;
    // Across the end of the terrain part and a white flash of the road part.
    ASSERT_EQ(Capture("--frames " + ShellQuote(a) + " --fps 10 --from 77.4 --to 77.8", &log), 0) << log;
    ASSERT_EQ(Capture("--frames " + ShellQuote(b) + " --fps 10 --from 77.4 --to 77.8", &log), 0) << log;
    std::vector<std::string> names = PngFiles(a);
    // 0.4 s at 10 fps gives four frames, at 77.4, 77.5, 77.6 and 77.7. The one at 77.8 belongs to
    // the next span.
    ASSERT_EQ(names, (std::vector<std::string>{"frame_000000.png", "frame_000001.png", "frame_000002.png",
                                               "frame_000003.png"}));
    ASSERT_EQ(PngFiles(b), names);
    for (const std::string& name : names) {
        std::vector<uint8_t> first = ReadFileBytes(a + "/" + name);
        // Two unreadable or empty files would compare equal, so the content is checked first.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, ReadFileBytes(b + "/" + name)) << name;
    }
    EXPECT_NE(log.find("4/4 frames"), std::string::npos) << log;
}

// The frame the framework presents at each of the given times, with DemoApp driven directly.
class ScriptedClock : public FrameClock {
public:
    // presented points to the caller's counter, which must outlive the clock. times needs at least
    // one entry.
    ScriptedClock(std::vector<double> times, const uint64_t* presented)
        : times(std::move(times)), presented(presented) {}
    // Starting, stopping and resuming change nothing, because time moves on only when a frame has
    // been presented.
    void Start() override {}
    void Stop() override {}
    void Resume() override {}
    // Every call made while one frame is drawn returns the same time. After the last frame the
    // index stays on the last entry, so a late call does not read past the list.
    double Seconds() override { return times[std::min<size_t>(*presented, times.size() - 1)]; }

private:
    std::vector<double> times;
    const uint64_t* presented;
};

// Runs DemoApp in this process and returns one picture for each given time. onPresent copies the
// picture and then raises the counter, which moves ScriptedClock on to the next time.
std::vector<RgbImage> DrawDirectly(const std::string& dataDir, const std::vector<double>& times) {
    std::vector<RgbImage> frames;
    fs::path previous = fs::current_path();
    // The app is told no data folder, so the working directory is set to the one that contains it.
    // This affects the whole process and is undone at the end.
    fs::current_path(fs::path(dataDir).parent_path());
    {
        // Declared before app, so it is still there while the app and its clock are being
        // destroyed.
        uint64_t presented = 0;
        DemoApp app;
        app.SetClock(std::make_unique<ScriptedClock>(times, &presented));
        // Run ends after as many frames as there are times.
        app.frameLimit = times.size();
        app.onPresent = [&](IDirect3DDevice8* device) {
            UINT w = app.backBufferDesc.Width, h = app.backBufferDesc.Height;
            IDirect3DSurface8* surface = nullptr;
            RgbImage image;
            // If a step fails the picture stays empty but is still added, so the list keeps its
            // order and the comparison with the capture fails.
            if (SUCCEEDED(device->CreateImageSurface(w, h, D3DFMT_A8R8G8B8, &surface))) {
                D3DLOCKED_RECT locked{};
                if (SUCCEEDED(device->GetFrontBuffer(surface)) &&
                    SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                    image.width = w;
                    image.height = h;
                    image.rgb.resize(size_t(w) * h * 3);
                    for (UINT y = 0; y < h; ++y)
                        for (UINT x = 0; x < w; ++x) {
                            // Rows are found through Pitch, which can be larger than w * 4.
                            // D3DFMT_A8R8G8B8 lies in memory as B, G, R, A, so the copy reverses
                            // the three colour bytes.
                            const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
                            uint8_t* q = &image.rgb[(size_t(y) * w + x) * 3];
                            q[0] = p[2];
                            q[1] = p[1];
                            q[2] = p[0];
                        }
                    surface->UnlockRect();
                }
                // The surface is released whether or not it could be locked, while the unlock
                // above belongs to a successful lock.
                surface->Release();
            }
            frames.push_back(std::move(image));
            // Raised only after the picture has been copied, and the clock then gives the next
            // frame's time.
            ++presented;
        };
        // If Create fails the list stays empty, which the caller sees as a wrong count.
        if (SUCCEEDED(app.Create(nullptr))) app.Run();
    }
    fs::current_path(previous);
    return frames;
}

// DrawDirectly in a child process, which hands the frames back through a pipe and ends with
// _exit. The OpenGL stack loads and unloads libraries with thread-local data, after which the leak
// checker's exit scan of this process cannot run safely; the child skips that scan, and the
// capture tool's own runs are checked whole.
std::vector<RgbImage> DrawDirectlyInChild(const std::string& dataDir, const std::vector<double>& times) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (child == 0) {
        ::close(fds[0]);
        std::vector<RgbImage> frames = DrawDirectly(dataDir, times);
        // write may take fewer bytes than it was given, so it is repeated until all are out. On an
        // error the child leaves with code 1, and the parent then drops everything it received.
        auto put = [&](const void* data, size_t bytes) {
            const char* p = static_cast<const char*>(data);
            while (bytes > 0) {
                ssize_t n = ::write(fds[1], p, bytes);
                if (n <= 0) ::_exit(1);
                p += n;
                bytes -= size_t(n);
            }
        };
        for (const RgbImage& frame : frames) {
            // Each frame goes out as width and height, four bytes each, followed by width * height
            // * 3 bytes of pixels. No frame count is sent: the end of the pipe ends the list.
            uint32_t header[2] = {frame.width, frame.height};
            put(header, sizeof header);
            put(frame.rgb.data(), frame.rgb.size());
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    // read returns 0 only when every write end is closed, so the parent had to close its own
    // first. All data is read before waitpid, because a child blocked on a full pipe would not
    // exit. A read broken off by a signal is tried again.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<RgbImage> frames;
    // A child that crashed or reported an error gives no frames at all, even if some had arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return frames;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        RgbImage frame;
        // Copied byte by byte because the header can start at any offset in the string, where
        // reading it through an integer pointer would not be allowed.
        std::memcpy(&frame.width, bytes.data() + at, 4);
        std::memcpy(&frame.height, bytes.data() + at + 4, 4);
        at += 8;
        size_t size = size_t(frame.width) * frame.height * 3;
        // An incomplete last frame is left out, so the read below stays inside the received data.
        if (at + size > bytes.size()) break;
        frame.rgb.assign(bytes.begin() + at, bytes.begin() + at + size);
        at += size;
        frames.push_back(std::move(frame));
    }
    return frames;
}

TEST_F(CaptureRun, FramesEqualWhatTheFrameworkPresentsAndDoNotDependOnWhereTheCaptureStarted) {
    TempDir out;
    std::string whole = out.path + "/whole", log;
    // One frame a second over the whole demo: every part, every window boundary region.
    ASSERT_EQ(Capture("--frames " + ShellQuote(whole) + " --fps 1", &log), 0) << log;
    // At 1 fps the frame number equals the time in seconds, from 0 to 187. This is why a time can
    // serve as the file number below.
    ASSERT_EQ(PngFiles(whole).size(), 188u);

    // These times are far apart, while the capture goes on second by second. Equal pictures
    // therefore show that a frame depends on its time and not on the steps that led there.
    const std::vector<double> times = {0, 40, 78, 98, 130, 159, 160, 166, 170, 177, 184, 187};
    std::vector<RgbImage> direct = DrawDirectlyInChild(dataDir, times);
    ASSERT_EQ(direct.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        RgbImage captured;
        ASSERT_TRUE(ReadPngRgb(FramePngPath(whole, uint64_t(times[i])), captured)) << times[i];
        ASSERT_EQ(captured.width, 640u);
        ASSERT_EQ(captured.height, 480u);
        // Compared inside EXPECT_TRUE, so a mismatch does not print whole pictures.
        EXPECT_TRUE(captured.rgb == direct[i].rgb) << "frame at t = " << times[i];
    }

    // Starting at t gives the frame that reaching t from 0 gives, byte for byte.
    for (double t : {98.0, 166.0}) {
        std::string single = out.path + "/from" + std::to_string(int(t));
        // One second at 1 fps is a single frame. Numbers count from the start of the capture, so
        // the frame at t = 98 is frame_000000.png here and frame_000098.png in the whole run.
        ASSERT_EQ(Capture("--frames " + ShellQuote(single) + " --fps 1 --from " + std::to_string(t) + " --to " +
                              std::to_string(t + 1),
                          &log),
                  0)
            << log;
        EXPECT_EQ(ReadFileBytes(single + "/frame_000000.png"), ReadFileBytes(FramePngPath(whole, uint64_t(t))))
            << "t = " << t;
    }
}

// The video's sound is the music as the program's decoder gives it, from `from` on for
// `seconds`, with no shift (through AAC, compared where it keeps the waveform).
void ExpectTheMusicUnshifted(const std::string& video, const std::string& dataDir, double from, double seconds) {
    // Decodes the sound to interleaved 16-bit stereo, four bytes for each pair of samples.
    std::string pcm;
    RunCommand("ffmpeg -v error -i " + ShellQuote(video) + " -map 0:a -f s16le -ac 2 - 2>/dev/null", &pcm);
    // Asks for two seconds of sound. The comparison below reaches up to (44100 + 11025 + 2205) =
    // 57330 stereo frames, well inside the 88200 required here.
    ASSERT_GE(pcm.size(), size_t(44100) * 4 * 2);
    std::vector<int16_t> encoded(pcm.size() / 2);
    std::memcpy(encoded.data(), pcm.data(), encoded.size() * 2);
    MusicSpan span;
    std::string error;
    ASSERT_TRUE(span.Open(dataDir + "/valdrin.mp3", from, seconds, error)) << error;
    std::vector<int16_t> music(size_t(span.TotalFrames()) * 2);
    // Read may give less than asked, so it is called until the span is full. Nothing is left to
    // ask for then, it returns 0 and the loop ends.
    for (size_t done = 0; size_t n = span.Read(music.data() + done * 2, span.TotalFrames() - done);) done += n;
    double energy = 0;
    for (size_t i = 0; i < music.size(); ++i) energy += double(music[i]) * music[i];
    // Silence would fit at every shift and prove nothing, so the music needs a minimum loudness.
    EXPECT_GT(std::sqrt(energy / music.size()), 100.0);  // not silence
    ASSERT_GE(encoded.size(), music.size()) << "the sound covers the span";
    // Left channel, a quarter second from 1 s into the span, against the music shifted by up to
    // 50 ms: the difference is smallest unshifted.
    auto squaredDifference = [&](int lag) {
        double sum = 0;
        // 11025 samples are a quarter of a second. With a shift of -2205 the lowest index is
        // 41895, so the music is not read before its start.
        for (size_t i = 44100; i < 44100 + 11025; ++i) {
            double d = double(encoded[2 * i]) - music[2 * (i + lag)];
            sum += d * d;
        }
        return sum;
    };
    int bestLag = 0;
    double best = squaredDifference(0);
    for (int lag = -2205; lag <= 2205; ++lag) {
        double d = squaredDifference(lag);
        // Only a strictly smaller difference replaces the best one, so a tie keeps the shift of 0
        // it began with.
        if (d < best) best = d, bestLag = lag;
    }
    EXPECT_EQ(bestLag, 0);
    // AAC keeps the waveform only below a few kHz: the music's noise (hats, snares) comes back with
    // its spectrum but not its samples, so the full-band difference runs from under 1 % to over 6 %
    // of the signal depending on where the span falls on the coder's frames. Sums of 8 samples
    // (below about 2.7 kHz) over the whole span, both channels, differ by about 0.3 %; two samples
    // of shift, swapped channels or a lost chunk of sound go over 1 %.
    double lowDifference = 0, lowSignal = 0;
    // 2205 stereo frames, 50 ms, are left out at either end. music.size() / 2 is the length in
    // stereo frames, and a last block of fewer than 8 is dropped.
    for (size_t i = 2205; i + 8 <= music.size() / 2 - 2205; i += 8)
        for (size_t c = 0; c < 2; ++c) {
            double a = 0, b = 0;
            for (size_t k = i; k < i + 8; ++k) a += encoded[2 * k + c], b += music[2 * k + c];
            lowDifference += (a - b) * (a - b);
            lowSignal += b * b;
        }
    // Both sums are of squares, so the limit is one percent of the signal's energy.
    EXPECT_LT(lowDifference, 0.01 * lowSignal);
}

TEST_F(CaptureRun, VideoHasTheSpansLengthSizeAndSound) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    TempDir out;
    // The folder sub does not exist yet, so the capture has to create it.
    std::string video = out.path + "/sub/demo.mp4", frames = out.path + "/frames", log;
    // 2.5 s at 24 fps over the road part's flashes, frames written as well.
    ASSERT_EQ(
        Capture("--video " + ShellQuote(video) + " --frames " + ShellQuote(frames) + " --fps 24 --from 96.5 --to 99",
                &log),
        0)
        << log;
    ASSERT_TRUE(fs::exists(video));
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=codec_name"), "h264");
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=width,height"), "640\n480");
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=pix_fmt"), "yuv420p");
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=r_frame_rate"), "24/1");
    // 2.5 s at 24 fps are 60 pictures.
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=nb_read_frames", true), "60");
    double videoSeconds = std::atof(ProbeEntry(video, "v:0", "stream=duration").c_str());
    double audioSeconds = std::atof(ProbeEntry(video, "a:0", "stream=duration").c_str());
    EXPECT_NEAR(videoSeconds, 2.5, 1.0 / 24);
    EXPECT_EQ(ProbeEntry(video, "a:0", "stream=codec_name"), "aac");
    EXPECT_EQ(ProbeEntry(video, "a:0", "stream=sample_rate,channels"), "44100\n2");
    // Sound and pictures may differ in length by at most one picture.
    EXPECT_NEAR(audioSeconds, videoSeconds, 1.0 / 24);

    ExpectTheMusicUnshifted(video, dataDir, 96.5, 2.5);

    // The pictures are the captured frames (up to H.264's loss).
    std::string rgb;
    RunCommand("ffmpeg -v error -i " + ShellQuote(video) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null",
               &rgb);
    RgbImage first;
    ASSERT_TRUE(ReadPngRgb(frames + "/frame_000000.png", first));
    // Ensures equal sizes before the loop below indexes both pictures with one counter.
    ASSERT_EQ(rgb.size(), first.rgb.size());
    double difference = 0;
    for (size_t i = 0; i < rgb.size(); ++i) difference += std::abs(int(uint8_t(rgb[i])) - int(first.rgb[i]));
    // The mean difference for each colour value, on a scale of 0 to 255. It leaves room for the
    // loss of the codec but not for a wrong picture.
    EXPECT_LT(difference / rgb.size(), 4.0);
}

TEST_F(CaptureRun, AStoppedVideoCaptureFailsButLeavesAPlayableFileWithItsSound) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    TempDir out;
    std::string video = out.path + "/stopped.mp4", log = out.path + "/stderr.txt";
    std::string command = "exec " + ShellQuote(CaptureTool()) + " --data " + ShellQuote(dataDir) + " --video " +
                          ShellQuote(video) + " --jobs 1 --fps 30 --from 0 --to 60 2>" + ShellQuote(log);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // ffmpeg starts writing (a file beside the video's name) with the first frame; stop the capture
    // a second later (as Ctrl+C would).
    auto writing = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out.path, ec))
            if (entry.path().filename().string().rfind(".stopped.mp4.", 0) == 0) return true;
        return false;
    };
    for (int i = 0; i < 600 && !writing(); ++i) ::usleep(100000);
    ::usleep(1000000);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    std::string text;
    std::vector<uint8_t> bytes = ReadFileBytes(log);
    text.assign(bytes.begin(), bytes.end());
    size_t at = text.find("the demo closed after ");
    ASSERT_NE(at, std::string::npos) << text;
    long frames = std::atol(text.c_str() + at + std::strlen("the demo closed after "));
    EXPECT_NE(text.find(" of 1800 frames"), std::string::npos) << text;
    ASSERT_GT(frames, 0);
    ASSERT_LT(frames, 1800);

    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=nb_read_frames", true), std::to_string(frames));
    double videoSeconds = std::atof(ProbeEntry(video, "v:0", "stream=duration").c_str());
    double audioSeconds = std::atof(ProbeEntry(video, "a:0", "stream=duration").c_str());
    EXPECT_NEAR(videoSeconds, frames / 30.0, 1.0 / 30);
    // The sound runs at most half a second ahead of the pictures.
    EXPECT_GT(audioSeconds, videoSeconds - 1.0 / 30);
    EXPECT_LT(audioSeconds, videoSeconds + 0.55);
}

}  // namespace

namespace {

// The presentation times of a video's pictures, in the order shown.
std::vector<double> PictureTimes(const std::string& video) {
    std::string out;
    // ffprobe prints one line for each picture, and p=0 leaves out the section name in front of
    // the time.
    RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + ShellQuote(video) +
                   " 2>/dev/null",
               &out);
    std::vector<double> times;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // The last line may lack its line break. end is then the size of the text, and at moves
        // past it, which ends the loop.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        // Skips lines without a value. On the others atof stops by itself at a trailing comma.
        if (!line.empty() && line.find_first_not_of(", \r") != std::string::npos)
            times.push_back(std::atof(line.c_str()));
        at = end + 1;
    }
    // Puts the times in display order whatever order they were printed in, so callers can compare
    // picture i with i / fps.
    std::sort(times.begin(), times.end());
    return times;
}

// Every picture one frame after the one before, the first at 0.
void ExpectEvenlySpaced(const std::vector<double>& times, size_t frames, int fps) {
    // The count is checked first, because a picture missing at the end would leave the spacing of
    // the others correct.
    ASSERT_EQ(times.size(), frames);
    // Matroska commonly stores times in whole milliseconds, so picture 1 at 30 fps is at 0.033 and
    // not 0.03333. Half a millisecond allows for that rounding.
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], double(i) / fps, 0.5e-3) << "picture " << i;
}

// The single-process run is the reference. The split run must give the same PNG files, and its
// joined video must hold the same pictures and the same sound, without any loss.
TEST_F(CaptureRun, ASplitCaptureGivesTheFramesOfOneProcessAndJoinsThemExactly) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    TempDir out;
    std::string single = out.path + "/single", split = out.path + "/split", video = out.path + "/split.mkv", log;
    // 3 s at 30 fps across the road part's flashes, in one process and in three.
    const std::string span = " --fps 30 --from 96.5 --to 99.5";
    ASSERT_EQ(Capture("--jobs 1 --frames " + ShellQuote(single) + span, &log), 0) << log;
    // Lossless output to .mkv uses FFV1 and FLAC, so the video can be compared byte for byte
    // further down.
    ASSERT_EQ(
        Capture("--jobs 3 --lossless --frames " + ShellQuote(split) + " --video " + ShellQuote(video) + span, &log), 0)
        << log;
    EXPECT_NE(log.find("3 pieces"), std::string::npos) << log;
    std::vector<std::string> names = PngFiles(single);
    // 3 s at 30 fps are 90 frames, which three equal pieces divide into 30 each.
    ASSERT_EQ(names.size(), 90u);
    ASSERT_EQ(PngFiles(split), names);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileBytes(single + "/" + name), ReadFileBytes(split + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(out.path + "/.split.mkv.pieces")) << "no pieces left behind";
    // Looks for the name anywhere in an entry, so a working folder with something added to its
    // name is found too.
    for (const auto& entry : fs::directory_iterator(out.path))
        EXPECT_EQ(entry.path().filename().string().find(".split.mkv.pieces"), std::string::npos) << entry.path();

    // The joined lossless video holds exactly those pictures, in order, none twice or missing at
    // the joins (frames 30 and 60), evenly timed over exactly 3 s.
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=codec_name"), "ffv1");
    ExpectEvenlySpaced(PictureTimes(video), 90, 30);
    std::string rgb;
    RunCommand("ffmpeg -v error -i " + ShellQuote(video) + " -map 0:v -f rawvideo -pix_fmt rgb24 - 2>/dev/null", &rgb);
    // 640 * 480 * 3 = 921,600 bytes for each picture. Picture i starts at i times that.
    const size_t frameBytes = 640 * 480 * 3;
    ASSERT_EQ(rgb.size(), 90 * frameBytes);
    for (size_t i = 0; i < names.size(); ++i) {
        RgbImage png;
        ASSERT_TRUE(ReadPngRgb(single + "/" + names[i], png));
        // A picture lost or doubled at a join would put every later one out of step, so comparing
        // all 90 also checks the joins.
        EXPECT_TRUE(std::memcmp(rgb.data() + i * frameBytes, png.rgb.data(), frameBytes) == 0) << "picture " << i;
    }
    // FLAC keeps the samples: the sound is the decoder's music for the span, sample for sample.
    std::string pcm;
    RunCommand("ffmpeg -v error -i " + ShellQuote(video) + " -map 0:a -f s16le -ac 2 - 2>/dev/null", &pcm);
    MusicSpan music;
    std::string error;
    ASSERT_TRUE(music.Open(dataDir + "/valdrin.mp3", 96.5, 3.0, error)) << error;
    std::vector<int16_t> samples(size_t(music.TotalFrames()) * 2);
    for (size_t done = 0; size_t n = music.Read(samples.data() + done * 2, music.TotalFrames() - done);) done += n;
    // 3 s are 132,300 stereo frames or 529,200 bytes. The size must match exactly, so no padding
    // may be added at the end either.
    ASSERT_EQ(pcm.size(), samples.size() * 2);
    EXPECT_TRUE(std::memcmp(pcm.data(), samples.data(), pcm.size()) == 0);
}

// The H.264 counterpart of the lossless test. The pictures cannot be compared exactly here, so
// count, spacing, length and sound are checked.
TEST_F(CaptureRun, ASplitH264VideoHasTheSpansFramesLengthAndUnshiftedSound) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    TempDir out;
    std::string video = out.path + "/split.mp4", log;
    ASSERT_EQ(Capture("--jobs 3 --video " + ShellQuote(video) + " --fps 24 --from 96.5 --to 99", &log), 0) << log;
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=codec_name"), "h264");
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=r_frame_rate"), "24/1");
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=nb_read_frames", true), "60");
    ExpectEvenlySpaced(PictureTimes(video), 60, 24);
    // The tolerance is one millisecond, far less than a picture's 42 ms, so a join that added or
    // lost a picture would fail.
    EXPECT_NEAR(std::atof(ProbeEntry(video, "v:0", "stream=duration").c_str()), 2.5, 1e-3);
    EXPECT_NEAR(std::atof(ProbeEntry(video, "a:0", "stream=duration").c_str()), 2.5, 1.0 / 24);
    ExpectTheMusicUnshifted(video, dataDir, 96.5, 2.5);
}

TEST_F(CaptureRun, AStoppedSplitCaptureJoinsTheFramesFromTheStart) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    TempDir out;
    std::string video = out.path + "/stopped.mp4", log = out.path + "/stderr.txt";
    std::string command = "exec " + ShellQuote(CaptureTool()) + " --data " + ShellQuote(dataDir) + " --video " +
                          ShellQuote(video) + " --jobs 3 --fps 30 2>" + ShellQuote(log);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The first piece's file appears with its first frame; stop a second later (as Ctrl+C would).
    auto firstPiece = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out.path, ec))
            for (const auto& inside : fs::directory_iterator(entry.path(), ec))
                if (inside.path().filename().string().find("piece_0000.mp4") != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < 600 && !firstPiece(); ++i) ::usleep(100000);
    ::usleep(1000000);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<uint8_t> bytes = ReadFileBytes(log);
    std::string text(bytes.begin(), bytes.end());
    const std::string said = "stopped: the demo closed after ";
    size_t at = text.find(said);
    ASSERT_NE(at, std::string::npos) << text;
    long frames = std::atol(text.c_str() + at + said.size());
    EXPECT_NE(text.find(" of 5640 frames"), std::string::npos) << text;
    ASSERT_GT(frames, 0);
    ASSERT_LT(frames, 5640 / 3);  // the first piece was cut short, so nothing after it is joined
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=nb_read_frames", true), std::to_string(frames));
    double videoSeconds = std::atof(ProbeEntry(video, "v:0", "stream=duration").c_str());
    double audioSeconds = std::atof(ProbeEntry(video, "a:0", "stream=duration").c_str());
    EXPECT_NEAR(videoSeconds, frames / 30.0, 1.0 / 30);
    EXPECT_NEAR(audioSeconds, videoSeconds, 0.05);
    for (const auto& entry : fs::directory_iterator(out.path))
        EXPECT_EQ(entry.path().filename().string().find(".pieces"), std::string::npos) << entry.path();
}

}  // namespace

namespace {

TEST_F(CaptureRun, OutputsNeverReplaceTheDemosFilesNorAnExistingVideoWithoutForce) {
    TempDir out;
    // Read before the refused captures, so that the comparison below shows the music was not
    // touched.
    std::vector<uint8_t> music = ReadFileBytes(dataDir + "/valdrin.mp3");
    std::string log;
    EXPECT_EQ(Capture("--video " + ShellQuote(dataDir + "/valdrin.mp3") + " --from 10 --to 10.1", &log), 1);
    EXPECT_NE(log.find("would overwrite the demo's file"), std::string::npos) << log;
    EXPECT_EQ(Capture("--frames " + ShellQuote(dataDir + "/frames") + " --from 10 --to 10.1", &log), 1);
    EXPECT_NE(log.find("lies inside the data folder"), std::string::npos) << log;
    // The refusal has to come before the output folder is created.
    EXPECT_FALSE(fs::exists(dataDir + "/frames"));
    EXPECT_EQ(ReadFileBytes(dataDir + "/valdrin.mp3"), music);

    std::string video = out.path + "/kept.mp4";
    { std::ofstream(video) << "a user's file"; }
    if (HaveProgram("ffmpeg")) {
        // The file exists and no force is given, so the capture must fail and leave the text in
        // the file unchanged.
        EXPECT_EQ(Capture("--video " + ShellQuote(video) + " --from 10 --to 10.1", &log), 1);
        EXPECT_NE(log.find("exists: give --force (or -y) to overwrite it"), std::string::npos) << log;
        std::vector<uint8_t> kept = ReadFileBytes(video);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "a user's file");
        // The same command with -y must replace the text file by a real video.
        EXPECT_EQ(Capture("-y --video " + ShellQuote(video) + " --from 10 --to 10.1", &log), 0) << log;
        EXPECT_EQ(ProbeEntry(video, "v:0", "stream=codec_name"), "h264");
    }
    std::string frames = out.path + "/frames";
    fs::create_directories(frames);
    { std::ofstream(frames + "/notes.txt") << "notes"; }
    EXPECT_EQ(Capture("--frames " + ShellQuote(frames) + " --from 10 --to 10.1", &log), 1);
    EXPECT_NE(log.find("is not empty: give --force (or -y) to write into it"), std::string::npos) << log;
    // PngFiles lists every entry, so this shows that the refused capture wrote nothing next to the
    // notes.
    EXPECT_EQ(PngFiles(frames), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(Capture("--force --frames " + ShellQuote(frames) + " --from 10 --to 10.1", &log), 0) << log;
    // 0.1 s at the default 60 fps gives 6 frames, and notes.txt, which must survive, makes 7
    // entries.
    EXPECT_EQ(PngFiles(frames).size(), 7u);

    std::ofstream(out.path + "/not-a-folder") << "x";
    // Run directly, because Capture puts in its own --data.
    EXPECT_EQ(RunCommand(ShellQuote(CaptureTool()) + " --frames " + ShellQuote(out.path + "/f") + " --data " +
                             ShellQuote(out.path + "/not-a-folder") + " 2>&1",
                         &log),
              1);
    EXPECT_NE(log.find("is a file, not a folder"), std::string::npos) << log;
}

// Two captures started at once to one new video: one gets the name, the other fails and says
// where its file is; with --force a link at the name is replaced, never written through.
TEST_F(CaptureRun, TwoCapturesToOneNewVideoCannotBothSucceedAndALinkIsNotWrittenThrough) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    TempDir out;
    std::string video = out.path + "/same.mp4";
    std::string command = ShellQuote(CaptureTool()) + " --data " + ShellQuote(dataDir) + " --video " +
                          ShellQuote(video) + " --jobs 1 --fps 10 --from 10 --to 11";
    std::string both;
    RunCommand("(" + command + " 2>" + ShellQuote(out.path + "/a.txt") + "; echo a $?) & (" + command + " 2>" +
                   ShellQuote(out.path + "/b.txt") + "; echo b $?) & wait",
               &both);
    int succeeded = int(both.find(" 0\n") != std::string::npos) + int(both.rfind(" 0\n") != both.find(" 0\n"));
    EXPECT_EQ(succeeded, 1) << both;
    EXPECT_NE(both.find(" 1\n"), std::string::npos) << both;
    std::vector<uint8_t> a = ReadFileBytes(out.path + "/a.txt"), b = ReadFileBytes(out.path + "/b.txt");
    std::string said = std::string(a.begin(), a.end()) + std::string(b.begin(), b.end());
    EXPECT_TRUE(said.find("was made by another program while this capture ran") != std::string::npos ||
                said.find("exists: give --force") != std::string::npos)
        << said;
    EXPECT_EQ(ProbeEntry(video, "v:0", "stream=nb_read_frames", true), "10");

    std::string target = out.path + "/a user's file.txt", linked = out.path + "/linked.mp4";
    { std::ofstream(target) << "a user's file"; }
    fs::create_symlink(target, linked);
    std::string log;
    EXPECT_EQ(Capture("--force --jobs 1 --video " + ShellQuote(linked) + " --fps 10 --from 10 --to 10.5", &log), 0)
        << log;
    std::vector<uint8_t> kept = ReadFileBytes(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "a user's file");
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(ProbeEntry(linked, "v:0", "stream=nb_read_frames", true), "5");
}

// A disk that fills (a file size limit here, which fails a write as a full disk does): the capture
// fails with the reason and leaves neither a video that cannot be played nor an empty or cut-off
// picture, in one process as in several.
TEST_F(CaptureRun, AFullDiskFailsTheCaptureAndLeavesNoBrokenFile) {
    struct Case {
        const char* output;  // "video" or "frames"
        const char* jobs;
        uint64_t limit;  // bytes a file may have
        const char* reason;
    } cases[] = {
        {"video", "1", 300 << 10, "no video was written to "},
        {"video", "2", 300 << 10, "no video was written"},
        {"frames", "1", 100 << 10, "File too large"},
        {"frames", "2", 100 << 10, "File too large"},
    };
    for (const Case& c : cases) {
        if (std::string(c.output) == "video" && !HaveProgram("ffmpeg")) continue;
        TempDir out;
        std::string target = out.path + (std::string(c.output) == "video" ? "/full.mp4" : "/frames"), said;
        int code = RunCommandWithFileSizeLimit(c.limit,
                                               ShellQuote(CaptureTool()) + " --data " + ShellQuote(dataDir) + " --" +
                                                   c.output + " " + ShellQuote(target) + " --jobs " + c.jobs +
                                                   " --fps 30 --from 96 --to 106",
                                               &said);
        SCOPED_TRACE(std::string(c.output) + " --jobs " + c.jobs);
        EXPECT_EQ(code, 1) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        if (std::string(c.output) == "video") {
            EXPECT_TRUE(fs::is_empty(out.path)) << "a file was left: " << fs::directory_iterator(out.path)->path();
        } else {
            for (const auto& entry : fs::directory_iterator(target)) {
                RgbImage picture;
                EXPECT_TRUE(ReadPngRgb(entry.path().string(), picture)) << entry.path() << " is broken";
            }
        }
    }
}

// A script that starts, leaves a marker file and then reads nothing takes the place of ffmpeg. The
// capture gets stuck writing to it, and Ctrl+C must still end it in good time.
TEST_F(CaptureRun, CtrlCEndsACaptureWhoseFfmpegTakesNothing) {
    TempDir out;
    std::string fake = out.path + "/bin/ffmpeg", video = out.path + "/v.mp4", log = out.path + "/stderr.txt";
    fs::create_directories(out.path + "/bin");
    std::string started = out.path + "/ffmpeg-started";
    { std::ofstream(fake) << "#!/bin/sh\n: > " << ShellQuote(started) << "\nexec sleep 120\n"; }
    // Gives the owner the right to run the script, without which it would not be usable as a
    // program.
    fs::permissions(fake, fs::perms::owner_all);
    // The script's folder comes first and the shell adds the old PATH behind it, so the script
    // still finds sleep. exec makes the forked pid the capture's own.
    std::string command = "PATH=" + ShellQuote(out.path + "/bin") + ":\"$PATH\" exec " + ShellQuote(CaptureTool()) +
                          " --data " + ShellQuote(dataDir) + " --video " + ShellQuote(video) +
                          " --jobs 1 --from 10 --to 20 2>" + ShellQuote(log);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // ffmpeg starts with the first frame (loading can take long on a busy machine); the pipe then
    // fills within a few frames and the capture waits on ffmpeg.
    for (int i = 0; i < 1200 && !fs::exists(started); ++i) ::usleep(50000);
    // Without the marker a later exit would prove nothing about a capture that waits on ffmpeg.
    ASSERT_TRUE(fs::exists(started)) << "the capture never started ffmpeg";
    ::sleep(2);
    ::kill(pid, SIGINT);
    // Taken after the signal, so loading and drawing before it do not count.
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    pid_t waited = 0;
    // With WNOHANG waitpid returns 0 while the capture is still running, so a capture that hangs
    // cannot hang the test. The loop gives up after 20 s.
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        ::usleep(50000);
    // The capture is killed and waited for before the test fails, so that no process is left
    // behind.
    if (waited == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the capture did not end after Ctrl+C";
    }
    // Ten seconds is less than the encoder's default stall limit, so the signal must have ended
    // the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<uint8_t> bytes = ReadFileBytes(log);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("stopped while ffmpeg took no data"), std::string::npos) << text;
}

}  // namespace

namespace {

// A picture scaled by two with bilinear filtering (pixel centres at +0.5, edges clamped).
RgbImage ScaleTwice(const RgbImage& picture) {
    RgbImage out;
    // The output has exactly twice the width and height. Each of its pixels is mixed from the four
    // source pixels around its centre.
    out.width = picture.width * 2;
    out.height = picture.height * 2;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    // Positions outside the picture take the nearest edge pixel, so the callers may ask for -1 or
    // for one past the end.
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, int(picture.width) - 1);
        y = std::clamp(y, 0, int(picture.height) - 1);
        return double(picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3 + size_t(c)]);
    };
    for (int y = 0; y < int(out.height); ++y)
        for (int x = 0; x < int(out.width); ++x) {
            // Maps the centre of an output pixel back to the source: x = 0 gives -0.25 and x = 1
            // gives 0.25.
            double sx = (x + 0.5) / 2 - 0.5, sy = (y + 0.5) / 2 - 0.5;
            // floor and not a plain cast: -0.25 has to become -1 with a fraction of 0.75, while a
            // cast would give 0 and a negative weight.
            int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            double fx = sx - x0, fy = sy - y0;
            for (int c = 0; c < 3; ++c) {
                double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                double bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                // The two rows are mixed by fy and the result is rounded to the nearest value,
                // since cutting it off would darken the picture slightly.
                out.rgb[(size_t(y) * out.width + size_t(x)) * 3 + size_t(c)] =
                    uint8_t(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    return out;
}

TEST_F(CaptureRun, SizesDrawTheDemoAtTheirResolutionWithBarsForOtherShapes) {
    TempDir out;
    auto frameAt148 = [&](const std::string& name, const std::string& args, RgbImage& image, int fps = 1) {
        std::string dir = out.path + "/" + name, log;
        ASSERT_EQ(Capture("--jobs 1 --fps " + std::to_string(fps) + " --from 148 --to 149 --frames " + ShellQuote(dir) +
                              " " + args,
                          &log),
                  0)
            << log;
        ASSERT_TRUE(ReadPngRgb(dir + "/frame_000000.png", image));
    };
    // The hall's full-screen picture, as the demo shows it, at its own size and at twice that.
    RgbImage own, twice, wide, tall;
    frameAt148("own", "", own);
    frameAt148("twice", "--size 1280x960 --msaa 4", twice);
    ASSERT_EQ(own.width, 640u);
    ASSERT_EQ(twice.width, 1280u);
    ASSERT_EQ(twice.height, 960u);
    RgbImage scaled = ScaleTwice(own);
    double difference = 0;
    for (size_t i = 0; i < scaled.rgb.size(); ++i) difference += std::abs(int(scaled.rgb[i]) - int(twice.rgb[i]));
    EXPECT_LT(difference / double(scaled.rgb.size()), 2.0) << "the picture scaled by two";

    // Other shapes: the 640 x 480 picture unchanged between black bars, in every frame (more frames
    // than the capture has buffers between the drawing and the writer, which each get the bars).
    constexpr int kFrames = 12;
    frameAt148("wide", "--size 800x480", wide, kFrames);
    frameAt148("tall", "--size 640x600", tall, kFrames);
    struct Boxed {
        const char* name;
        const RgbImage* image;
        uint32_t x, y;
    } boxed[] = {{"wide", &wide, 80, 0}, {"tall", &tall, 0, 60}};
    for (const Boxed& b : boxed) {
        for (int frame = 0; frame < kFrames; ++frame) {
            RgbImage later;
            const RgbImage* image = b.image;
            if (frame > 0) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
                ASSERT_TRUE(ReadPngRgb(out.path + "/" + b.name + name, later)) << name;
                image = &later;
            }
            size_t wrong = 0, bar = 0;
            for (uint32_t y = 0; y < image->height; ++y)
                for (uint32_t x = 0; x < image->width; ++x) {
                    const uint8_t* p = &image->rgb[(size_t(y) * image->width + x) * 3];
                    bool inside = x >= b.x && x < b.x + 640 && y >= b.y && y < b.y + 480;
                    if (!inside) {
                        ++bar;
                        wrong += p[0] || p[1] || p[2];
                    } else if (frame == 0) {
                        wrong += std::memcmp(p, &own.rgb[(size_t(y - b.y) * 640 + (x - b.x)) * 3], 3) != 0;
                    }
                }
            EXPECT_GT(bar, 0u);
            EXPECT_EQ(wrong, 0u) << image->width << "x" << image->height << ", frame " << frame;
        }
    }
}

}  // namespace
