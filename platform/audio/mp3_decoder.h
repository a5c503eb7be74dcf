// Streaming MP3 decoding through libmpg123: interleaved signed 16-bit stereo at the file's rate.
// The audio library plays through it; the capture tool muxes the same samples into its videos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Mp3Decoder {
public:
    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Opens the file and reads its format; false (with a reason in error()) when it cannot be opened
    // or holds no decodable MPEG audio.
    bool Open(const std::string& path);
    long Rate() const;     // samples per second per channel
    int Channels() const;  // always 2 after a successful Open: mono files are doubled
    // Decodes up to maxFrames stereo frames into out (2 int16 per frame); returns frames written,
    // 0 at the end of the stream or on a decoding failure.
    size_t Read(int16_t* out, size_t maxFrames);
    // Moves to the given stereo frame from the start; false when the file cannot seek there.
    bool Seek(int64_t frame);
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
