// The command line of pelmo-export and its usage text.
#include "tools/pelmo-export/export_options.h"

#include <cmath>
#include <cstdlib>

namespace {

// Turns the argument list into a filled ExportOptions, or into an error message at the first
// argument that does not fit. Numeric options share a table that ties a name to its target field,
// range and description, and their text goes through one strict number check: trailing characters,
// NaN, infinity and out-of-range values are refused, and the target then keeps what it had. Checks
// that depend on several arguments wait until the loop has seen the whole line. Fields without a
// matching argument are left alone, so the caller passes in a struct that still holds its
// defaults.
bool ParseNumber(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
    value = v;
    return true;
}

}  // namespace

// Arguments are taken left to right: a repeated option overwrites its earlier value, and after a
// false return options may be partly filled.
bool ParseExportOptions(int argc, char** argv, ExportOptions& options, std::string& error) {
    struct Numeric {
        const char* name;
        double* value;
        double low, high;
        const char* what;
    };
    // The lower bounds keep the special defaults out of reach: rate 0 and length -1 mean that the
    // scene decides, and neither value passes its range here.
    const Numeric numerics[] = {
        {"--rate", &options.rate, 0.001, 10000, "samples per second, 0.001 to 10000"},
        {"--length", &options.length, 0, 1e6, "seconds, 0 to 1000000"},
        {"--fov", &options.fovDegrees, 0.01, 179.99, "degrees, above 0 and below 180"},
        {"--near", &options.nearPlane, 1e-6, 1e30, "a distance above 0"},
        {"--far", &options.farPlane, 1e-6, 1e30, "a distance above 0"},
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help ends the parse at once, before the check for a missing scene, so a lone --help
        // succeeds; an error in an earlier argument still wins.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return true;
        }
        if (arg == "--no-textures") {
            options.noTextures = true;
            continue;
        }
        if (arg == "--unlit") {
            options.unlit = true;
            continue;
        }
        const Numeric* numeric = nullptr;
        for (const Numeric& n : numerics)
            if (arg == n.name) numeric = &n;
        if (numeric || arg == "-o" || arg == "--output") {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // Advancing i consumes the value, so it is not looked at as an option: in '--length
            // -5' the -5 reaches the range check and fails there.
            const char* value = argv[++i];
            if (!numeric) {
                options.output = value;
            } else if (!ParseNumber(value, numeric->low, numeric->high, *numeric->value)) {
                error = arg + " needs " + numeric->what + ", not '" + value + "'";
                return false;
            }
            continue;
        }
        // A lone '-' has size 1 and passes on as a scene name.
        if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        }
        if (!options.scene.empty()) {
            error = "only one scene file, please (got '" + options.scene + "' and '" + arg + "')";
            return false;
        }
        options.scene = arg;
    }
    if (options.scene.empty()) {
        error = "no scene file given";
        return false;
    }
    // Compared after the loop so that the order of the two options does not matter, and against
    // defaults too: --near 2000 alone fails because far is still 1000.
    if (options.nearPlane >= options.farPlane) {
        error = "--near must be less than --far";
        return false;
    }
    return true;
}

// The camera defaults quoted here (45, 1 and 1000) are copies of the initial values in
// ExportOptions and have to change with them.
std::string ExportUsage() {
    return "usage: pelmo-export [options] SCENE.ase [-o OUT.glb | -o OUT.gltf]\n"
           "  Converts an ASE scene to glTF 2.0 as pelmo reads, animates and draws it: every geometry\n"
           "  object as a node with its mesh (one primitive per material), the materials with their\n"
           "  colours and textures, the scene camera and its target as nodes, and every animation\n"
           "  track evaluated by pelmo's own track code, sampled into one animation.\n"
           "  -o, --output FILE  .glb (one file, textures inside) or .gltf (with FILE's name and .bin\n"
           "                 beside it; textures referenced where they are, other formats than PNG\n"
           "                 and JPEG converted to PNG beside it); default: SCENE's name with .glb\n"
           "  --rate N       samples per second (default: the scene's *SCENE_FRAMESPEED, else 30);\n"
           "                 every key time is a sample as well, so keys are exact\n"
           "  --length S     seconds of animation (default: the scene's loop of *SCENE_LASTFRAME / 30\n"
           "                 whole seconds, longer when the camera's keys go on; without a loop, to\n"
           "                 the last key); objects repeat over their loop, the camera does not\n"
           "  --fov DEGREES  the camera's vertical field of view (default 45)\n"
           "  --near D, --far D  the camera's clipping distances (default 1 and 1000)\n"
           "  --no-textures  open no texture file; the materials keep their colours\n"
           "  --unlit        materials marked unlit (KHR_materials_unlit), as the demo draws them\n"
           "Space: pelmo's left-handed, Y-up space (the file's x, z, y) with z negated, which is the\n"
           "file's (x, z, -y): glTF's right-handed Y-up space, metres taken as the file's units.\n"
           "Triangles reverse their corner order (glTF's front faces are counter-clockwise). Rotations\n"
           "are unit quaternions, each sample on the same side as the one before it.\n"
           "A texture that cannot be read is a warning (its material keeps its colour). Exits with 0\n"
           "when the file was written, 2 when the scene did not load (with its result code), 1 when\n"
           "the command line is wrong or the output cannot be written.\n";
}
