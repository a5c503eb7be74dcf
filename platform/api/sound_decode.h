// Decoding a music file into samples, for tools that need what the audio library plays (the
// capture tool puts them into its videos): the audio library's own MP3 decoder, so the samples are
// the ones playback produces.
//
// Samples are signed 16-bit, interleaved stereo: a frame is one left and one right sample, and
// the rate is in frames per second. The caller owns the decoder it is given. Native builds only
// (the web build's music is decoded by the browser).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;

    virtual long Rate() const = 0;     // frames per second
    virtual int Channels() const = 0;  // 2: mono files are doubled
    // Decodes the next frames, up to maxFrames, into out (2 samples per frame); returns the frames
    // written, 0 at the end of the file or on a decoding failure.
    virtual size_t Read(int16_t* out, size_t maxFrames) = 0;
};

// Opens an MP3 file and reads its format. Null, with the reason in *error, when the file cannot be
// opened or holds no decodable MPEG audio.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const std::string& path, std::string* error);
