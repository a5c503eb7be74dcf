// MP4 output through the ffmpeg command-line tool: raw BGRA frames go to its standard input,
// interleaved signed 16-bit stereo PCM to a second pipe (its descriptor 3) fed by a writer
// thread; ffmpeg encodes H.264 (libx264, yuv420p) and AAC. No temporary files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/types.h>

// A pull source of stereo PCM: Read fills up to maxFrames frames (2 int16 each) and returns how
// many it wrote, 0 at the end. Called on the encoder's writer thread only.
struct AudioSource {
    long rate = 44100;
    std::function<size_t(int16_t* out, size_t maxFrames)> read;
};

// The full path of an executable found on PATH, or empty.
std::string FindOnPath(const std::string& name);

class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder();  // an unfinished encoding is ended: pipes closed, ffmpeg waited for
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts ffmpeg writing file (overwritten). Without audio.read the video has no sound.
    bool Start(const std::string& file, uint32_t width, uint32_t height, int fps, AudioSource audio,
               std::string& error);
    // One frame of width x height BGRA pixels, rows top to bottom, tightly packed.
    bool WriteFrame(const uint8_t* bgra, std::string& error);
    // Ends the streams and waits for ffmpeg; false when it failed (or was never started). The
    // sound ends with the pictures written, also when they are fewer than planned.
    bool Finish(std::string& error);

    // The arguments ffmpeg is started with (after the program name).
    static std::vector<std::string> Arguments(const std::string& file, uint32_t width, uint32_t height, int fps,
                                              long audioRate, bool withAudio);

private:
    void WriteAudio();
    void Stop();

    pid_t child = -1;
    int videoFd = -1;
    int audioFd = -1;
    size_t frameBytes = 0;
    AudioSource audio;
    std::thread audioThread;
    int fps = 1;
    // Pacing of the sound by the pictures, guarded by pacing.
    std::mutex pacing;
    std::condition_variable paced;
    uint64_t picturesWritten = 0;
    bool picturesDone = false;
    bool cancel = false;
    std::atomic<bool> audioFailed{false};
};
