// The join: a list file for the concat demuxer beside the pieces, then one ffmpeg run copying
// the streams into a staged file.
#include "tools/pelmo-capture/video_join.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/pelmo-capture/staged_file.h"
#include "tools/pelmo-capture/video_encoder.h"

extern char** environ;

std::string ConcatList(const std::vector<VideoPiece>& pieces, int fps) {
    std::string list = "ffconcat version 1.0\n";
    uint64_t before = 0;  // frames of the pieces before
    for (const VideoPiece& piece : pieces) {
        // Inside single quotes a quote is written as '\''.
        std::string quoted;
        for (char c : piece.file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        // Whole microseconds, as the demuxer counts: the ends of the pieces are rounded, not their
        // lengths, so rounding never adds up along the joins.
        auto micros = [fps](uint64_t frames) { return (frames * 1000000 + uint64_t(fps) / 2) / uint64_t(fps); };
        uint64_t length = micros(before + piece.frames) - micros(before);
        char duration[64];
        std::snprintf(duration, sizeof duration, "%llu.%06llu", static_cast<unsigned long long>(length / 1000000),
                      static_cast<unsigned long long>(length % 1000000));
        list += "file '" + quoted + "'\nduration " + duration + "\n";
        before += piece.frames;
    }
    return list;
}

bool JoinVideos(const std::vector<VideoPiece>& pieces, int fps, const std::string& sound, double seconds,
                const std::string& output, bool replace, std::string& error) {
    if (pieces.empty()) {
        error = "no pieces to join";
        return false;
    }
    std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg was not found on PATH";
        return false;
    }
    std::string listFile = (std::filesystem::path(pieces.front().file).parent_path() / "pieces.ffconcat").string();
    {
        std::ofstream list(listFile, std::ios::binary | std::ios::trunc);
        list << ConcatList(pieces, fps);
        if (!list.flush()) {
            error = "cannot write " + listFile;
            return false;
        }
    }
    StagedFile staged;
    if (!staged.Create(output, error)) return false;
    bool matroska = ContainerOf(output) == "matroska";
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f",   "concat",       "-safe",     "0",     "-i",       listFile};
    if (!sound.empty()) args.insert(args.end(), {"-i", sound});
    args.insert(args.end(), {"-map", "0:v:0"});
    if (!sound.empty()) args.insert(args.end(), {"-map", "1:a:0"});
    args.insert(args.end(), {"-c", "copy"});
    if (seconds > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", seconds);
        args.insert(args.end(), {"-t", text});
    }
    if (matroska)
        args.insert(args.end(), {"-f", "matroska"});
    else
        args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4"});
    args.push_back(staged.Temporary());

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own process group: a Ctrl+C now would leave no file at all; the join takes seconds.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, ffmpeg.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        error = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "ffmpeg could not join the pieces into " + output + " (see its messages above); no video was written";
        return false;
    }
    return staged.Place(replace, error);
}
