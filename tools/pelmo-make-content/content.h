// The bundled content: every file the demo reads from data/, made in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct OutputFile {
    std::string name;  // base name in the output directory
    std::vector<uint8_t> bytes;
};

// Adds the scene files, their textures, the five pictures and the music to files.
void MakeScenes(std::vector<OutputFile>& files);
void MakeTextures(std::vector<OutputFile>& files);
void MakePictures(std::vector<OutputFile>& files);
void MakeMusic(std::vector<OutputFile>& files);

// The music's layout: section starts (seconds) and the accent hits; the tests read the same values.
constexpr double kMusicSeconds = 190.0;
constexpr double kSectionStarts[] = {0.0, 77.6, 108.0, 160.0, 167.0, 174.0, 181.0};
constexpr double kAccents[] = {97.6, 98.3, 99.0};

}  // namespace content
