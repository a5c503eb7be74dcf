// Small scene files and pictures written at test time, and a temporary working directory to put
// them in: the parts read "data/..." relative to the working directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A square facing -z in program space (y up), seen from both sides.
struct TestSquare {
    float x = 0, y = 0, z = 0;  // centre, program space
    float half = 10;            // half the side
    uint32_t materialRef = 0;
};

struct TestScene {
    uint32_t lastFrame = 100;
    std::vector<TestSquare> squares;
    bool camera = true;
    float eye[3] = {0, 0, -100};  // program space
    float target[3] = {0, 0, 0};  // program space
    // Material 0 is white without a texture; material 1, when named, has this bitmap.
    std::string bitmap;
};

// The ASE text of a scene, with CR LF line ends.
std::string AseText(const TestScene& scene);

// 0xRRGGBB of the pixel at (x, y).
using PixelFunction = std::function<uint32_t(int x, int y)>;
// A 24-bit bottom-up BMP file.
void WriteBmp(const std::string& path, int width, int height, const PixelFunction& pixel);
void WriteTextFile(const std::string& path, const std::string& text);

// A picture of solid blocks, each blockW x blockH pixels, its colour taken from the block's
// place and the seed; colours stay away from white.
uint32_t BlockColour(int x, int y, int blockW, int blockH, uint32_t seed);

// Every scene file and picture the demo reads (no music), in dir + "/data/". Each wire scene holds
// one square of side 20 at the origin seen from 100 units away.
void WriteDemoData(const std::string& dir);
// The picture files of the four wire parts and the hall, with their seeds and sizes.
struct TestPicture {
    const char* file;
    int width, height, blockW, blockH;
    uint32_t seed;
};
extern const TestPicture kTestPictures[5];

// Makes a fresh temporary directory, with a data/ folder, and makes it the working directory;
// puts the old one back and removes the directory at the end.
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::string& path() const { return dir; }

private:
    std::string dir;
    std::string previous;
};
