// pelmo-inspect: loads one ASE scene file on a device that needs no display (textures are decoded
// and created, nothing is drawn), evaluates it at the given times and prints one JSON object.
//
//   pelmo-inspect [--at SECONDS]... [--log FILE] [--no-textures] FILE.ase
//
// The scene's directory is FILE's own. The reader's trace goes to --log FILE, or nowhere; a log
// that is the scene file itself is refused. --no-textures loads without opening texture files.
// Exit code 0 when the scene loaded and the output (and the log, when asked for) was written in
// full; 2 when the load failed (the output is still printed, with the load's result); 1 when the
// command line is wrong or the output or the log could not be written.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/null_device.h"
#include "render/reader_imports.h"
#include "render/scene_camera.h"
#include "scene/scene.h"
#include "tools/pelmo-inspect/inspect_output.h"

namespace {

const char kUsage[] =
    "usage: pelmo-inspect [--at SECONDS]... [--log FILE] [--no-textures] FILE.ase\n"
    "  Loads FILE.ase (textures from its own directory) without a display and prints JSON:\n"
    "  the load's result code and its name, header, materials, objects and camera (with their\n"
    "  names), every object's matrix and the camera's eye and target after animating to each\n"
    "  --at time, in order.\n"
    "  --at SECONDS   a time to evaluate (repeatable; seconds, a finite number)\n"
    "  --log FILE     write the reader's line trace to FILE (default: no trace; never the scene)\n"
    "  --no-textures  open no texture file (for scenes whose textures are elsewhere); the\n"
    "                 materials keep their colours and the output says \"textures\": \"skipped\"\n"
    "  The output is strict JSON: a non-finite number, which is a fault, prints as null, and\n"
    "  \"nonFinite\" counts them.\n"
    "  Exits with 0 when the scene loaded, 2 when it did not (the JSON is still printed, with\n"
    "  the result code), 1 when the command line is wrong or the output or the log cannot be\n"
    "  written.\n";

struct Options {
    std::vector<float> times;
    std::string logFile;
    std::string file;
    bool noTextures = false;
};

bool ParseSeconds(const char* text, float* seconds) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 3.0e38) return false;
    *seconds = float(value);
    return true;
}

// Returns an error message, or an empty string when the command line is good.
std::string ParseOptions(int argc, char** argv, Options* options, bool* help) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            *help = true;
            return "";
        }
        if (arg == "--no-textures") {
            options->noTextures = true;
            continue;
        }
        if (arg == "--at" || arg == "--log") {
            if (i + 1 >= argc) return arg + " needs a value";
            const char* value = argv[++i];
            if (arg == "--log") {
                options->logFile = value;
                continue;
            }
            float seconds;
            if (!ParseSeconds(value, &seconds))
                return std::string("--at needs a finite number of seconds, not '") + value + "'";
            options->times.push_back(seconds);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else if (!options->file.empty()) {
            return "only one scene file, please (got '" + options->file + "' and '" + arg + "')";
        } else {
            options->file = arg;
        }
    }
    if (options->file.empty()) return "no scene file given";
    // The reader never writes its trace over the file it reads; this says so before it starts.
    struct stat scene, log;
    if (!options->logFile.empty() && stat(options->file.c_str(), &scene) == 0 &&
        stat(options->logFile.c_str(), &log) == 0 && scene.st_dev == log.st_dev && scene.st_ino == log.st_ino)
        return "--log '" + options->logFile + "' is the scene file itself";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    std::string error = ParseOptions(argc, argv, &options, &help);
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "pelmo-inspect: %s\n%s", error.c_str(), kUsage);
        return 1;
    }

    std::string directory = "./";
    std::string name = options.file;
    size_t slash = options.file.find_last_of('/');
    if (slash != std::string::npos) {
        directory = options.file.substr(0, slash + 1);
        name = options.file.substr(slash + 1);
    }

    IDirect3DDevice8* device = nullptr;
    if (FAILED(CreateNullDevice(640, 480, &device))) {
        std::fprintf(stderr, "pelmo-inspect: no device to load the scene on (out of memory)\n");
        return 1;
    }
    int status = 0;
    {
        SceneCamera camera(device);
        Scene scene(device);
        scene.imports = kRenderSceneImports;
        if (options.noTextures) scene.imports.loadTexture = nullptr;  // textureFile is still recorded
        scene.logFile = options.logFile.c_str();
        HRESULT result = scene.Load(name.c_str(), directory.c_str(), &camera);

        Inspection inspection;
        inspection.result = result;
        inspection.texturesSkipped = options.noTextures;
        inspection.times = options.times;
        EvaluateInspection(scene, camera, inspection);
        std::string json = InspectionJson(scene, inspection);
        if (FAILED(result)) status = 2;
        if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0 ||
            std::ferror(stdout)) {
            std::fprintf(stderr, "pelmo-inspect: the output could not be written\n");
            status = 1;
        }
        if (scene.logFailed) {
            std::fprintf(stderr, "pelmo-inspect: the log could not be written to '%s'\n", options.logFile.c_str());
            status = 1;
        }
    }
    device->Release();
    return status;
}
