// PNG files of captured frames, written with libpng: 8-bit RGB, fastest zlib level and no time
// chunk, so the same pixels always give the same bytes.
#pragma once

#include <cstdint>
#include <string>

// Writes a width x height image from 32-bit pixels in memory order B, G, R, A (A8R8G8B8 on a
// little-endian machine), rows top to bottom, pitch bytes apart. Alpha is not stored.
// The file is made new: a name already taken fails, unless replace, when a file or link there is
// removed first (a link's target is never written). Returns false with a reason in error when the
// file cannot be written, and then leaves no file.
bool WriteFramePng(const std::string& path, const uint8_t* bgra, uint32_t width, uint32_t height, size_t pitch,
                   std::string& error, bool replace = false);

// The file name of frame n inside dir: dir/frame_000000.png, ...
std::string FramePngPath(const std::string& dir, uint64_t n);
