// Decoding the music span. The start is reached by decoding from the beginning and dropping
// samples, so the samples are the ones playback produces whatever the file's seek accuracy.
#include "tools/pelmo-capture/music_span.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Delivers a fixed span of decoded stereo music in blocks of the caller's size. Open turns the
// times into frame counts at the file's own rate, and Read works these off: skip is used up first,
// then written grows to total. Open must succeed before Read gives anything.
bool MusicSpan::Open(const std::string& path, double startSeconds, double lengthSeconds, std::string& error) {
    std::string reason;
    decoder = OpenSoundDecoder(path, &reason);
    if (!decoder) {
        error = "cannot decode the music " + path + ": " + reason;
        return false;
    }
    rate = decoder->Rate();
    if (rate <= 0 || decoder->Channels() != 2) {
        error = "the music " + path + " has no usable format";
        decoder.reset();
        return false;
    }
    // At 44100 Hz a start of 1.5 seconds gives 66150 frames to drop; negative times count as 0.
    skip = static_cast<uint64_t>(std::llround(std::max(0.0, startSeconds) * rate));
    total = static_cast<uint64_t>(std::llround(std::max(0.0, lengthSeconds) * rate));
    written = 0;
    fileEnded = false;
    return true;
}

size_t MusicSpan::Read(int16_t* out, size_t maxFrames) {
    if (!decoder || written >= total) return 0;
    // With 1000 frames left in the span, a request for 4096 is cut to 1000.
    maxFrames = static_cast<size_t>(std::min<uint64_t>(maxFrames, total - written));
    std::vector<int16_t> drop;
    while (skip > 0 && !fileEnded) {
        if (drop.empty()) drop.resize(4096 * 2);
        size_t got = decoder->Read(drop.data(), static_cast<size_t>(std::min<uint64_t>(skip, 4096)));
        // A read of nothing counts as the end of the file, which also stops this loop when the
        // start lies past it.
        if (got == 0) fileEnded = true;
        skip -= std::min<uint64_t>(skip, got);
    }
    size_t done = 0;
    while (done < maxFrames && !fileEnded) {
        size_t got = decoder->Read(out + done * 2, maxFrames - done);
        if (got == 0) fileEnded = true;
        done += got;
    }
    // A stereo frame is two 16-bit samples, 4 bytes. The silence counts as written too, so the
    // span keeps its full length.
    if (done < maxFrames) std::memset(out + done * 2, 0, (maxFrames - done) * 4);
    written += maxFrames;
    return maxFrames;
}
