// pelmo-inspect: loads one ASE scene file on a device that needs no display (textures are decoded
// and created, nothing is drawn), evaluates it at the given times and prints one JSON object.
//
//   pelmo-inspect [--at SECONDS]... [--log FILE] FILE.ase
//
// The scene's directory is FILE's own. The reader's trace goes to --log FILE, or nowhere; a log
// that is the scene file itself is refused, and so is one that is any other file the load reads
// (a texture): the trace is written beside FILE under a temporary name and takes the log's name
// only when the load read no file of that name. Exit code 0 when the command line was understood
// and the output (and the log, when asked for) written in full, whatever the load's result (it is
// in the output); 1 otherwise.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/api/file_open.h"
#include "platform/api/null_device.h"
#include "render/scene_camera.h"
#include "render/scene_imports.h"
#include "scene/scene.h"

namespace {

const char kUsage[] =
    "usage: pelmo-inspect [--at SECONDS]... [--log FILE] FILE.ase\n"
    "  Loads FILE.ase (textures from its own directory) without a display and prints JSON:\n"
    "  the load's result code, header, materials, objects and camera, with every object's\n"
    "  matrix and the camera's eye and target after animating to each --at time, in order.\n"
    "  --at SECONDS  a time to evaluate (repeatable; seconds, a finite number)\n"
    "  --log FILE    write the reader's line trace to FILE (default: no trace; never a file the\n"
    "                load reads, the scene or a texture)\n"
    "  Non-finite numbers, which are faults, print as NaN, Infinity or -Infinity.\n"
    "  Exits with 1 when the command line is wrong or the output or the log cannot be written.\n";

struct Options {
    std::vector<float> times;
    std::string logFile;
    std::string file;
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

class Json {
public:
    std::string out;
    void Raw(const char* text) { out += text; }
    void Number(double value) {
        if (std::isnan(value)) {
            out += "NaN";
        } else if (std::isinf(value)) {
            out += value > 0 ? "Infinity" : "-Infinity";
        } else {
            char buffer[32];
            std::snprintf(buffer, sizeof(buffer), "%.9g", value);
            out += buffer;
        }
    }
    void Unsigned(uint64_t value) { out += std::to_string(value); }
    void Floats(const float* values, int count) {
        out += '[';
        for (int i = 0; i < count; ++i) {
            if (i) out += ", ";
            Number(values[i]);
        }
        out += ']';
    }
    void Vec(const Vector3& v) {
        float values[3] = {v.x, v.y, v.z};
        Floats(values, 3);
    }
    // A JSON string; bytes that are not UTF-8 are kept as the code points of their values.
    void Text(const std::string& text) {
        out += '"';
        for (size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            size_t length = ValidUtf8Length(text, i);
            if (c >= 0x80 && length > 0) {
                out.append(text, i, length);
                i += length;
                continue;
            }
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c >= 0x80) {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
            ++i;
        }
        out += '"';
    }

private:
    static size_t ValidUtf8Length(const std::string& s, size_t i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > s.size()) return 0;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
        return length;
    }
};

void WriteMaterial(Json& json, const Material& m, bool withId) {
    const D3DMATERIAL8& d = m.material;
    json.Raw("{\"diffuse\": ");
    json.Floats(&d.Diffuse.r, 3);
    json.Raw(", \"ambient\": ");
    json.Floats(&d.Ambient.r, 3);
    json.Raw(", \"specular\": ");
    json.Floats(&d.Specular.r, 3);
    json.Raw(", \"texture\": ");
    if (m.texture)
        json.Text(m.textureFile.str());
    else
        json.Raw("null");
    if (withId) {
        json.Raw(", \"id\": ");
        json.Unsigned(m.id);
    } else {
        json.Raw(", \"subMaterials\": [");
        for (uint32_t i = 0; i < m.subMaterialCount && m.subMaterials; ++i) {
            if (i) json.Raw(", ");
            WriteMaterial(json, m.subMaterials[i], true);
        }
        json.Raw("]");
    }
    json.Raw("}");
}

void WriteTrackCount(Json& json, bool present, int32_t keyCount) {
    if (present)
        json.Unsigned(uint64_t(keyCount < 0 ? 0 : keyCount));
    else
        json.Raw("null");
}

// The smaller and the larger of two coordinates; a NaN in either gives NaN, so that a NaN vertex
// shows in the bounds (fmin and fmax would pass over it).
float Lowest(float a, float b) { return std::isnan(a) || std::isnan(b) ? std::nanf("") : std::fmin(a, b); }
float Highest(float a, float b) { return std::isnan(a) || std::isnan(b) ? std::nanf("") : std::fmax(a, b); }

// The mesh's attribute histogram and vertex bounds, read back through its locks.
void WriteMesh(Json& json, GeomObject& object) {
    std::map<DWORD, uint64_t> histogram;
    bool haveBounds = false;
    Vector3 low, high;
    if (ID3DXMesh* mesh = object.mesh) {
        DWORD faces = mesh->GetNumFaces();
        DWORD* attributes = nullptr;
        if (SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
            for (DWORD f = 0; f < faces; ++f) ++histogram[attributes[f]];
            mesh->UnlockAttributeBuffer();
        }
        BYTE* vertices = nullptr;
        UINT stride = FvfStride(mesh->GetFVF());
        DWORD count = mesh->GetNumVertices();
        if (stride >= 12 && SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices))) {
            for (DWORD v = 0; v < count; ++v) {
                float p[3];
                std::memcpy(p, vertices + size_t(v) * stride, sizeof(p));
                Vector3 point(p[0], p[1], p[2]);
                if (!haveBounds) {
                    low = high = point;
                    haveBounds = true;
                }
                low = {Lowest(low.x, point.x), Lowest(low.y, point.y), Lowest(low.z, point.z)};
                high = {Highest(high.x, point.x), Highest(high.y, point.y), Highest(high.z, point.z)};
            }
            mesh->UnlockVertexBuffer();
        }
    }
    json.Raw(", \"attributes\": {");
    bool first = true;
    for (const auto& [id, faces] : histogram) {
        if (!first) json.Raw(", ");
        first = false;
        json.Text(std::to_string(id));
        json.Raw(": ");
        json.Unsigned(faces);
    }
    json.Raw("}, \"bounds\": ");
    if (haveBounds) {
        json.Raw("[");
        json.Vec(low);
        json.Raw(", ");
        json.Vec(high);
        json.Raw("]");
    } else {
        json.Raw("null");
    }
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
        scene.imports.loadTexture = LoadTextureNoted;
        std::string trace = options.logFile.empty() ? "" : TraceFile(options.logFile);
        scene.logFile = trace.c_str();
        HRESULT result = scene.Load(name.c_str(), directory.c_str(), &camera);

        // Evaluate every time first: the object matrices after Animate, the camera after Apply.
        size_t timeCount = options.times.size();
        std::vector<std::vector<D3DMATRIX>> matrices(scene.objectCount);
        std::vector<std::pair<Vector3, Vector3>> views;
        bool cameraPresent = camera.cameraNode && camera.targetNode;
        for (float t : options.times) {
            scene.Animate(t);
            camera.Apply(t);
            for (uint32_t i = 0; i < scene.objectCount; ++i) matrices[i].push_back(scene.objects[i]->transform.matrix);
            if (cameraPresent)
                views.emplace_back(camera.cameraNode->transform.position, camera.targetNode->transform.position);
        }

        Json json;
        char code[16];
        std::snprintf(code, sizeof(code), "0x%08x", static_cast<unsigned>(result));
        json.Raw("{\n  \"result\": ");
        json.Text(code);
        json.Raw(",\n  \"times\": ");
        json.Floats(options.times.data(), int(timeCount));
        json.Raw(",\n  \"header\": {\"firstFrame\": ");
        json.Unsigned(scene.firstFrame);
        json.Raw(", \"lastFrame\": ");
        json.Unsigned(scene.lastFrame);
        json.Raw(", \"frameSpeed\": ");
        json.Unsigned(scene.frameSpeed);
        json.Raw(", \"ticksPerFrame\": ");
        json.Unsigned(scene.ticksPerFrame);
        json.Raw(", \"ambient\": ");
        json.Floats(&scene.ambient.r, 4);
        json.Raw("},\n  \"materials\": [");
        for (uint32_t i = 0; i < scene.materialCount && scene.materials; ++i) {
            json.Raw(i ? ",\n    " : "\n    ");
            WriteMaterial(json, scene.materials[i], false);
        }
        json.Raw(scene.materialCount ? "\n  ],\n  \"objects\": [" : "],\n  \"objects\": [");
        for (uint32_t i = 0; i < scene.objectCount; ++i) {
            GeomObject& object = *scene.objects[i];
            const NodeTransform& t = object.transform;
            json.Raw(i ? ",\n    " : "\n    ");
            json.Raw("{\"faceCount\": ");
            json.Unsigned(object.faceCount);
            json.Raw(", \"vertexCount\": ");
            json.Unsigned(object.vertexCount);
            json.Raw(", \"materialRef\": ");
            json.Unsigned(object.materialRef);
            json.Raw(", \"tracks\": {\"pos\": ");
            WriteTrackCount(json, t.hasPosTrack, t.posTrack.keyCount);
            json.Raw(", \"rot\": ");
            WriteTrackCount(json, t.hasRotTrack, t.rotTrack.keyCount);
            json.Raw(", \"scale\": ");
            WriteTrackCount(json, t.hasScaleTrack, t.scaleTrack.keyCount);
            json.Raw("}, \"hasMesh\": ");
            json.Raw(object.mesh ? "true" : "false");
            WriteMesh(json, object);
            json.Raw(", \"at\": [");
            for (size_t k = 0; k < timeCount; ++k) {
                if (k) json.Raw(", ");
                json.Floats(&matrices[i][k]._11, 16);
            }
            json.Raw("]}");
        }
        json.Raw(scene.objectCount ? "\n  ],\n  \"camera\": {\"present\": " : "],\n  \"camera\": {\"present\": ");
        json.Raw(cameraPresent ? "true" : "false");
        json.Raw(", \"at\": [");
        for (size_t k = 0; k < views.size(); ++k) {
            json.Raw(k ? ", " : "");
            json.Raw("{\"eye\": ");
            json.Vec(views[k].first);
            json.Raw(", \"target\": ");
            json.Vec(views[k].second);
            json.Raw("}");
        }
        json.Raw("]}\n}\n");
        if (std::fwrite(json.out.data(), 1, json.out.size(), stdout) != json.out.size() || std::fflush(stdout) != 0 ||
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
    }
    device->Release();
    return status;
}
