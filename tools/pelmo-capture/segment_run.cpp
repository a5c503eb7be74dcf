// The split capture: plan, child processes with a progress pipe each, the sound encoded alongside,
// then the join. A stop request (or a failed piece) stops every piece; the pieces' frames that
// follow on from the start without a gap are still joined into a playable file. A piece that says
// no progress and uses no processor time for a while (stuck, or stopped by SIGSTOP) is ended and
// fails the capture, as a stalled ffmpeg does.
#include "tools/pelmo-capture/segment_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tools/pelmo-capture/data_folder.h"
#include "tools/pelmo-capture/music_span.h"
#include "tools/pelmo-capture/output_rules.h"
#include "tools/pelmo-capture/process_watch.h"
#include "tools/pelmo-capture/progress_bar.h"
#include "tools/pelmo-capture/stop_request.h"
#include "tools/pelmo-capture/video_encoder.h"
#include "tools/pelmo-capture/video_join.h"

// Splits a span of frames into pieces, draws them in a limited number of child processes at once
// and joins their videos. RunSegments plans the pieces, starts the sound encoder, then loops:
// start pieces while there is room, poll their pipes, reap ended children and move the bar. Piece
// carries the state that this loop shares with StartPiece and ReadProgress. The loop ends only
// when no child is running, and the prefix of frames without a gap is counted after that.
extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string pieceProgram;  // empty: this program
double pieceStallSeconds = 20;

// A piece and the process drawing it.
struct Piece {
    Segment segment;
    std::string video;  // its file; empty without --video
    pid_t pid = -1;
    int progress = -1;    // read end of its progress pipe
    std::string pending;  // a progress line not yet complete
    uint64_t done = 0;    // frames written, as it last said
    bool started = false, ended = false;
    int status = 0;
    // The watch for a stuck or stopped piece: when it last said something or used processor time
    // (its processes' included), and how much it had used then.
    std::chrono::steady_clock::time_point lastActive;
    uint64_t ticks = 0;
    bool givenUp = false;  // it did nothing for too long and was killed
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "pelmo-capture: %s\n", message.c_str());
    return 1;
}

