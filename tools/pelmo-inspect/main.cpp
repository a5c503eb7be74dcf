// pelmo-inspect: loads one ASE scene file on a device that needs no display (textures are decoded
// and created, nothing is drawn), evaluates it at the given times and prints one JSON object.
//
//   pelmo-inspect [--at SECONDS]... [--log FILE] [--no-textures] FILE.ase
//
// The scene's directory is FILE's own. The reader's trace goes to --log FILE, or nowhere; a log
// that is the scene file itself is refused, and so is one that is any other file the load reads
// (a texture): the trace is written beside FILE under a temporary name and takes the log's name
// only when the load read no file of that name. --no-textures loads without opening texture files.
// Exit code 0 when the scene loaded and the output (and the log, when asked for) was written in
// full; 2 when the load failed (the output is still printed, with the load's result); 1 when the
// command line is wrong or the output or the log could not be written. It loads on the demo's
// start-up heap (startup_heap.h), kept to its end, and ends without freeing the scene
// (process_end.h).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/file_open.h"
#include "platform/api/null_device.h"
#include "platform/api/process_end.h"
#include "platform/api/startup_heap.h"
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
    "  --log FILE     write the reader's line trace to FILE (default: no trace; never a file the\n"
    "                 load reads, the scene or a texture)\n"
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

// The whole text must be a number: "1.5s" stops at the s and is refused, as is an empty string.
// The 3.0e38 limit lies just below the largest float (about 3.4e38), so 1e39, finite as a double,
// is refused here and cannot become infinity in the cast. Negative times pass. On false, *seconds
// is left unset.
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

// The texture paths the load asked for, whether or not they loaded: files the log may not be.
std::vector<std::string> texturesRead;

HRESULT LoadTextureNoted(IDirect3DDevice8* device, const String& path, IDirect3DTexture8** texture) {
    texturesRead.push_back(path.str());
    return kRenderSceneImports.loadTexture(device, path, texture);
}

// The process's file mode creation mask, read without changing it; 022 when it cannot be read.
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 022;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
        return mode_t(mask) & 0777;
    }
    return 022;
}

// Where the trace is written first: a new file beside the log, or the log itself when it is not a
// regular file or a link (a device, a FIFO: no texture can be one) or nothing can be made there.
std::string TraceFile(const std::string& log) {
    struct stat st;
    if (lstat(log.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return log;
    size_t slash = log.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : log.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? log : log.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return log;
    if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    }  // still usable
    close(fd);
    return pattern;
}

// The file the load read that the log is (the scene itself, a texture), or empty.
std::string ReadFileAt(const std::string& log, const std::string& scene) {
    struct stat target;
    if (stat(log.c_str(), &target) != 0) return "";
    std::vector<std::string> read = texturesRead;
    read.insert(read.begin(), scene);
    for (const std::string& path : read) {
        std::string found;
        struct stat st;
        if (ResolveDataPath(path.c_str(), &found) && stat(found.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return found;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // A write past a limit on the size of files (ulimit -f) fails, and is said, instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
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

    BeginStartupHeap();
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
        scene.imports.loadTexture = options.noTextures ? nullptr : LoadTextureNoted;  // textureFile is still recorded
        std::string trace = options.logFile.empty() ? "" : TraceFile(options.logFile);
        scene.logFile = trace.c_str();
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
        std::string readFile = trace == options.logFile ? "" : ReadFileAt(options.logFile, options.file);
        if (!readFile.empty()) {
            std::fprintf(stderr,
                         "pelmo-inspect: --log '%s' is a file the scene's load reads (%s); no log was written\n",
                         PrintableName(options.logFile.c_str()).c_str(), PrintableName(readFile.c_str()).c_str());
            status = 1;
        } else if (scene.logFailed ||
                   (trace != options.logFile && rename(trace.c_str(), options.logFile.c_str()) != 0)) {
            std::fprintf(stderr, "pelmo-inspect: the log could not be written to '%s'\n",
                         PrintableName(options.logFile.c_str()).c_str());
            status = 1;
        }
        if (trace != options.logFile) unlink(trace.c_str());  // left only when it was not placed
        // All is written: the scene's memory goes with the process, freed one block at a time only
        // where a sanitizer checks for leaks.
        if (!kLeaksCheckedAtExit) std::exit(status);
    }
    device->Release();
    return status;
}
