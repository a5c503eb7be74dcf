// Video output through the ffmpeg command-line tool: raw BGRA frames go to its standard input,
// interleaved signed 16-bit stereo PCM to a second pipe (its descriptor 3) fed by a writer
// thread; ffmpeg encodes and muxes (see EncoderSettings). No temporary files.
//
// No write waits for ever: a pipe that takes no data while ffmpeg uses no processor time either
// is a stuck encoder, and after a stop request (stop_request.h) a pipe that takes no data for a
// moment is given up on. ffmpeg is then killed and the file it leaves removed.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/pelmo-capture/encoder_settings.h"
#include "tools/pelmo-capture/staged_file.h"

// A pull source of stereo PCM: Read fills up to maxFrames frames (2 int16 each) and returns how
// many it wrote, 0 at the end. Called on the encoder's writer thread only.
struct AudioSource {
    long rate = 44100;
    std::function<size_t(int16_t* out, size_t maxFrames)> read;
};

// The container a file name asks for: "matroska" for .mkv and .mka, else "mp4".
std::string ContainerOf(const std::string& file);

// The full path of an executable found on PATH, or empty.
std::string FindOnPath(const std::string& name);

class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder();  // an unfinished encoding is ended: pipes closed, ffmpeg waited for (or killed)
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts ffmpeg writing file: under a temporary name beside it, given the name by a Finish
    // that succeeds (over an existing file only with settings.replace), removed by one that fails.
    // Without audio.read the file has no sound; with width 0 it has no pictures (sound only,
    // written as fast as ffmpeg takes it).
    bool Start(const std::string& file, uint32_t width, uint32_t height, int fps, AudioSource audio, std::string& error,
               const EncoderSettings& settings = EncoderSettings{});
    // One frame of width x height BGRA pixels, rows top to bottom, tightly packed. Where pictures
    // are lent (LendsPictures), ffmpeg reads them from the caller's memory, which must then stay
    // unchanged until the next WriteFrame returns (the pipe holds less than a picture, so the
    // next one is only in it once this one has been read) or Finish returns; otherwise the
    // memory may be reused as soon as the call returns.
    bool WriteFrame(const uint8_t* bgra, std::string& error);
    // Whether pictures are lent (settings.lendPictures, and the pipe could be sized for it).
    bool LendsPictures() const { return lend; }
    // Ends the streams and waits for ffmpeg; false when it failed (or was never started) or the
    // file's name was taken meanwhile. The sound ends with the pictures written, also when they
    // are fewer than planned.
    bool Finish(std::string& error);

    // Seconds a pipe may take no data while ffmpeg uses no processor time (default 20), and
    // seconds it may take no data at all once a stop was requested (default 2).
    void SetStallLimits(double stuckSeconds, double afterStopSeconds);

    // The arguments ffmpeg is started with (after the program name).
    static std::vector<std::string> Arguments(const std::string& file, uint32_t width, uint32_t height, int fps,
                                              long audioRate, bool withAudio,
                                              const EncoderSettings& settings = EncoderSettings{});

private:
    void WriteAudio();
    void Stop();
    // Writes all of data to fd (lent: spliced, see WriteFrame); false with a reason when the pipe
    // closed, stalled or was given up.
    bool WriteAll(int fd, const void* data, size_t bytes, std::string& why, bool lent = false);
    // ffmpeg's exit status, waited for while it keeps using processor time; -1 when it was
    // stuck and killed.
    int WaitForChild(bool& killed);

    pid_t child = -1;
    StagedFile output;     // what ffmpeg writes, named when it is complete
    bool replace = false;  // the name may be taken over
    int videoFd = -1;
    int audioFd = -1;
    size_t frameBytes = 0;
    bool lend = false;  // pictures are spliced into the video pipe
    AudioSource audio;
    std::thread audioThread;
    int fps = 1;
    bool paced = true;  // the sound follows the pictures (false: sound only)
    double stuckSeconds = 20, afterStopSeconds = 2;
    // Pacing of the sound by the pictures, guarded by pacing.
    std::mutex pacing;
    std::condition_variable pacedCv;
    uint64_t picturesWritten = 0;
    bool pictureWriting = false;  // a picture is being written (the pipe may be full)
    bool picturesDone = false;
    bool cancel = false;
    std::atomic<bool> audioFailed{false};
    std::string audioError;           // set by the audio thread before audioFailed
    std::atomic<bool> gaveUp{false};  // a write was given up: ffmpeg is killed, not waited for
};
