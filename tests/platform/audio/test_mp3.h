// Test helper: writes a short real MP3 (a sine tone) with libmp3lame, so tests need no media files.
#pragma once

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The test tone's sample i at rate Hz: 440 Hz from its first sample on.
inline short TestToneSample(int i, int rate) { return short(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)); }

// Writes seconds of the test tone at rate Hz with 1 or 2 channels; false when encoding failed.
// With gaplessTag the first frame is LAME's Info tag, which gives the encoder delay and the padding
// of the last frame, as in files made by the lame tool.
inline bool WriteTestMp3(const std::string& path, double seconds, int rate = 44100, int channels = 2,
                         bool gaplessTag = false) {
    lame_global_flags* lame = lame_init();
    if (!lame) return false;
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 7);
    if (gaplessTag) lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return false;
    }
    int frames = int(seconds * rate);
    std::vector<short> pcm(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) pcm[size_t(i) * size_t(channels) + size_t(c)] = TestToneSample(i, rate);
    std::vector<unsigned char> out(size_t(1.25 * frames + 7200) + 7200);
    int bytes = channels == 2 ? lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), int(out.size()))
                              : lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(), int(out.size()));
    int tail = bytes >= 0 ? lame_encode_flush(lame, out.data() + bytes, int(out.size()) - bytes) : -1;
    if (gaplessTag && bytes >= 0 && tail >= 0) {
        // The tag is written over the empty frame LAME reserved at the start.
        std::vector<unsigned char> tag(8192);
        size_t size = lame_get_lametag_frame(lame, tag.data(), tag.size());
        if (size == 0 || size > size_t(bytes + tail))
            tail = -1;
        else
            std::copy(tag.begin(), tag.begin() + std::ptrdiff_t(size), out.begin());
    }
    lame_close(lame);
    if (bytes < 0 || tail < 0) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, size_t(bytes + tail), f) == size_t(bytes + tail);
    return std::fclose(f) == 0 && ok;
}

// Writes bytes to a file as they are.
inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
