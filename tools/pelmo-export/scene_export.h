// One loaded scene into a glTF document: materials and textures, meshes, object nodes, the
// camera and its target, and the animation.
#pragma once

#include <string>
#include <vector>

#include "render/scene_camera.h"
#include "scene/scene.h"
#include "tools/pelmo-export/export_options.h"
#include "tools/pelmo-export/gltf_document.h"

// Where the document goes, for the images a .gltf file refers to.
struct ExportPlace {
    bool glb = true;
    std::string folder;  // of the output file, with its trailing separator ("" for the working folder)
    std::string stem;    // the output's file name without its extension
};

// A file to write beside a .gltf document (a texture converted to PNG).
struct SideFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

struct ExportResult {
    std::vector<std::string> warnings;
    std::vector<SideFile> sideFiles;
    size_t nodes = 0, meshes = 0, materials = 0, images = 0, channels = 0;
    float seconds = 0;  // the animation's length
};

// Fills document from scene (loaded) and its camera. Animates both: their state afterwards is
// that of the last sample.
ExportResult ExportScene(Scene& scene, SceneCamera& camera, IDirect3DDevice8* device, const ExportOptions& options,
                         const ExportPlace& place, GltfDocument& document);
