// Helpers for the capture tool's tests: PNG reading, running commands, probing media with ffprobe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes per pixel
};

// Reads a PNG as 8-bit RGB; false when it cannot be read.
bool ReadPngRgb(const std::string& path, RgbImage& image);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Runs a shell command; returns its exit code and puts its standard output in output.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string ShellQuote(const std::string& text);
bool HaveProgram(const std::string& name);

// Runs body in a child process whose files may grow to at most bytes each, SIGXFSZ at its default
// (a program that ignores it, as the tools do, then sees a write past the limit fail as on a full
// disk); returns the child's exit code, -1 when it did not exit.
int RunWithFileSizeLimit(uint64_t bytes, const std::function<int()>& body);
// A shell command run that way; its standard output and error in output.
int RunCommandWithFileSizeLimit(uint64_t bytes, const std::string& command, std::string* output = nullptr);

// A fresh empty directory under the system's temporary folder, removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
};

// ffprobe's value of one entry, e.g. ProbeEntry(file, "v:0", "stream=nb_read_frames", true).
std::string ProbeEntry(const std::string& file, const std::string& stream, const std::string& entry,
                       bool countFrames = false);
