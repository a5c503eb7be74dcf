// Spawning ffmpeg with two pipes and feeding them (pictures from the caller, sound from a thread),
// with every write bounded by the encoder's progress and by stop requests.
#include "tools/pelmo-capture/video_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/pelmo-capture/process_watch.h"
#include "tools/pelmo-capture/stop_request.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A pipe whose two ends are above the standard descriptors and close on exec.
bool MakePipe(int fds[2]) {
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        ::close(raw[i]);
    }
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return false;
    }
    return true;
}

// Our end of a pipe: non-blocking (writes wait in poll, where stalls and stops are seen) and
// as large as the kernel allows up to want, so that ffmpeg reads a whole frame at once.
void PrepareWriteEnd(int fd, size_t want) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (size_t size = std::min<size_t>(want, size_t(16) << 20); size >= (size_t(64) << 10); size /= 2)
        if (::fcntl(fd, F_SETPIPE_SZ, int(size)) >= 0) break;
}

// A pipe for lent pictures: no more pages than a picture fills whole, so that a picture spliced in
// whole has pushed every earlier one out (read). False where it cannot be made so.
bool SizeForLending(int fd, size_t pictureBytes) {
    long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return false;
    size_t whole = pictureBytes / size_t(page);
    if (whole == 0) return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Powers of two pages, as the kernel sizes pipes; at most 16 MiB.
    size_t pages = 1;
    while (pages * 2 <= whole && pages * 2 * size_t(page) <= (size_t(16) << 20)) pages *= 2;
    for (; pages >= 1; pages /= 2)
        if (::fcntl(fd, F_SETPIPE_SZ, int(pages * size_t(page))) >= 0) break;
    int size = ::fcntl(fd, F_GETPIPE_SZ);
    return size > 0 && size_t(size) / size_t(page) <= whole;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    return true;
}

}  // namespace

std::string ContainerOf(const std::string& file) {
    return EndsWith(file, ".mkv") || EndsWith(file, ".mka") ? "matroska" : "mp4";
}

