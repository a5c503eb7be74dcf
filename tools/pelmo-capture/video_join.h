// Joining pieces of a video encoded apart (each starting at a key frame, with the same settings)
// into one file without re-encoding, through ffmpeg's concat demuxer, with the sound of the
// whole span from a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VideoPiece {
    std::string file;
    uint64_t frames = 0;  // pictures in it
};

// pieces: the pieces in order, all at fps; sound: the sound's file (empty: none); seconds > 0
// cuts the result to that length (a capture stopped early). Writes output under a temporary name
// beside it, named output when complete (over an existing file only when replace); false with a
// reason, and no file, when the join fails.
bool JoinVideos(const std::vector<VideoPiece>& pieces, int fps, const std::string& sound, double seconds,
                const std::string& output, bool replace, std::string& error);

// The concat demuxer's list: each file quoted as the demuxer wants, with its exact length, so
// that a piece starts where the one before it ends to the microsecond and not where the muxer's
// rounded end of that piece says.
std::string ConcatList(const std::vector<VideoPiece>& pieces, int fps);
