// Spawning ffmpeg with two pipes and feeding them (pictures from the caller, sound from a thread).
#include "tools/pelmo-capture/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// Writes all of data; false on a closed pipe or another error.
bool WriteAll(int fd, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        ssize_t n = ::write(fd, p, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        bytes -= size_t(n);
    }
    return true;
}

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

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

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
        struct stat info{};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

std::vector<std::string> VideoEncoder::Arguments(const std::string& file, uint32_t width, uint32_t height, int fps,
                                                 long audioRate, bool withAudio) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostats", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size,
                                     "-framerate", std::to_string(fps), "-thread_queue_size", "64",
                                     "-i", "pipe:0"};
    if (withAudio) {
        for (const char* a : {"-f", "s16le", "-ar"}) args.push_back(a);
        args.push_back(std::to_string(audioRate));
        // A short probe of the sound: its format is given, and the sound is paced by the pictures.
        for (const char* a : {"-ac", "2", "-probesize", "32", "-analyzeduration", "100000", "-thread_queue_size", "64",
                              "-i", "pipe:3"})
            args.push_back(a);
    }
    for (const char* a : {"-map", "0:v:0"}) args.push_back(a);
    if (withAudio) for (const char* a : {"-map", "1:a:0"}) args.push_back(a);
    for (const char* a : {"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p", "-r"})
        args.push_back(a);
    args.push_back(std::to_string(fps));
    if (withAudio) for (const char* a : {"-c:a", "aac", "-b:a", "192k"}) args.push_back(a);
    for (const char* a : {"-movflags", "+faststart", "-f", "mp4"}) args.push_back(a);
    args.push_back(file);
    return args;
}

bool VideoEncoder::Start(const std::string& file, uint32_t width, uint32_t height, int fps, AudioSource source,
                         std::string& error) {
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
    int video[2] = {-1, -1}, sound[2] = {-1, -1};
    if (!MakePipe(video) || (withAudio && !MakePipe(sound))) {
        error = std::string("cannot make pipes: ") + std::strerror(errno);
        for (int fd : {video[0], video[1], sound[0], sound[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }

    std::vector<std::string> args = Arguments(file, width, height, fps, source.rate, withAudio);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ffmpeg.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video[0], 0);
    if (withAudio) posix_spawn_file_actions_adddup2(&actions, sound[0], 3);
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
    ::close(video[0]);
    if (withAudio) ::close(sound[0]);
    if (spawned != 0) {
        ::close(video[1]);
        if (withAudio) ::close(sound[1]);
        error = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
        return false;
    }
    // A dead ffmpeg shows as a failed write, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);

    child = pid;
    videoFd = video[1];
    audioFd = withAudio ? sound[1] : -1;
    frameBytes = size_t(width) * height * 4;
    audio = std::move(source);
    cancel = false;
    audioFailed = false;
    picturesWritten = 0;
    picturesDone = false;
    this->fps = fps > 0 ? fps : 1;
    if (withAudio) audioThread = std::thread(&VideoEncoder::WriteAudio, this);
    return true;
}

// The sound runs at most half a second ahead of the pictures written so far, and once the pictures
// are done it stops where they stop: a capture cut short still gets sound of its own length.
// ffmpeg may want more sound before it takes further pictures (while it probes its inputs); a
// wait of a second with no new picture doubles the lead, so the two pipes never block each other.
void VideoEncoder::WriteAudio() {
    uint64_t lead = static_cast<uint64_t>(audio.rate / 2);
    std::vector<int16_t> chunk(4096 * 2);
    uint64_t written = 0;
    for (;;) {
        uint64_t allowed;
        {
            std::unique_lock<std::mutex> lock(pacing);
            auto limit = [&] {
                uint64_t pictures = picturesWritten * uint64_t(audio.rate) / uint64_t(fps);
                return picturesDone ? pictures : pictures + lead;
            };
            auto ready = [&] { return cancel || picturesDone || written < limit(); };
            while (!ready()) {
                uint64_t seen = picturesWritten;
                if (!paced.wait_for(lock, std::chrono::seconds(1), ready) && picturesWritten == seen) lead *= 2;
            }
            if (cancel) break;
            allowed = limit();
        }
        if (written >= allowed) break;  // the pictures are done and so is their sound
        size_t want = static_cast<size_t>(std::min<uint64_t>(4096, allowed - written));
        size_t frames = audio.read(chunk.data(), want);
        if (frames == 0) break;
        if (!WriteAll(audioFd, chunk.data(), frames * 4)) {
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
    if (!WriteAll(videoFd, bgra, frameBytes)) {
        error = "ffmpeg stopped taking frames (see its messages above)";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(pacing);
        ++picturesWritten;
    }
    paced.notify_all();
    return true;
}

void VideoEncoder::Stop() {
    {
        std::lock_guard<std::mutex> lock(pacing);
        picturesDone = true;
    }
    paced.notify_all();
    CloseFd(videoFd);
    if (audioThread.joinable()) audioThread.join();
}

bool VideoEncoder::Finish(std::string& error) {
    if (child < 0) {
        error = "the video encoder was not started";
        return false;
    }
    Stop();
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    child = -1;
    if (waited < 0) {
        error = std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = WIFEXITED(status) ? "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status))
                                  : "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (audioFailed) {
        error = "ffmpeg stopped taking sound";
        return false;
    }
    return true;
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