// Seventeen significant digits carry a double through text without loss, so the pieces are given
// the same from and to; std::to_string would keep six decimals.
std::string Exact(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The environment of a piece: this one's, with the plan's LP_NUM_THREADS unless one is set here.
std::vector<std::string> PieceEnvironment(const CapturePlan& plan) {
    std::vector<std::string> env;
    bool own = std::getenv("LP_NUM_THREADS") != nullptr;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    if (!own && plan.rasteriserThreads >= 0) env.push_back("LP_NUM_THREADS=" + std::to_string(plan.rasteriserThreads));
    return env;
}

// Starts the process for a piece; false with a reason.
bool StartPiece(Piece& piece, const CaptureOptions& options, const CapturePlan& plan, const std::string& dataDir,
                const std::string& framesDir, std::string& error) {
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // Above the descriptors the child is given, so that dup2 onto 3 clears close-on-exec.
    int readEnd = ::fcntl(raw[0], F_DUPFD_CLOEXEC, 10), writeEnd = ::fcntl(raw[1], F_DUPFD_CLOEXEC, 10);
    ::close(raw[0]);
    ::close(raw[1]);
    if (readEnd < 0 || writeEnd < 0) {
        if (readEnd >= 0) ::close(readEnd);
        if (writeEnd >= 0) ::close(writeEnd);
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // The running program itself, even when its file was replaced or removed meanwhile (a
    // rebuild during a long capture): the kernel's link to it names the file it was started from.
    std::string self = pieceProgram.empty() ? "/proc/self/exe" : pieceProgram;
    std::vector<std::string> args = {
        self,
        "--data",
        dataDir,
        "--fps",
        std::to_string(options.fps),
        "--from",
        Exact(options.from),
        "--to",
        Exact(options.to),
        "--segment",
        std::to_string(piece.segment.first) + ":" + std::to_string(piece.segment.count) + ":3"};
    if (!framesDir.empty()) args.insert(args.end(), {"--frames", framesDir});
    if (options.force) args.push_back("--force");  // frames over earlier ones
    if (options.width)
        args.insert(args.end(), {"--size", std::to_string(options.width) + "x" + std::to_string(options.height)});
    if (options.msaa) args.insert(args.end(), {"--msaa", std::to_string(options.msaa)});
    if (!piece.video.empty()) {
        args.insert(args.end(), {"--video", piece.video, "--crf", std::to_string(options.encoder.crf), "--preset",
                                 options.encoder.preset});
        if (options.encoder.lossless) args.push_back("--lossless");
        if (plan.encoderThreads > 0)
            args.insert(args.end(), {"--encoder-threads", std::to_string(plan.encoderThreads)});
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = PieceEnvironment(plan);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
    int spawned = posix_spawn(&piece.pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (spawned != 0) {
        ::close(readEnd);
        error = "cannot start " + self + ": " + std::strerror(spawned);
        return false;
    }
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    piece.progress = readEnd;
    piece.started = true;
    piece.lastActive = std::chrono::steady_clock::now();
    return true;
}

// Reads what a piece said about its progress (lines of frames written).
void ReadProgress(Piece& piece) {
    if (piece.progress < 0) return;
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(piece.progress, buffer, sizeof buffer);
        if (n > 0) {
            piece.lastActive = std::chrono::steady_clock::now();
            piece.pending.append(buffer, size_t(n));
            size_t end;
            while ((end = piece.pending.find('\n')) != std::string::npos) {
                piece.done = std::min<uint64_t>(std::strtoull(piece.pending.c_str(), nullptr, 10), piece.segment.count);
                piece.pending.erase(0, end + 1);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            ::close(piece.progress);
            piece.progress = -1;
        }
        return;
    }
}

std::string Describe(const Piece& piece) {
    std::string what = "the piece of frames " + std::to_string(piece.segment.first) + " to " +
                       std::to_string(piece.segment.first + piece.segment.count - 1);
    if (piece.givenUp) {
        char text[128];
        std::snprintf(text, sizeof text, " did no work for %.0f seconds (stalled or stopped) and was ended",
                      pieceStallSeconds);
        return what + text;
    }
    if (WIFSIGNALED(piece.status)) return what + " was killed by signal " + std::to_string(WTERMSIG(piece.status));
    return what + " failed (see its messages above)";
}

// Whether a running piece has done nothing for too long: no progress said, no processor time used
// by it nor by the processes it started. Their times are read about once a second.
bool Stalled(Piece& piece, std::chrono::steady_clock::time_point now) {
    double idle = std::chrono::duration<double>(now - piece.lastActive).count();
    if (idle < std::min(1.0, pieceStallSeconds)) return false;
    uint64_t ticks = ProcessTreeCpuTicks(piece.pid);
    if (ticks != piece.ticks) {
        piece.ticks = ticks;
        piece.lastActive = now;
        return false;
    }
    return idle > pieceStallSeconds;
}

// A temporary folder beside file for the pieces ("" with a reason on failure).
std::string MakePiecesFolder(const std::string& file, std::string& error) {
    fs::path target(file);
    // Appended piece by piece: GCC 12 takes "." + string for an overlapping copy (-Wrestrict).
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".pieces-XXXXXX";
    std::string pattern = (target.parent_path() / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        error = "cannot make a folder for the pieces beside " + file + ": " + std::strerror(errno);
        return {};
    }
    return name.data();
}

// Removes the pieces' folder with the object.
struct FolderRemover {
    std::string path;
    ~FolderRemover() {
        // The overload with an error code is used because a destructor must not throw.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

}  // namespace

void SetPieceProgram(const std::string& path) { pieceProgram = path; }
void SetPieceStallLimit(double seconds) { pieceStallSeconds = seconds; }

int CaptureJobs(const CaptureOptions& options) { return PlanCaptureHere(options).jobs; }

int CapturePieces(const CaptureOptions& options, int jobs) {
    CaptureOptions fixed = options;
    fixed.jobs = jobs;
    return PlanCapture(fixed, jobs, 0).pieces;
}

std::vector<Segment> PlanSegments(uint64_t frames, int pieceCount) {
    std::vector<Segment> pieces;
    uint64_t count = std::max<uint64_t>(1, std::min<uint64_t>(uint64_t(std::max(pieceCount, 1)), frames));
    for (uint64_t i = 0, first = 0; i < count; ++i) {
        // Multiplying before dividing keeps rounding from adding up and makes the last end equal
        // frames: 10 frames in 3 pieces end at 3, 6 and 10, so their lengths are 3, 3 and 4.
        uint64_t end = frames * (i + 1) / count;
        // count is at most frames unless frames is 0, so only an empty span fails this test, and
        // its plan is empty.
        if (end > first) pieces.push_back(Segment{first, end - first});
        first = end;
    }
    return pieces;
}

int RunSegments(const CaptureOptions& options, const CapturePlan& plan) {
    const int jobs = plan.jobs;
    auto started = std::chrono::steady_clock::now();
    DataFolder folder;
    std::string error;
    if (!folder.Find(options.dataDir, error)) return Fail(error);
    std::error_code ec;
    std::string framesDir, videoFile;
    if (!options.framesDir.empty()) framesDir = fs::absolute(options.framesDir, ec).string();
    if (!options.videoFile.empty()) videoFile = fs::absolute(options.videoFile, ec).string();
    if (ec) return Fail("cannot resolve the outputs: " + ec.message());
    if (!CheckCaptureOutputs(folder.Path(), framesDir, videoFile, options.force, error)) return Fail(error);
    if (!framesDir.empty()) {
        fs::create_directories(framesDir, ec);
        if (ec || !fs::is_directory(framesDir)) return Fail("cannot make the frames folder " + options.framesDir);
    }
    FolderRemover piecesFolder;
    uint64_t total = CaptureFrameCount(options.from, options.to, options.fps);
    std::vector<Piece> pieces;
    for (const Segment& segment : PlanSegments(total, plan.pieces)) {
        pieces.emplace_back();
        pieces.back().segment = segment;
    }

    // The sound of the whole span, encoded while the pieces are drawn.
    VideoEncoder sound;
    std::string soundFile;
    MusicSpan music;
    if (!videoFile.empty()) {
        fs::create_directories(fs::path(videoFile).parent_path(), ec);
        piecesFolder.path = MakePiecesFolder(videoFile, error);
        if (piecesFolder.path.empty()) return Fail(error);
        bool matroska = ContainerOf(videoFile) == "matroska";
        for (size_t i = 0; i < pieces.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "piece_%04zu.%s", i, matroska ? "mkv" : "mp4");
            pieces[i].video = (fs::path(piecesFolder.path) / name).string();
        }
        if (!music.Open((folder.Path() / "valdrin.mp3").string(), options.from, double(total) / options.fps, error))
            return Fail(error);
        soundFile = (fs::path(piecesFolder.path) / (matroska ? "sound.mka" : "sound.m4a")).string();
        AudioSource audio;
        audio.rate = music.Rate();
        audio.read = [&music](int16_t* out, size_t frames) { return music.Read(out, frames); };
        if (!sound.Start(soundFile, 0, 0, options.fps, std::move(audio), error, options.encoder)) return Fail(error);
    }

    CatchStopSignals();
    ProgressBar bar(total);
    uint64_t shown = 0;
    size_t next = 0;
    int running = 0;
    bool stopping = false;
    std::string failure;
    // A stopped piece takes the signal when it goes on.
    auto stopAll = [&](int signal) {
        stopping = true;
        for (Piece& piece : pieces)
            if (piece.started && !piece.ended) {
                ::kill(piece.pid, signal);
                ::kill(piece.pid, SIGCONT);
            }
    };
    for (;;) {
        while (!stopping && running < jobs && next < pieces.size()) {
            if (!StartPiece(pieces[next], options, plan, folder.Path().string(), framesDir, error)) {
                failure = error;
                stopAll(SIGTERM);
                break;
            }
            ++next;
            ++running;
        }
        if (running == 0) break;
        std::vector<pollfd> fds;
        for (Piece& piece : pieces)
            if (piece.progress >= 0) fds.push_back(pollfd{piece.progress, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 100);
        uint64_t done = 0;
        auto now = std::chrono::steady_clock::now();
        for (Piece& piece : pieces) {
            ReadProgress(piece);
            if (piece.started && !piece.ended && !piece.givenUp && Stalled(piece, now)) {
                // Ended as a stalled ffmpeg is; the kill works on a stopped process too.
                piece.givenUp = true;
                ::kill(piece.pid, SIGKILL);
                if (failure.empty() && !StopRequested()) failure = Describe(piece);
                if (!stopping) stopAll(SIGTERM);
            }
            if (piece.started && !piece.ended) {
                int status = 0;
                if (::waitpid(piece.pid, &status, WNOHANG) == piece.pid) {
                    ReadProgress(piece);
                    if (piece.progress >= 0) ::close(piece.progress);
                    piece.progress = -1;
                    piece.ended = true;
                    piece.status = status;
                    --running;
                    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && piece.done == piece.segment.count;
                    if (!ok && !StopRequested() && failure.empty()) {
                        failure = Describe(piece);
                        stopAll(SIGTERM);
                    }
                }
            }
            done += piece.done;
        }
        if (StopRequested() && !stopping) stopAll(SIGTERM);
        if (done != shown) bar.Step(shown = done);
    }
    bar.Finish();

    // The frames that follow on from the start without a gap.
    uint64_t prefix = 0;
    std::vector<VideoPiece> joined;
    for (const Piece& piece : pieces) {
        if (piece.done == 0) break;
        prefix += piece.done;
        joined.push_back(VideoPiece{piece.video, piece.done});
        if (piece.done < piece.segment.count) break;
    }
    bool complete = prefix == total && failure.empty() && !StopRequested();
    if (!videoFile.empty()) {
        std::string soundError;
        if (!sound.Finish(soundError) && failure.empty()) failure = soundError;
        if (prefix > 0 && failure.empty()) {
            if (!JoinVideos(joined, options.fps, soundFile, complete ? 0.0 : double(prefix) / options.fps, videoFile,
                            options.force, error))
                failure = error;
        }
    }
    if (!failure.empty()) return Fail(failure);
    if (!complete) {
        uint64_t written = 0;
        for (const Piece& piece : pieces) written += piece.done;
        return Fail("stopped: the demo closed after " + std::to_string(videoFile.empty() ? written : prefix) + " of " +
                    std::to_string(total) + " frames");
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "pelmo-capture: %llu frames", static_cast<unsigned long long>(total));
    if (!framesDir.empty()) std::fprintf(stderr, " in %s", framesDir.c_str());
    if (!videoFile.empty()) std::fprintf(stderr, "%s %s", framesDir.empty() ? " to" : " and", videoFile.c_str());
    std::fprintf(stderr, ", %.1f s (%.2f x real time, %ux%u", seconds, double(total) / options.fps / seconds,
                 options.width ? options.width : 640u, options.width ? options.height : 480u);
    if (options.msaa) std::fprintf(stderr, ", %u samples", options.msaa);
    std::fprintf(stderr, ", %zu pieces, %d at once", pieces.size(), jobs);
    const char* lp = std::getenv("LP_NUM_THREADS");
    int rasteriser = lp ? std::atoi(lp) : plan.rasteriserThreads;
    if (rasteriser == 0) std::fprintf(stderr, ", each drawing on its own thread");
    if (rasteriser > 0) std::fprintf(stderr, ", each with %d rasteriser threads", rasteriser);
    if (plan.encoderThreads > 0)
        std::fprintf(stderr, ", %d encoder thread%s", plan.encoderThreads, plan.encoderThreads == 1 ? "" : "s");
    std::fprintf(stderr, ")\n");
    return 0;
}
