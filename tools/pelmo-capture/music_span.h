// The demo's music for a captured span: the MP3 decoded with the program's own decoder, from the
// span's start for exactly the span's length (silence past the end of the file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/api/sound_decode.h"

class MusicSpan {
public:
    // Opens the file; startSeconds and lengthSeconds are rounded to whole sample frames.
    bool Open(const std::string& path, double startSeconds, double lengthSeconds, std::string& error);
    long Rate() const { return rate; }
    uint64_t TotalFrames() const { return total; }
    // Fills up to maxFrames stereo frames; 0 once the span is done.
    size_t Read(int16_t* out, size_t maxFrames);

private:
    std::unique_ptr<SoundDecoder> decoder;
    long rate = 0;
    uint64_t skip = 0;     // frames still to drop before the span starts
    uint64_t total = 0;    // frames in the span
    uint64_t written = 0;  // frames handed out so far
    bool fileEnded = false;
};
