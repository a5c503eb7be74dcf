// The eight scene files, written in the ASCII export format.
#include <functional>

#include "content.h"
#include "scene_helpers.h"

namespace content {

// Runs each scene's builder in table order, turns the result into text and appends it to files
// under its paired name, leaving entries already there in place.
void MakeScenes(std::vector<OutputFile>& files) {
    const std::pair<const char*, std::function<SceneDesc()>> scenes[] = {
        {"terep2_2.ase", Terrain}, {"gomb.ase", Model},  {"ut.ase", Road},     {"terem2_1.ase", Hall},
        {"wire1.ase", Wire1},      {"wire2.ase", Wire2}, {"wire3.ase", Wire3}, {"wire4.ase", Wire4},
    };
    for (const auto& [name, make] : scenes) {
        std::string text = WriteAse(make());
        // Copies the characters one to one, so no terminating zero ends up in the file.
        files.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    }
}

}  // namespace content
