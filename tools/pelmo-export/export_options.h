// pelmo-export's command line.
#pragma once

#include <string>

struct ExportOptions {
    std::string scene;       // the ASE file
    std::string output;      // .glb or .gltf; empty: the scene's name with .glb, in the working folder
    double rate = 0;         // samples per second of the animation; 0: the scene's frame speed
    double length = -1;      // seconds of animation; negative: from the scene (see the usage)
    double fovDegrees = 45;  // the camera's vertical field of view
    double nearPlane = 1;
    double farPlane = 1000;
    bool noTextures = false;
    bool unlit = false;
    bool help = false;
};

// Fills options from the arguments; false with a message in error when they are not understood.
bool ParseExportOptions(int argc, char** argv, ExportOptions& options, std::string& error);
std::string ExportUsage();