std::string FindOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry is the working directory. (Made whole, not assigned ".": GCC 12 warns falsely
        // on assigning a literal to a string here.)
        std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
        std::string candidate = dir + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

std::vector<std::string> VideoEncoder::Arguments(const std::string& file, uint32_t width, uint32_t height, int fps,
                                                 long audioRate, bool withAudio, const EncoderSettings& settings) {
    bool withVideo = width > 0 && height > 0;
    bool matroska = ContainerOf(file) == "matroska";
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostats", "-y"};
    auto add = [&args](std::initializer_list<const char*> list) {
        for (const char* a : list) args.push_back(a);
    };
    if (withVideo) {
        std::string size = std::to_string(width) + "x" + std::to_string(height);
        add({"-f", "rawvideo", "-pix_fmt", "bgra", "-video_size"});
        args.push_back(size);
        add({"-framerate"});
        args.push_back(std::to_string(fps));
        add({"-thread_queue_size", "64", "-i", "pipe:0"});
    }
    if (withAudio) {
        add({"-f", "s16le", "-ar"});
        args.push_back(std::to_string(audioRate));
        // A short probe of the sound: its format is given, and the sound is paced by the pictures.
        add({"-ac", "2", "-probesize", "32", "-analyzeduration", "100000", "-thread_queue_size", "64", "-i",
             withVideo ? "pipe:3" : "pipe:0"});
    }
    if (withVideo) add({"-map", "0:v:0"});
    if (withAudio) args.insert(args.end(), {"-map", withVideo ? "1:a:0" : "0:a:0"});
    if (withVideo) {
        if (settings.lossless && matroska) {
            // Intra-only FFV1 version 3 with sliced, checksummed frames: the archivists' format.
            add({"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc", "1", "-pix_fmt", "bgr0"});
        } else if (settings.lossless) {
            add({"-c:v", "libx264rgb", "-preset"});
            args.push_back(settings.preset);
            add({"-qp", "0", "-pix_fmt", "bgr0"});
        } else {
            add({"-c:v", "libx264", "-preset"});
            args.push_back(settings.preset);
            add({"-crf"});
            args.push_back(std::to_string(settings.crf));
            add({"-pix_fmt", "yuv420p"});
        }
        if (settings.joinable && !(settings.lossless && matroska)) add({"-x264-params", "stitchable=1"});
        if (settings.threads > 0) {
            add({"-threads"});
            args.push_back(std::to_string(settings.threads));
        }
        add({"-r"});
        args.push_back(std::to_string(fps));
    }
    if (withAudio) {
        if (settings.lossless)
            add({"-c:a", matroska ? "flac" : "alac"});
        else
            add({"-c:a", "aac", "-b:a", "192k"});
    }
    if (matroska)
        add({"-f", "matroska"});
    else
        add({"-movflags", "+faststart", "-f", "mp4"});
    args.push_back(file);
    return args;
}

void VideoEncoder::SetStallLimits(double stuck, double afterStop) {
    stuckSeconds = stuck;
    afterStopSeconds = afterStop;
}

bool VideoEncoder::Start(const std::string& path, uint32_t width, uint32_t height, int framesPerSecond,
                         AudioSource source, std::string& error, const EncoderSettings& settings) {
    if (child >= 0) {
        error = "the video encoder is already running";
        return false;
    }
    std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg was not found on PATH (on Debian: apt-get install ffmpeg)";
        return false;
    }
    bool withAudio = static_cast<bool>(source.read);
    bool withVideo = width > 0 && height > 0;
    if (!withAudio && !withVideo) {
        error = "the video encoder was given neither pictures nor sound";
        return false;
    }
    int video[2] = {-1, -1}, sound[2] = {-1, -1};
    if ((withVideo && !MakePipe(video)) || (withAudio && !MakePipe(sound))) {
        error = std::string("cannot make pipes: ") + std::strerror(errno);
        for (int fd : {video[0], video[1], sound[0], sound[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }

    // ffmpeg writes a temporary file beside path, named path when it is complete.
    if (!output.Create(path, error)) {
        for (int fd : {video[0], video[1], sound[0], sound[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }
    std::vector<std::string> args = Arguments(path, width, height, framesPerSecond, source.rate, withAudio, settings);
    args.back() = output.Temporary();  // the container is the one path's name asks for
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ffmpeg.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withVideo) posix_spawn_file_actions_adddup2(&actions, video[0], 0);
    if (withAudio) posix_spawn_file_actions_adddup2(&actions, sound[0], withVideo ? 3 : 0);
    // Its own process group: Ctrl+C stops the capture, which then closes the streams so that
    // ffmpeg still finishes a playable file.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, ffmpeg.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (withVideo) ::close(video[0]);
    if (withAudio) ::close(sound[0]);
    if (spawned != 0) {
        if (withVideo) ::close(video[1]);
        if (withAudio) ::close(sound[1]);
        output.Discard();
        error = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
        return false;
    }
    // A dead ffmpeg shows as a failed write, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);

    child = pid;
    replace = settings.replace;
    frameBytes = size_t(width) * height * 4;
    videoFd = withVideo ? video[1] : -1;
    audioFd = withAudio ? sound[1] : -1;
    lend = withVideo && settings.lendPictures && SizeForLending(videoFd, frameBytes);
    if (withVideo && !lend) PrepareWriteEnd(videoFd, frameBytes);
    if (withAudio) PrepareWriteEnd(audioFd, size_t(1) << 20);
    audio = std::move(source);
    cancel = false;
    audioFailed = false;
    gaveUp = false;
    paced = withVideo;
    picturesWritten = 0;
    picturesDone = false;
    fps = framesPerSecond > 0 ? framesPerSecond : 1;
    if (withAudio) audioThread = std::thread(&VideoEncoder::WriteAudio, this);
    return true;
}

bool VideoEncoder::WriteAll(int fd, const void* data, size_t bytes, std::string& why, bool lent) {
    const auto* p = static_cast<const uint8_t*>(data);
    Clock::time_point lastData = Clock::now(), lastWork = lastData;
    uint64_t work = ProcessCpuTicks(child);
    while (bytes > 0) {
        if (gaveUp) {
            why = "the other stream to ffmpeg was given up";
            return false;
        }
        ssize_t n;
        if (lent) {
            iovec part{const_cast<uint8_t*>(p), bytes};
            n = ::vmsplice(fd, &part, 1, SPLICE_F_NONBLOCK);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EPERM)) {
                lent = lend = false;  // no splicing here: copied from now on
                continue;
            }
        } else {
            n = ::write(fd, p, bytes);
        }
        if (n > 0) {
            p += n;
            bytes -= size_t(n);
            lastData = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            why = "ffmpeg stopped taking data";
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 100) > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            why = "ffmpeg stopped taking data";
            return false;
        }
        if (StopRequested() && SecondsSince(lastData) > afterStopSeconds) {
            gaveUp = true;
            why = "stopped while ffmpeg took no data";
            return false;
        }
        uint64_t now = ProcessCpuTicks(child);
        if (now != work) work = now, lastWork = Clock::now();
        if (SecondsSince(lastData) > stuckSeconds && SecondsSince(lastWork) > stuckSeconds) {
            gaveUp = true;
            char text[128];
            std::snprintf(text, sizeof text,
                          "ffmpeg took no data and did no work for %.0f seconds (stalled or stopped)", stuckSeconds);
            why = text;
            return false;
        }
    }
    return true;
}

// The sound runs at most half a second ahead of the pictures written so far, and once the pictures
// are done it stops where they stop: a capture cut short still gets sound of its own length.
// ffmpeg may want more sound before it takes further pictures (while it probes its inputs); a
// wait of a second while a picture's write is stuck doubles the lead, so the two pipes never block
// each other. Pictures that are only slow to come (a busy machine) leave the lead as it is.
// Without pictures the sound is written whole.
void VideoEncoder::WriteAudio() {
    uint64_t lead = static_cast<uint64_t>(audio.rate / 2);
    std::vector<int16_t> chunk(4096 * 2);
    uint64_t written = 0;
    for (;;) {
        uint64_t allowed = UINT64_MAX;
        if (paced) {
            std::unique_lock<std::mutex> lock(pacing);
            auto limit = [&] {
                uint64_t pictures = picturesWritten * uint64_t(audio.rate) / uint64_t(fps);
                return picturesDone ? pictures : pictures + lead;
            };
            auto ready = [&] { return cancel || picturesDone || written < limit(); };
            while (!ready()) {
                uint64_t seen = picturesWritten;
                if (!pacedCv.wait_for(lock, std::chrono::seconds(1), ready) && picturesWritten == seen &&
                    pictureWriting)
                    lead *= 2;
            }
            if (cancel) break;
            allowed = limit();
        } else {
            std::lock_guard<std::mutex> lock(pacing);
            if (cancel) break;
        }
        if (written >= allowed) break;  // the pictures are done and so is their sound
        size_t want = static_cast<size_t>(std::min<uint64_t>(4096, allowed - written));
        size_t frames = audio.read(chunk.data(), want);
        if (frames == 0) break;
        std::string why;
        if (!WriteAll(audioFd, chunk.data(), frames * 4, why)) {
            audioError = why;
            audioFailed = true;
            break;
        }
        written += frames;
    }
    CloseFd(audioFd);
}

bool VideoEncoder::WriteFrame(const uint8_t* bgra, std::string& error) {
    if (videoFd < 0) {
        error = "the video encoder is not running";
        return false;
    }
    std::string why;
    {
        std::lock_guard<std::mutex> lock(pacing);
        pictureWriting = true;
    }
    bool written = WriteAll(videoFd, bgra, frameBytes, why, lend);
    {
        std::lock_guard<std::mutex> lock(pacing);
        pictureWriting = false;
        if (written) ++picturesWritten;
    }
    if (!written) {
        error = why == "ffmpeg stopped taking data" ? "ffmpeg stopped taking frames (see its messages above)" : why;
        return false;
    }
    pacedCv.notify_all();
    return true;
}

void VideoEncoder::Stop() {
    {
        std::lock_guard<std::mutex> lock(pacing);
        picturesDone = true;
    }
    pacedCv.notify_all();
    CloseFd(videoFd);
    if (audioThread.joinable()) audioThread.join();
}

int VideoEncoder::WaitForChild(bool& killed) {
    killed = false;
    Clock::time_point lastWork = Clock::now();
    uint64_t work = ProcessCpuTicks(child);
    int status = 0;
    for (;;) {
        pid_t waited = ::waitpid(child, &status, WNOHANG);
        if (waited == child) return status;
        if (waited < 0 && errno != EINTR) return -1;
        uint64_t now = ProcessCpuTicks(child);
        if (now != work) work = now, lastWork = Clock::now();
        // Finishing a file takes processor time; an encoder that uses none for this long is stuck.
        if (gaveUp || SecondsSince(lastWork) > stuckSeconds) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            killed = true;
            return status;
        }
        ::usleep(20000);
    }
}

bool VideoEncoder::Finish(std::string& error) {
    if (child < 0) {
        error = "the video encoder was not started";
        return false;
    }
    Stop();
    bool killed = false;
    int status = WaitForChild(killed);
    child = -1;
    // A file ffmpeg did not finish cannot be played: it is removed, never given the name.
    const std::string unplayable = "; no video was written to " + output.Path();
    std::string failure;
    if (killed) {
        failure = "ffmpeg was stuck and has been killed" + unplayable;
    } else if (status < 0) {
        failure = std::string("cannot wait for ffmpeg: ") + std::strerror(errno) + unplayable;
    } else if (WIFSIGNALED(status)) {
        failure = "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status)) + unplayable;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = "ffmpeg failed with exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                  " (see its messages above)" + unplayable;
    } else if (audioFailed) {
        failure = "ffmpeg stopped taking sound: " + audioError + unplayable;
    }
    if (!failure.empty()) {
        output.Discard();
        error = failure;
        return false;
    }
    return output.Place(replace, error);
}

VideoEncoder::~VideoEncoder() {
    if (child < 0) return;
    {
        std::lock_guard<std::mutex> lock(pacing);
        cancel = true;
    }
    std::string ignored;
    Finish(ignored);
}
