// Seed MP3 files: Layer III from libmp3lame at every MPEG version, mono and stereo, constant and
// variable bit rates, with and without tags; Layer I and II frames written by hand (silent: every
// allocation zero), which no encoder here makes.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>

#include "fuzz/seed_files.h"

namespace fuzz_seeds {
namespace {

struct Mp3Layout {
    const char* name;
    int rate, channels, bitrate;  // bitrate 0: variable, with its Xing/LAME tag
    double seconds;
};

Bytes Lame(const Mp3Layout& l) {
    lame_global_flags* lame = lame_init();
    if (!lame) return {};
    lame_set_in_samplerate(lame, l.rate);
    lame_set_out_samplerate(lame, l.rate);
    lame_set_num_channels(lame, l.channels);
    lame_set_mode(lame, l.channels == 1 ? MONO : JOINT_STEREO);
    if (l.bitrate > 0) {
        lame_set_brate(lame, l.bitrate);
        lame_set_bWriteVbrTag(lame, 0);
    } else {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_quality(lame, 4);
        lame_set_bWriteVbrTag(lame, 1);
    }
    lame_set_quality(lame, 7);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return {};
    }
    const int frames = int(l.seconds * l.rate);
    std::vector<short> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = short(6000.0 * std::sin(2.0 * M_PI * 440.0 * i / l.rate));
    Bytes out(size_t(1.25 * frames + 7200) * 2);
    int bytes = l.channels == 2 ? lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), int(out.size()))
                                : lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(), int(out.size()));
    int tail = bytes >= 0 ? lame_encode_flush(lame, out.data() + bytes, int(out.size()) - bytes) : -1;
    if (l.bitrate == 0 && bytes >= 0 && tail >= 0) {
        Bytes tag(8192);
        const size_t size = lame_get_lametag_frame(lame, tag.data(), tag.size());
        if (size > 0 && size <= size_t(bytes + tail)) std::copy(tag.begin(), tag.begin() + long(size), out.begin());
    }
    lame_close(lame);
    if (bytes < 0 || tail < 0) return {};
    out.resize(size_t(bytes + tail));
    return out;
}

// `count` frames of the given four header bytes, each `length` bytes long, the rest zero.
Bytes SilentFrames(const uint8_t header[4], size_t length, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), length - 4, 0);
    }
    return out;
}

Bytes Id3v2() {
    const char frame[] = "TIT2\0\0\0\x05\0\0\0seed";
    Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, uint8_t(sizeof frame - 1)};
    tag.insert(tag.end(), frame, frame + sizeof frame - 1);
    return tag;
}

Bytes Id3v1() {
    Bytes tag = {'T', 'A', 'G'};
    tag.resize(128, 0);
    tag[3] = 's';
    return tag;
}

}  // namespace

std::vector<Seed> Mp3Seeds() {
    const Mp3Layout layouts[] = {
        {"mpeg1_stereo_128k.mp3", 44100, 2, 128, 0.15}, {"mpeg1_mono_32k.mp3", 32000, 1, 48, 0.15},
        {"mpeg1_vbr_48k.mp3", 48000, 2, 0, 0.2},        {"mpeg2_mono_22k.mp3", 22050, 1, 32, 0.2},
        {"mpeg2_stereo_16k.mp3", 16000, 2, 24, 0.2},    {"mpeg25_mono_8k.mp3", 8000, 1, 8, 0.3},
        {"mpeg25_vbr_11k.mp3", 11025, 2, 0, 0.3},
    };
    std::vector<Seed> seeds;
    for (const Mp3Layout& l : layouts) seeds.push_back({l.name, Lame(l)});
    Bytes tagged = Id3v2();
    const Bytes& body = seeds[0].bytes;
    tagged.insert(tagged.end(), body.begin(), body.end());
    const Bytes end = Id3v1();
    tagged.insert(tagged.end(), end.begin(), end.end());
    seeds.push_back({"tagged.mp3", tagged});
    // An ID3v2 tag whose header claims 75 MB, before a few bytes of a frame.
    Bytes lying = {'I', 'D', '3', 3, 0, 0, 0x24, 0, 0, 0};
    lying.insert(lying.end(), body.begin(), body.begin() + std::min<size_t>(body.size(), 600));
    seeds.push_back({"id3_claims_75mb.mp3", lying});
    const uint8_t layer2[4] = {0xFF, 0xFD, 0x80, 0x00};  // MPEG-1 Layer II, 128 kbit/s, 44.1 kHz, stereo
    seeds.push_back({"layer2.mp3", SilentFrames(layer2, 417, 12)});
    const uint8_t layer1[4] = {0xFF, 0xFF, 0x40, 0xC0};  // MPEG-1 Layer I, 128 kbit/s, 44.1 kHz, mono
    seeds.push_back({"layer1.mp3", SilentFrames(layer1, 136, 12)});
    const uint8_t mpeg2layer2[4] = {0xFF, 0xF5, 0x80, 0x00};  // MPEG-2 Layer II, 64 kbit/s, 22.05 kHz
    seeds.push_back({"mpeg2_layer2.mp3", SilentFrames(mpeg2layer2, 417, 12)});
    return seeds;
}

}  // namespace fuzz_seeds
