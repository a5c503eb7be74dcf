// The encoder choices of a video capture: quality and speed of H.264, or exact pictures and sound.
#pragma once

#include <string>

// How the pictures and the sound are encoded and stored.
struct EncoderSettings {
    int crf = 18;                      // H.264 constant rate factor, 0 (best) .. 51
    std::string preset = "superfast";  // x264 preset, ultrafast .. placebo
    // Exact pictures and sound: in Matroska (.mkv) FFV1 and FLAC, elsewhere H.264 in RGB without
    // loss (High 4:4:4 Predictive, fewer players take it) and ALAC.
    bool lossless = false;
    // Headers independent of the content (x264's stitchable), so that pieces encoded apart can be
    // joined into one stream without re-encoding.
    bool joinable = false;
    // The encoder's threads (ffmpeg's -threads); 0: its own choice (about one and a half a processor).
    int threads = 0;
    // The finished file may take the place of an existing one (--force).
    bool replace = false;
    // The pictures' memory lent to the pipe instead of copied into it (vmsplice), where the pipe can
    // be made no larger than a picture: see VideoEncoder::WriteFrame.
    bool lendPictures = false;
};
